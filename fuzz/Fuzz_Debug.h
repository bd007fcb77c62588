// What the debugger's fuzz targets share: the end of an input that ran
// watch and condition evaluations.
#pragma once
#include "debug/Debug_Watch.h"
#include "debug/VM_Exec.h"
#include "instance/CInstance.h"
#include "script/Object_Table.h"
#include "script/Script_Exception.h"

// What the evaluations made (the watch instance, locals objects) goes with
// the input, and the interpreter runs without a budget again.
inline void FuzzDebug_ForgetEvaluations()
{
    ScriptException_Reset();
    Debug_ReleaseWatchInstance();
    Instance_ForgetPrototype();
    GCObjectTable_FreeAll();
#ifdef RUNNER_FUZZ_BUDGET
    VM_InstructionBudget() = -1;
#endif
}
