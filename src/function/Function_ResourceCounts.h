// The engine tables whose sizes debug_event("ResourceCounts") reports.
#pragma once

// Replaces the report's list with the engine's tables (called when the
// debug builtins register).
void Function_ResourceCounts_Install();
