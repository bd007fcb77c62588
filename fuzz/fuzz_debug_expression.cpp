// Fuzzes the debugger's expressions: byte 0 says watch (even) or breakpoint
// condition (odd); the rest is taken as a DebugExpression, bound (counts,
// fix-ups), verified and evaluated in the watch instance under an
// instruction budget, as a watch and then as a condition. No byte sequence
// may crash, hang or leak, and the interpreter's state is as before.
#include <cstdint>
#include <string>
#include <vector>

#include "Fuzz_Debug.h"
#include "debug/Debug_Watch.h"
#include "debug/VM_Break.h"
#include "debug/VM_Exec.h"
#include "host/Error.h"
#include "instance/CInstance.h"
#include "script/Builtin_Table.h"
#include "script/GC_Barrier.h"
#include "script/IBuffer.h"
#include "script/Object_Table.h"
#include "script/RefString.h"
#include "script/Script_Exception.h"
#include "script/Variable_Names.h"

namespace {

#ifdef RUNNER_FUZZ_BUDGET
constexpr int64_t kInstructionBudget = 50000;
#endif
constexpr int32_t kVariables = 16;

void Text(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) { RValue_InitString(&result, "fz"); }
void Count(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue*) { result.InitReal(argc); }
void Throw(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    JS_Throw(argc > 0 ? args[0] : RValue_Undefined());
}

void SetUpOnce()
{
    Error_SetScriptHooks(nullptr, nullptr);
    VM_Install();
    VM_LocalsCount() = kVariables;
    Variable_InitTables(0, kVariables);
    static std::vector<std::string> names;
    for (int32_t i = 0; i < kVariables; ++i) names.push_back("v" + std::to_string(i));
    for (int32_t i = 0; i < kVariables; ++i) Variable_AddName(names[size_t(i)].c_str(), 100000 + i);
    Function_Clear();
    Function_Add("fz_text", Text, 0, 0);
    Function_Add("fz_count", Count, -1, 0);
    Function_Add("fz_throw", Throw, -1, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = (SetUpOnce(), true);
    (void)ready;
    if (size < 1 || size > (1u << 20)) return 0;
    const bool condition = (data[0] & 1) != 0;
    std::vector<uint8_t> bytes(data + 1, data + size);
    Error_State() = ErrorState{};
    VM_StepMode() = -1;
#ifdef RUNNER_FUZZ_BUDGET
    VM_InstructionBudget() = kInstructionBudget;
#endif

    IBuffer in(bytes.data(), int32_t(bytes.size()), BUFFER_FIXED, 1, false);
    bool failed = false;
    RValue value = Debug_EvaluateExpression(&in, condition, &failed);
    RValue_ReleaseRefs(&value);
    if (in.BytesLeft() < 0 || in.Position() > int64_t(bytes.size())) __builtin_trap();
#ifdef RUNNER_FUZZ_BUDGET
    VM_InstructionBudget() = kInstructionBudget;
#endif
    Debug_ConditionHolds(bytes.data(), int32_t(bytes.size()));

    if (VM_Running() || VMStackPool_Used() != 0 || GCRootStack_Depth() != 0 || Debug_Evaluating() ||
        VM_StepMode() != -1 || Error_State().suppressed || !Error_State().showDialogs)
        __builtin_trap();
    FuzzDebug_ForgetEvaluations();
    return 0;
}
