// Code buffers: converting bytecode to handler arrays and the shared cache
// of conversions (see Code_Buffer_Cache.h).
#include "script/Code_Buffer_Cache.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <new>

#include "host/Memory_Manager.h"
#include "script/CHashMap.h"
#include "script/GameData_View.h"
#include "script/Builtin_Table.h"
#include "script/Internal_Builtins.h"
#include "script/VM_OperatorSlots.h"
#include "script/VM_Opcodes.h"
#include "script/VM_Verify.h"

// Turns bytecode into arrays indexed by instruction number and shares the result between buffers
// over the same code. Convert sizes the arrays, picks a handler per instruction, adds an inline
// path where the operand types allow one, resolves branches and finally marks fusable runs.
// ConvertCached joins a conversion found under the code address, or makes one, and DropCached
// counts the buffer out again. LiveSlots and MaxDepth instead replay the verifier over the raw
// bytes and remember the answers per buffer. The handler table has to be set before converting,
// because handlers are copied into each conversion.
struct VMConversion {
    const uint8_t* code;
    int32_t size;
    int32_t users;  // buffers holding it; freed at 0
    bool cached;    // entered in the cache under `code`
    VMHandler* handlers;
    int32_t* offsetMap;
    VMInstr* instrs;
};

namespace {

// Bytecode addresses hash by their low 32 bits plus 1 (the map clears bit
// 31); the keys themselves are compared, so equal hashes are harmless.
struct CodeKey {
    static uint32_t Hash(const uint8_t* key) { return uint32_t(reinterpret_cast<uintptr_t>(key)) + 1u; }
    static bool Equal(const uint8_t* a, const uint8_t* b) { return a == b; }
};
using ConversionCache = CHashMap<const uint8_t*, VMConversion*, CodeKey>;

// Built on first use and never deleted, so a buffer destroyed during static teardown can still
// take its entry out.
ConversionCache& Cache()
{
    static ConversionCache* cache = new ConversionCache(64);
    return *cache;
}

VMHandlerTable g_handlerTable{};
bool g_haveHandlers = false;

uint32_t WordAt(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Operand bytes after an instruction word, by the data type in bits 16-19.
int32_t OperandSize(uint32_t word) { return VM_InstructionLength(word) - 4; }

// Tries the special forms first and falls back to the general handler of the 5-bit opcode.
// `operand` points just past the word and may equal `end`, so the operand is read only after the
// length test.
VMHandler HandlerFor(uint32_t word, const uint8_t* operand, const uint8_t* end)
{
    if (!g_haveHandlers) return nullptr;
    const uint32_t opcode = (word >> 24) & 0x1F;
    const bool hasOperand = (word & 0x40000000u) != 0;
    // The low half 0xFFF9 is -7 as a signed 16-bit value; any other immediate takes the general
    // handler.
    if (opcode == 5 && ((word >> 16) & 0xFF) == 0x55 && hasOperand && (word & 0xFFFF) == 0xFFF9)
        return g_handlerTable.popLocalFast;
    if (opcode == 7 && ((word >> 8) & 0xF) == 0 && ((word >> 16) & 0xFF) == 0x52)
        return g_handlerTable.convIntToVarFast;
    if (opcode == 25 && ((word >> 16) & 0xF) == 2 && hasOperand && end - operand >= 4) {
        // The id range picks the call path: 99999 goes to the builtin handler, 100000 and 500000
        // to the script handler, while 499999 and 500001 keep the general one.
        const int32_t id = int32_t(WordAt(operand));
        if (id < 100000) return g_handlerTable.callBuiltinFast;
        if (id <= 500000 && id != 499999) return g_handlerTable.callScriptFast;
    }
    return g_handlerTable.general[opcode];
}

// Declared operand types the inline arithmetic and comparisons read:
// double, int and variable.
bool NumberType(int32_t type) { return type == VM_TYPE_DOUBLE || type == VM_TYPE_INT || type == VM_TYPE_VARIABLE; }

// The inline path of the instruction at `offset` (its operand, when it has
// one, at p; whole when `whole`). Branch targets are filled in afterwards.
void Decode(VMInstr* in, const uint8_t* p, bool whole)
{
    constexpr uint32_t kNoIndex = 0x80000000u, kScopeInWord = 0x20000000u;
    const uint32_t word = in->word;
    const uint32_t index = (word >> 24) & 0x1F;
    const bool operand = VM_HasOperand(word) && whole;
    const int32_t first = VM_FirstType(word), second = VM_SecondType(word);
    switch (index) {
    case 0:  // push
        if (!operand) return;
        if (first == VM_TYPE_INT || first == VM_TYPE_FLOAT || first == VM_TYPE_BOOL) {
            in->op = kVMFastPush4;
            std::memcpy(in->k.bytes, p, 4);
        } else if (first == VM_TYPE_DOUBLE || first == VM_TYPE_LONG) {
            in->op = kVMFastPush8;
            std::memcpy(in->k.bytes, p, 8);
        } else if (first == VM_TYPE_VARIABLE && VM_Immediate(word) == -13) {
            const uint32_t w = WordAt(p);
            const int32_t id = int32_t(w & 0x07FFFFFFu);
            // All five top bits must match, so a word with an array index or another flag stays
            // general. For example 0xA0000003 passes and gives argument 3, while 0xA0000103 fails
            // because bits 8-15 are not zero.
            if ((w & 0xF8000000u) == (kNoIndex | kScopeInWord) && ((id >> 8) & 0xFF) == 0) {
                in->op = kVMFastPushArg;
                in->k.i = id & 0xFF;
            }
        }
        return;
    case 1:  // push.l
        if (!operand) return;
        in->op = kVMFastPushLocal;
        in->k.i = int32_t(WordAt(p) & 0x07FFFFFFu);
        return;
    case 4:  // push.i
        in->op = kVMFastPush4;
        in->k.i = VM_Immediate(word);
        return;
    case 5:  // pop
        // Reuses HandlerFor's choice instead of testing the word again. Only the two flag bits are
        // required here; the other high bits are masked away from the id.
        if (operand && in->handler == g_handlerTable.popLocalFast && in->handler &&
            (WordAt(p) & (kNoIndex | kScopeInWord)) == (kNoIndex | kScopeInWord)) {
            in->op = kVMFastPopLocal;
            in->k.i = int32_t(WordAt(p) & 0x07FFFFFFu);
        }
        return;
    case 8:
    case 9:
    case 11:
    case 12:
    case 13: {
        if (VM_FormField(word) != 0 || !NumberType(first) || !NumberType(second)) return;
        // Indexed by opcode - 8, so opcode 12 reads element 4, the addition. The 0 at element 2
        // stands for opcode 10, which has no case here and never reaches the tables.
        static constexpr uint8_t kOpcode[] = {VM_OP_MUL, VM_OP_DIV, 0, VM_OP_MOD, VM_OP_ADD, VM_OP_SUB};
        static constexpr uint8_t kFast[] = {kVMFastMul, kVMFastDiv, 0, kVMFastMod, kVMFastAdd, kVMFastSub};
        // The second type is the left operand and the first the right one, so the order of the
        // arguments matters. A result slot other than double or variable is left to the handler.
        const int32_t slot = VM_BinaryResultSlot(kOpcode[index - 8], second, first);
        if (slot != VM_TYPE_DOUBLE && slot != VM_TYPE_VARIABLE) return;
        in->op = kFast[index - 8];
        in->right = uint8_t(first);
        in->left = uint8_t(second);
        // For arithmetic `cmp` carries the result slot's type; for opcode 21 the same field
        // carries the comparison kind, 1 to 6.
        in->cmp = uint8_t(slot);
        return;
    }
    case 21: {  // set
        const int32_t cmp = VM_FormField(word);
        if (cmp < 1 || cmp > 6 || !NumberType(first) || !NumberType(second)) return;
        in->op = kVMFastSet;
        in->right = uint8_t(first);
        in->left = uint8_t(second);
        in->cmp = uint8_t(cmp);
        return;
    }
    // Only the kind of branch is recorded here, since a forward target has no instruction number
    // until the whole code has been walked.
    case 22: in->op = kVMFastBranch; return;
    case 23: in->op = kVMFastBranchTrue; return;
    case 24: in->op = kVMFastBranchFalse; return;
    default: return;
    }
}

// Float and bool pushes share kVMFastPush4, so the declared type is checked too; opcode 4 pushes
// its immediate as an int without one.
bool IntPush(const VMInstr& in)
{
    return in.op == kVMFastPush4 && (((in.word >> 24) & 0x1F) == 4 || VM_FirstType(in.word) == VM_TYPE_INT);
}
// Relies on the arithmetic operations and kVMFastSet lying together in VMFastOp, from kVMFastAdd
// to kVMFastSet.
bool ArithOrSet(const VMInstr& in) { return in.op >= kVMFastAdd && in.op <= kVMFastSet; }
bool IntOnVariable(const VMInstr& in) { return in.right == VM_TYPE_INT && in.left == VM_TYPE_VARIABLE; }
bool CondBranch(const VMInstr& in) { return in.op == kVMFastBranchTrue || in.op == kVMFastBranchFalse; }

// Marks the runs the loop takes as one (see VMFastOp).
void Fuse(VMInstr* instrs, int32_t count)
{
    for (int32_t n = 0; n < count; ++n) instrs[n].plain = instrs[n].op;
    for (int32_t n = 0; n < count; ++n) {
        VMInstr& in = instrs[n];
        const VMInstr* next = instrs + n + 1;  // instrs[count] is the end
        if (in.plain == kVMFastPushLocal && n + 2 < count && IntPush(next[0]) && ArithOrSet(next[1]) &&
            IntOnVariable(next[1])) {
            in.op = next[1].plain == kVMFastSet && n + 3 < count && CondBranch(next[2]) ? kVMFastLocalConstBranch
                                                                                         : kVMFastLocalConst;
        } else if (in.plain == kVMFastPush4 && n + 1 < count && IntPush(in) && ArithOrSet(next[0]) &&
                   next[0].plain != kVMFastSet && IntOnVariable(next[0])) {
            in.op = kVMFastArithConst;
        } else if (in.plain == kVMFastSet && n + 1 < count && CondBranch(next[0])) {
            in.op = kVMFastSetBranch;
        }
    }
}

// Returns a conversion with one user that is not yet in the cache, or null when any of the four
// blocks cannot be had. Both passes must step identically, as the first fixes the array sizes the
// second fills.
VMConversion* Convert(const uint8_t* code, int32_t size)
{
    const uint8_t* end = code + size;
    // First pass: count the instructions (a last one cut short by the end
    // still counts; its operand is never read).
    int32_t count = 0;
    for (const uint8_t* p = code; end - p >= 4;) {
        const uint32_t word = WordAt(p);
        p += 4;
        const int32_t operand = OperandSize(word);
        p = (end - p >= operand) ? p + operand : end;
        ++count;
    }
    const int32_t words = size / 4;
    auto* c = static_cast<VMConversion*>(MemAlloc(sizeof(VMConversion), true));
    auto* handlers = static_cast<VMHandler*>(MemAlloc(uint64_t(count + 1) * sizeof(VMHandler), true));
    auto* map = static_cast<int32_t*>(MemAlloc(uint64_t(words + 1) * sizeof(int32_t)));
    auto* instrs = static_cast<VMInstr*>(MemAlloc(uint64_t(count + 1) * sizeof(VMInstr), true));
    if (!c || !handlers || !map || !instrs) {
        MemoryManager::Free(c);
        MemoryManager::Free(handlers);
        MemoryManager::Free(map);
        MemoryManager::Free(instrs);
        return nullptr;
    }
    // Operand words keep -1, so they can't pass as branch targets. An 8-byte instruction followed
    // by a 4-byte one gives the map 0, -1, 1, 2, the last being the end entry.
    for (int32_t w = 0; w < words; ++w) map[w] = -1;
    map[words] = count;
    int32_t k = 0;
    for (const uint8_t* p = code; end - p >= 4; ++k) {
        const uint32_t word = WordAt(p);
        map[(p - code) / 4] = k;
        VMInstr& in = instrs[k];
        in = VMInstr{};
        in.word = word;
        in.offset = int32_t(p - code);
        p += 4;
        handlers[k] = HandlerFor(word, p, end);
        in.handler = handlers[k];
        const int32_t operand = OperandSize(word);
        const bool whole = end - p >= operand;
        // With no handler table the handler is null and the instruction gets no inline path
        // either.
        if (in.handler) Decode(&in, p, whole);
        p = whole ? p + operand : end;
        in.next = int32_t(p - code);
    }
    instrs[count] = VMInstr{};
    instrs[count].op = kVMFastEnd;
    instrs[count].offset = size;
    instrs[count].next = size;
    // Branch targets become instruction numbers; a target that is no
    // instruction start (the verifier refuses such code) keeps the handler.
    for (int32_t n = 0; n < count; ++n) {
        VMInstr& in = instrs[n];
        // Depends on the branch operations being the highest values present at this point. Fuse
        // has to come later, both for this test and so that a branch put back to general is not
        // fused.
        if (in.op < kVMFastBranch) continue;
        const int64_t target = VM_BranchTarget(in.word, in.offset);
        // The range and alignment tests come before the map lookup, which they keep in bounds. A
        // target equal to a word-aligned size is accepted and lands on the end entry.
        if (target < 0 || target > size || target % 4 != 0 || map[target / 4] < 0) {
            in.op = kVMFastGeneral;
            continue;
        }
        in.target = map[target / 4];
    }
    Fuse(instrs, count);
    *c = VMConversion{code, size, 1, false, handlers, map, instrs};
    return c;
}

void FreeConversion(VMConversion* c)
{
    MemoryManager::Free(c->handlers);
    MemoryManager::Free(c->offsetMap);
    MemoryManager::Free(c->instrs);
    MemoryManager::Free(c);
}


}  // namespace

// The table is copied, so the caller's need not outlive the call. Conversions already made keep
// the handlers they were built with.
void VMBuffer_SetHandlerTable(const VMHandlerTable* table)
{
    g_haveHandlers = table != nullptr;
    g_handlerTable = table ? *table : VMHandlerTable{};
}

// A negative length becomes 0. Nothing is converted here; the handler arrays stay absent until
// ConvertCached.
VMBuffer::VMBuffer(uint8_t* bytes, int32_t length, bool borrowed)
    : code(bytes), size(length > 0 ? length : 0), m_borrowed(borrowed)
{
}

namespace {

using LiveSlotMap = std::map<std::pair<int32_t, int32_t>, std::unique_ptr<VMLiveSlots>>;

// The interpreter's view of the running game for the stack's replay: the
// code passed the loader's checks, only the try hooks matter here.
class RunningTables : public VMVerifyTables {
public:
    uint32_t StringCount() const override { return UINT32_MAX; }
    bool VariableKnown(int32_t) const override { return true; }
    int32_t BuiltinVariableCount() const override { return INT32_MAX; }
    uint32_t DebugStringCount() const override { return UINT32_MAX; }
    Function FunctionKind(int32_t id) const override
    {
        if (id < 0 || id >= 100000) return Function::Plain;
        const char* name = nullptr;
        BuiltinFunction function = nullptr;
        int count = 0;
        Function_Get(id, &name, &function, &count);
        // The null test keeps an id without a function from matching a hook that is itself null.
        if (function && function == Internal_TryHook()) return Function::TryHook;
        if (function && function == Internal_TryUnhook()) return Function::TryUnhook;
        return Function::Plain;
    }
};

}  // namespace

// Answers are kept per pair of entry and offset, including a null for code the verifier rejects,
// so each pair is replayed once. The buffer owns the result, which stays valid across later calls
// until the buffer is destroyed.
const VMLiveSlots* VMBuffer::LiveSlots(int32_t entry, int32_t offset)
{
    if (!m_liveSlots) m_liveSlots = new LiveSlotMap();
    auto& map = *static_cast<LiveSlotMap*>(m_liveSlots);
    auto found = map.find({entry, offset});
    if (found == map.end()) {
        auto slots = std::make_unique<VMLiveSlots>();
        if (!VM_VerifyLiveSlots(code, size, entry, RunningTables(), offset, slots.get())) slots.reset();
        found = map.emplace(std::make_pair(entry, offset), std::move(slots)).first;
    }
    return found->second.get();
}

int32_t VMBuffer::MaxDepth(int32_t entry)
{
    for (const auto& [at, depth] : m_depths)
        if (at == entry) return depth;
    int32_t depth = 0;
    // When verification fails the verifier's upper limit stands in for the depth, and that answer
    // is remembered as well.
    if (!VM_Verify(code, size, entry, RunningTables(), nullptr, &depth)) depth = kVMVerifyMaxDepth;
    m_depths.emplace_back(entry, depth);
    return depth;
}

VMBuffer::~VMBuffer()
{
    delete static_cast<LiveSlotMap*>(m_liveSlots);
    // Must precede freeing the code: the cache is keyed by its address, and a later block at the
    // same address could otherwise find this conversion.
    DropCached();
    if (!m_borrowed && !GameData_InImage(code)) MemoryManager::Free(code);
}

void VMBuffer::ConvertCached()
{
    if (handlers || !code) return;
    ConversionCache& cache = Cache();
    if (ConversionCache::Entry* e = cache.Find(code)) {
        // The same address with a different size is not a match; this buffer then gets a
        // conversion of its own.
        if (e->value->size == size) {
            m_conversion = e->value;
            ++m_conversion->users;
            handlers = m_conversion->handlers;
            offsetMap = m_conversion->offsetMap;
            instrs = m_conversion->instrs;
            return;
        }
    }
    VMConversion* c = Convert(code, size);
    // On failure `handlers` stays null, so a later call tries again.
    if (!c) return;
    // An address already taken is left alone, because Insert would overwrite the pointer to a
    // conversion other buffers still use.
    if (!cache.Find(code)) {
        try {
            cache.Insert(code, c);
            // Set only after Insert succeeded, so DropCached removes just those entries that
            // really exist.
            c->cached = true;
        } catch (const std::bad_alloc&) {
            // Not shared, still valid for this buffer.
        }
    }
    m_conversion = c;
    handlers = c->handlers;
    offsetMap = c->offsetMap;
    instrs = c->instrs;
}

// Clears this buffer's pointers even when other buffers keep the conversion alive. A second call
// finds no conversion and does nothing.
void VMBuffer::DropCached()
{
    VMConversion* c = m_conversion;
    m_conversion = nullptr;
    handlers = nullptr;
    offsetMap = nullptr;
    instrs = nullptr;
    if (!c || --c->users > 0) return;
    // An uncached conversion must skip this, since the entry under its address may belong to
    // another one.
    if (c->cached) Cache().Remove(c->code);
    FreeConversion(c);
}

// Counts shared conversions only; those kept private to one buffer are not included.
int32_t VMBuffer_CacheCount() { return Cache().used; }

// Hands out a reference to one process-wide counter, 0 at start, which callers can both read and
// set.
int32_t& VM_LocalsCount()
{
    static int32_t count = 0;
    return count;
}
