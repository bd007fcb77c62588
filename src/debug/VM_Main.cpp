// Interpreter start-up: the breakpoint table and the handler table.
#include "debug/VM_Main.h"

#include "debug/VM_Break.h"
#include "debug/VM_Exec.h"

void VM_Init()
{
    VM_InitBreakpoints();
    VM_Install();
}
