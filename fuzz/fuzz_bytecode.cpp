// libFuzzer target: code entries from any bytes go through the loader's
// verifier; when every entry is accepted, the first runs as an event with
// the others as scripts it may call, under an instruction budget and with
// error suppression on. No byte sequence may crash, hang or leak.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Fuzz_Bytecode.h"
#include "debug/VM_Call.h"
#include "debug/VM_Exec.h"
#include "host/Error.h"
#include "script/Builtin_Table.h"
#include "script/Code_Buffer_Cache.h"
#include "script/Code_Frame.h"
#include "script/Code_Table.h"
#include "script/GC_Barrier.h"
#include "script/GameData_View.h"
#include "script/Internal_Builtins.h"
#include "script/Object_Calls.h"
#include "script/Object_Family.h"
#include "script/RefString.h"
#include "script/Object_Table.h"
#include "script/Script_Exception.h"
#include "script/VM_Verify.h"
#include "script/VXObjectBase.h"
#include "script/Variable_Names.h"

namespace {

#ifdef RUNNER_FUZZ_BUDGET
// Enough for every loop and call shape; an input that is all calls makes a
// frame (and its locals) per instruction, so the budget keeps one input
// well under the fuzzer's timeout.
constexpr int64_t kInstructionBudget = 50000;
#endif

std::vector<CScript*> g_scripts;

CScript* ScriptAt(int32_t slot)
{
    return slot >= 0 && size_t(slot) < g_scripts.size() ? g_scripts[size_t(slot)] : nullptr;
}

void Throw(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    JS_Throw(argc > 0 ? args[0] : RValue_Undefined());
}
void Fail(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*)
{
    RValue value = RValue_Undefined();
    VXDVLException_Create(&value, "fuzz failure", "fuzz failure\n", "fz_fail", 1, {"fz_fail:1"});
    VXDVLException exception(value);
    RValue_ReleaseRefs(&value);
    throw exception;
}
void Text(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) { RValue_InitString(&result, "fz"); }
void Count(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue*) { result.InitReal(argc); }
// A method value over the script of slot argument 0, bound to argument 1
// when it is an object; made inside bytecode it captures the call's locals
// as the method builtin does.
void Method(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    if (argc < 1) return;
    const CScript* script = ScriptAt(RValue_ToInt32(&args[0]));
    if (!script) return;
    auto* method = new CScriptRef();
    method->codeEntry = script->code;
    method->boundSelf = RValue_Undefined();
    if (argc > 1 && RValue_AsObject(&args[1])) {
        method->boundSelf.obj = args[1].obj;
        method->boundSelf.kind = VALUE_OBJECT;
    }
    method->capturedScope = Method_CurrentScope();
    result.obj = method;
    result.kind = VALUE_OBJECT;
}
void Stack(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) { result.InitReal(StackTrace_Depth()); }

class Tables : public VMVerifyTables {
public:
    explicit Tables(int32_t scripts) : m_scripts(scripts) {}
    uint32_t StringCount() const override { return 0; }
    bool VariableKnown(int32_t id) const override { return id >= 100000 && id < 100000 + kFuzzVariableCount; }
    int32_t BuiltinVariableCount() const override { return 0; }
    Function FunctionKind(int32_t id) const override
    {
        if (id == 0) return Function::TryHook;
        if (id == 1) return Function::TryUnhook;
        if (id > 0 && id < kFuzzBuiltinCount) return Function::Plain;
        if (id >= kFunctionIdScript && id < kFunctionIdScript + m_scripts) return Function::Plain;
        return Function::Unknown;
    }

private:
    int32_t m_scripts;
};

void SetUpOnce()
{
    Error_SetScriptHooks(nullptr, nullptr);
    VM_Install();
    VM_LocalsCount() = kFuzzVariableCount;
    Variable_InitTables(0, kFuzzVariableCount);
    for (int32_t i = 0; i < kFuzzVariableCount; ++i) {
        static std::vector<std::string> names;
        names.push_back("v" + std::to_string(i));
        Variable_AddName(names.back().c_str(), 100000 + i);
    }
    Function_Clear();
    const BuiltinFunction bodies[] = {Internal_TryHook(), Internal_TryUnhook(), Throw, Fail, Text, Count, Method, Stack,
                                      Internal_FinishFinally()};
    static_assert(sizeof bodies / sizeof bodies[0] == size_t(kFuzzBuiltinCount));
    for (int32_t i = 0; i < kFuzzBuiltinCount; ++i) Function_Add(kFuzzBuiltinNames[i], bodies[i], -1, 0);
    GameDataSource source;
    source.script = ScriptAt;
    GameData_SetSource(source);
}

// One code entry over its bytes.
struct Entry {
    std::vector<uint8_t> bytes;
    std::unique_ptr<VMBuffer> buffer;
    CodeBytecode record;
    std::unique_ptr<CCode> code;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = (SetUpOnce(), true);
    (void)ready;
    std::vector<FuzzCodeEntry> parsed;
    if (size > (1u << 20) || !FuzzBytecode_Unpack(data, size, &parsed)) return 0;

    const Tables tables(int32_t(parsed.size()) - 1);
    std::vector<std::unique_ptr<Entry>> entries;
    for (FuzzCodeEntry& p : parsed) {
        VMVerifyError refusal;
        if (!VM_Verify(p.code.data(), int32_t(p.code.size()), 0, tables, &refusal)) return 0;
        auto e = std::make_unique<Entry>();
        e->bytes = std::move(p.code);
        e->buffer = std::make_unique<VMBuffer>(e->bytes.data(), int32_t(e->bytes.size()), true);
        e->record.buffer = e->buffer.get();
        e->record.arguments = p.arguments & 0x1F;
        e->record.name = "fuzz";
        e->code = std::make_unique<CCode>(-1, 0);
        e->code->bytecode = &e->record;
        e->code->vmBuffer = e->buffer.get();
        e->code->argumentCount = p.arguments & 0x1F;
        e->code->codeFlags = p.flags & 7;
        e->code->name = "fuzz";
        entries.push_back(std::move(e));
    }
    std::vector<std::unique_ptr<CScript>> scripts;
    for (size_t i = 1; i < entries.size(); ++i) {
        scripts.push_back(std::make_unique<CScript>());
        scripts.back()->name = "fuzz";
        scripts.back()->code = entries[i]->code.get();
        g_scripts.push_back(scripts.back().get());
    }

    Error_State() = ErrorState{};
    Error_State().suppressed = true;
#ifdef RUNNER_FUZZ_BUDGET
    VM_InstructionBudget() = kInstructionBudget;
#endif
    VXObjectBase* self = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    GCRootStack_Push(self);
    RValue result = RValue_Undefined();
    try {
        VM_Execute(entries[0]->code.get(), self, self, result, nullptr, 0, nullptr);
    } catch (const VXDVLException&) {
        // Nothing caught it: the runner would report it; the input is done.
    }
    RValue_ReleaseRefs(&result);
    GCRootStack_PopOne();
    if (VM_Running() || VMStackPool_Used() != 0 || VM_TryRecordsAlive() != 0 || StackTrace_Head() ||
        GCRootStack_Depth() != 0)
        __builtin_trap();

    for (CScript* s : g_scripts) s->code = nullptr;
    g_scripts.clear();
    ScriptException_Reset();
    GCObjectTable_FreeAll();
#ifdef RUNNER_FUZZ_BUDGET
    VM_InstructionBudget() = -1;
#endif
    return 0;
}
