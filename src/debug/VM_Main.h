// The bytecode interpreter's process-wide tables.
#pragma once

// Start-up ("VM Init"): resets the interpreter's tables.
void VM_Init();
