// Watches and breakpoint conditions (see Debug_Watch.h): binding a
// DebugExpression to the running game and evaluating it.
#include "debug/Debug_Watch.h"

#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "data/Code_Bytecode.h"
#include "data/Game_File.h"
#include "debug/Debug_Values.h"
#include "debug/VM_Break.h"
#include "debug/VM_Exec.h"
#include "host/Error.h"
#include "host/Memory_Manager.h"
#include "instance/CInstance.h"
#include "script/Builtin_Table.h"
#include "script/Code_Buffer_Cache.h"
#include "script/IBuffer.h"
#include "script/Object_Family.h"
#include "script/RefString.h"
#include "script/Script_Exception.h"
#include "script/VM_Opcodes.h"
#include "script/VM_Verify.h"
#include "script/Variable_Names.h"

namespace {

constexpr uint32_t kDebugStringPush = 0xC0070000u;
constexpr uint32_t kVariableIdMask = 0x07FFFFFFu;
constexpr const char* kUnableToEvaluate = "Unable to evaluate";

// The expression being evaluated: its strings, and whether one runs.
struct EvaluationState {
    bool running = false;
    const std::vector<char*>* strings = nullptr;
};

CInstance*& WatchSlot()
{
    static CInstance* watch = nullptr;
    return watch;
}

EvaluationState& State()
{
    static EvaluationState state;
    return state;
}

// One expression as read: its bound code and its string table. `intact`
// is false when it broke off before its counts (the rest of the request
// cannot be read), `sound` when every count and fix-up was in bounds;
// `buffer` holds the code once the verifier accepted it.
struct Expression {
    uint8_t* code = nullptr;  // until a code buffer takes it
    int32_t size = 0;
    std::vector<char*> strings;
    bool intact = true;
    bool sound = true;
    std::unique_ptr<VMBuffer> buffer;

    Expression() = default;
    Expression(const Expression&) = delete;
    Expression& operator=(const Expression&) = delete;
    ~Expression()
    {
        buffer.reset();
        for (char* text : strings) MemoryManager::Free(text);
        if (code) MemoryManager::Free(code);
    }
    // Bound, verified and ready to run (no code at all is ready too).
    bool Ready() const { return intact && sound && (buffer || size == 0); }
    // Bound whole but refused by the verifier: code that names a variable
    // or function the game lacks, or that would not run soundly. Run, it
    // would have raised an error.
    bool Refused() const { return intact && sound && !buffer && size != 0; }
};

// A u32 count of items of at least `itemBytes` each: false when the bytes
// left cannot hold them.
bool ReadCount(IBuffer* in, int64_t itemBytes, uint32_t* count)
{
    if (in->BytesLeft() < 4) return false;
    *count = Debug_ReadU32(in);
    return int64_t(*count) * itemBytes <= in->BytesLeft();
}

// A counted text (its count includes the NUL); always terminated.
bool ReadText(IBuffer* in, char** text)
{
    uint32_t n = 0;
    if (!ReadCount(in, 1, &n)) return false;
    *text = static_cast<char*>(MemAlloc(uint64_t(n) + 1, true));
    in->ReadRaw(*text, 1, n);
    (*text)[n] = '\0';
    return true;
}

bool ReadName(IBuffer* in, std::string* name)
{
    char* text = nullptr;
    if (!ReadText(in, &text)) return false;
    *name = text;
    MemoryManager::Free(text);
    return true;
}

bool WordInside(int64_t at, int32_t size) { return at >= 0 && at + 4 <= size; }

uint32_t CodeWord(const Expression& e, int64_t at)
{
    uint32_t word;
    std::memcpy(&word, e.code + at, 4);
    return word;
}

void PatchWord(Expression& e, int64_t at, uint32_t word)
{
    if (!WordInside(at, e.size)) {
        e.sound = false;
        return;
    }
    std::memcpy(e.code + at, &word, 4);
}

// The variable or function groups: each a name, a count K and K fix-ups
// of fixupBytes each, which `apply` (name, K) reads. False when a count
// passes the bytes left.
template <class Apply>
bool ReadGroups(IBuffer* in, int64_t fixupBytes, Apply apply)
{
    uint32_t groups = 0;
    // A group is at least a name's count and a fix-up count.
    if (!ReadCount(in, 8, &groups)) return false;
    for (uint32_t g = 0; g < groups; ++g) {
        std::string name;
        uint32_t fixups = 0;
        if (!ReadName(in, &name) || !ReadCount(in, fixupBytes, &fixups)) return false;
        apply(name, fixups);
    }
    return true;
}

// Reads one DebugExpression and applies its fix-ups in the order read;
// false when it breaks off before its counts.
bool ReadAndBind(IBuffer* in, bool condition, Expression* e)
{
    // The text as typed is not used.
    std::string typed;
    uint32_t size = 0;
    if (!ReadName(in, &typed) || !ReadCount(in, 1, &size) || size > INT32_MAX) return false;
    e->size = int32_t(size);
    e->code = static_cast<uint8_t*>(MemAlloc(size ? size : 1, true));
    in->ReadRaw(e->code, 1, size);

    const bool variables = ReadGroups(in, 8, [&](const std::string& name, uint32_t fixups) {
        for (uint32_t k = 0; k < fixups; ++k) {
            const int32_t kind = int32_t(Debug_ReadU32(in));
            const int64_t at = int64_t(Debug_ReadU32(in)) + 4;
            const uint32_t id = uint32_t(Variable_FindByKind(name.c_str(), kind)) & kVariableIdMask;
            if (WordInside(at, e->size)) PatchWord(*e, at, (CodeWord(*e, at) & ~kVariableIdMask) | id);
            else e->sound = false;
        }
    });
    if (!variables) return false;
    const bool functions = ReadGroups(in, 4, [&](const std::string& name, uint32_t fixups) {
        int id = -1;
        Function_Find(name.c_str(), &id);
        for (uint32_t k = 0; k < fixups; ++k)
            PatchWord(*e, int64_t(Debug_ReadU32(in)) + (condition ? 4 : 0), uint32_t(id));
    });
    if (!functions) return false;

    uint32_t texts = 0;
    if (!ReadCount(in, 4, &texts)) return false;
    for (uint32_t t = 0; t < texts; ++t) {
        char* text = nullptr;
        if (!ReadText(in, &text)) return false;
        e->strings.push_back(text);
    }
    uint32_t fixups = 0;
    if (!ReadCount(in, 4, &fixups)) return false;
    for (uint32_t k = 0; k < fixups; ++k) PatchWord(*e, int64_t(Debug_ReadU32(in)) - 4, kDebugStringPush);
    return true;
}

void Bind(IBuffer* in, bool condition, Expression* e) { e->intact = ReadAndBind(in, condition, e); }

// The verifier's view for an expression: the loaded game's strings,
// variables and plain functions, and the expression's own strings. A try
// block has no place in an expression.
class ExpressionTables : public VMVerifyTables {
public:
    explicit ExpressionTables(uint32_t strings) : m_strings(strings) {}
    uint32_t StringCount() const override { return Loaded().StringCount(); }
    bool VariableKnown(int32_t id) const override { return Loaded().VariableKnown(id); }
    int32_t BuiltinVariableCount() const override { return Loaded().BuiltinVariableCount(); }
    uint32_t DebugStringCount() const override { return m_strings; }
    Function FunctionKind(int32_t id) const override
    {
        return Loaded().FunctionKind(id) == Function::Plain ? Function::Plain : Function::Unknown;
    }

private:
    static const VMVerifyTables& Loaded() { return Code_LoadedVerifyTables(); }
    uint32_t m_strings;
};

// The interrupted state that an evaluation sets aside and gives back.
struct SavedState {
    bool suppressed = Error_State().suppressed;
    bool showDialogs = Error_State().showDialogs;
    bool errorOccurred = Error_State().errorOccurred;
    bool vmError = VM_ErrorHappened();
    std::string firstFatal = VM_FirstFatalText();
    int32_t stepMode = VM_StepMode();
    bool pauseRequest = VM_PauseRequest();
    VMActivation* running = VM_Running();

