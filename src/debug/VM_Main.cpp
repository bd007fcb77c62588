// Interpreter tables; filled in with the interpreter.
#include "debug/VM_Main.h"

void VM_Init() {}
