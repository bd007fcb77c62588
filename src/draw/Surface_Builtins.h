// The surface, application-surface and GUI-size builtins.
#pragma once

void Surface_RegisterBuiltins();