    void Restore() const
    {
        VM_Running() = running;
        VM_StepMode() = stepMode;
        VM_PauseRequest() = pauseRequest;
        VM_FirstFatalText() = firstFatal;
        VM_ErrorHappened() = vmError;
        Error_State().errorOccurred = errorOccurred;
        Error_State().showDialogs = showDialogs;
        Error_State().suppressed = suppressed;
    }
};

// Runs a ready expression. *failed: an error was raised or a throw left
// the code.
RValue Run(Expression& e, bool* failed)
{
    RValue result;
    result.v64 = 0;
    result.flags = 0;
    result.kind = VALUE_UNSET;
    *failed = false;
    if (!e.buffer) return result;
    CInstance* watch = Debug_WatchInstance();
    const SavedState saved;
    EvaluationState& state = State();

    Error_State().suppressed = true;
    Error_State().showDialogs = false;
    Error_State().errorOccurred = false;
    VM_ErrorHappened() = false;
    // No step or pause request stops inside the evaluation; both wait for
    // the game's own code.
    VM_StepMode() = -1;
    VM_PauseRequest() = false;
    // The stopped script's self, other and locals; the evaluation is not
    // chained to it.
    VXObjectBase* self = saved.running ? saved.running->self : watch;
    VXObjectBase* other = saved.running ? saved.running->other : watch;
    VXObjectBase* locals = saved.running ? saved.running->locals : nullptr;
    VM_Running() = nullptr;
    state.running = true;
    state.strings = &e.strings;

    bool threw = false;
    try {
        VM_ExecuteBuffer(e.buffer.get(), "watch", self, other, result, locals);
    } catch (const VXDVLException&) {
        threw = true;
    } catch (const std::exception&) {
        threw = true;
    }
    state.strings = nullptr;
    state.running = false;
    const bool error = Error_State().errorOccurred || VM_ErrorHappened();
    saved.Restore();
    if (threw) {
        RValue_ReleaseRefs(&result);
        result = RValue_Undefined();
    } else if (error) {
        RValue_SetString(&result, kUnableToEvaluate);
    }
    *failed = threw || error;
    return result;
}

// Reads, binds and verifies one expression; see Expression::Ready.
void Prepare(IBuffer* in, bool condition, Expression* e)
{
    Bind(in, condition, e);
    if (!e->intact) {
        // The rest of the request follows counts that were not true.
        in->Seek(1, in->BytesLeft());
        return;
    }
    if (!e->sound || e->size == 0) return;
    VMVerifyError refusal;
    if (!VM_Verify(e->code, e->size, 0, ExpressionTables(uint32_t(e->strings.size())), &refusal)) return;
    e->buffer = std::make_unique<VMBuffer>(e->code, e->size);
    e->code = nullptr;
}

// A condition's value: an error or a number above 0.5 holds.
bool Holds(const RValue& value, bool failed)
{
    switch (value.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: return failed || value.val > 0.5;
    case VALUE_INT32: return failed || value.v32 > 0;
    case VALUE_INT64: return failed || value.v64 > 0;
    default: return failed;
    }
}

}  // namespace

// The bytes as the breakpoint received them, and the expression bound
// from them once it is ready.
struct DebugCondition {
    std::vector<uint8_t> bytes;
    std::unique_ptr<Expression> prepared;
    bool running = false;
    bool dropped = false;
};

DebugCondition* Debug_NewCondition(const uint8_t* bytes, int32_t size)
{
    auto* condition = new DebugCondition();
    if (bytes && size > 0) condition->bytes.assign(bytes, bytes + size);
    return condition;
}

void Debug_FreeCondition(DebugCondition* condition)
{
    if (!condition) return;
    // A condition whose evaluation is under way goes when it ends.
    if (condition->running) condition->dropped = true;
    else delete condition;
}

bool Debug_ConditionHolds(DebugCondition* condition)
{
    if (State().running) return true;
    if (!condition->prepared) {
        auto e = std::make_unique<Expression>();
        IBuffer in(condition->bytes.data(), int32_t(condition->bytes.size()), BUFFER_FIXED, 1, false);
        Prepare(&in, true, e.get());
        // A malformed or refused one is bound again next time (a name may
        // have come into the game since), and stops.
        if (!e->Ready()) return true;
        condition->prepared = std::move(e);
    }
    condition->running = true;
    bool failed = false;
    RValue value = Run(*condition->prepared, &failed);
    condition->running = false;
    const bool holds = Holds(value, failed);
    RValue_ReleaseRefs(&value);
    if (condition->dropped) delete condition;
    return holds;
}

bool Debug_Evaluating() { return State().running; }

bool Debug_BindExpression(IBuffer* in, bool condition, std::vector<uint8_t>* code)
{
    Expression e;
    Bind(in, condition, &e);
    code->assign(e.code, e.code + (e.code ? e.size : 0));
    return e.intact && e.sound;
}

CInstance* Debug_WatchInstance()
{
    CInstance*& watch = WatchSlot();
    if (!watch) {
        watch = new CInstance(0, 0, 0, 0, false);
        GCContainer_Add(watch);
    }
    return watch;
}

void Debug_ReleaseWatchInstance()
{
    CInstance*& watch = WatchSlot();
    if (watch) GCContainer_Remove(watch);
    watch = nullptr;
}

const char* Debug_StringText(uint32_t index)
{
    const std::vector<char*>* strings = State().strings;
    if (!strings || index >= strings->size()) return nullptr;
    return (*strings)[index];
}

RefString* Debug_StringEntry(uint32_t index)
{
    const char* text = Debug_StringText(index);
    return text ? RefString_New(text, uint32_t(std::strlen(text))) : nullptr;
}

RValue Debug_EvaluateExpression(IBuffer* in, bool condition, bool* failed)
{
    Expression e;
    Prepare(in, condition, &e);
    *failed = true;
    if (State().running) return RValue_Undefined();
    if (e.Refused()) {
        RValue result = RValue_Undefined();
        RValue_SetString(&result, kUnableToEvaluate);
        return result;
    }
    if (!e.Ready()) return RValue_Undefined();
    return Run(e, failed);
}

void Debug_EvaluateWatches(IBuffer* request, IBuffer* reply)
{
    const uint32_t count = Debug_ReadU32(request);
    Debug_WriteU32(reply, count);
    // A watch is at least its id and the expression's text count and size.
    for (int32_t i = 0; i < int32_t(count) && request->BytesLeft() >= 12; ++i) {
        const uint32_t id = Debug_ReadU32(request);
        bool failed = false;
        RValue value = Debug_EvaluateExpression(request, false, &failed);
        Debug_WriteU32(reply, id);
        Debug_WriteValue(&value, reply);
        RValue_ReleaseRefs(&value);
    }
}

bool Debug_ConditionHolds(const uint8_t* bytes, int32_t size)
{
    DebugCondition* condition = Debug_NewCondition(bytes, size);
    const bool holds = Debug_ConditionHolds(condition);
    Debug_FreeCondition(condition);
    return holds;
}
