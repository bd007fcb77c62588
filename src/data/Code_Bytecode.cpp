// The code chunk's bytecode records and their verification (see
// Code_Bytecode.h).
#include "data/Code_Bytecode.h"

#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "data/Code_Binding.h"
#include "data/GameFile_Check.h"
#include "data/Game_File.h"
#include "data/Script_Table.h"
#include "host/Console.h"
#include "script/Builtin_Table.h"
#include "script/Builtin_Variables.h"
#include "script/Internal_Builtins.h"
#include "script/Code_Buffer_Cache.h"
#include "script/Code_Table.h"
#include "script/VM_Opcodes.h"
#include "script/VM_Verify.h"
#include "script/Variable_Names.h"

namespace {

// Older formats number the opcodes differently: the handler index o of a
// stored opcode byte t (o = t & 0x1F) becomes kOldOpcodeMap[o]; where that
// is 21 ("set"), the comparison kind comes from t - 16.
constexpr uint8_t kOldOpcodeMap[32] = {0,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                       20, 21, 21, 21, 21, 21, 21, 22, 23, 24, 25, 26, 27, 28, 29, 31};

// Converts a block in place to the numbering that kOldOpcodeMap gives. A block may pass through
// here once at most: a second pass would map a mapped opcode again, 1 to 5 and then 5 to 9. The
// loop tests at <= length first because length - at is unsigned and would wrap.
void RewriteOldOpcodes(uint8_t* code, uint32_t length)
{
    // An instruction's operands may run past the end: the next one then
    // starts beyond it, and the walk stops there.
    for (uint32_t at = 0; at <= length && length - at >= 4;) {
        uint32_t word = VM_ReadU32(code + at);
        const uint32_t top = word >> 24;
        // The top three bits of the stored byte survive the swap. Byte 0x13 gives o = 19, which
        // maps to 21, so the top byte becomes 0x15 and the comparison kind 0x13 - 16 = 3 goes into
        // bits 8 to 15.
        const uint32_t mapped = kOldOpcodeMap[top & 0x1F];
        word = (word & ~(0x1Fu << 24)) | mapped << 24;
        if (mapped == 21) word = (word & ~0xFF00u) | ((top - 16) & 0xFF) << 8;
        std::memcpy(code + at, &word, 4);
        // The length is taken from the rewritten word, so this step has to follow the mapping.
        at += uint32_t(VM_InstructionLength(word));
    }
}

// Answers the verifier from the live name, function and script tables. It holds no state of its
// own, so an answer reflects how far loading has got when the question is asked.
class LoadedTables : public VMVerifyTables {
public:
    uint32_t StringCount() const override { return g_GameFile.stringCount; }
    bool VariableKnown(int32_t id) const override
    {
        if (id >= 0 && id < kFirstVariableIdForVerify) return id < Variable_BuiltIn_Count();
        // An id without a name is recognised by the placeholder text that the lookup returns.
        // Negative ids take this path too.
        return std::strcmp(Variable_GetName(id), "<unknown variable>") != 0;
    }
    int32_t BuiltinVariableCount() const override { return Variable_BuiltIn_Count(); }
    // A builtin the table has, a script slot that holds a script, or an
    // extension function (an unknown one does nothing when called).
    Function FunctionKind(int32_t id) const override
    {
        if (id >= 0 && id < kFunctionIdScript) {
            const char* name = nullptr;
            BuiltinFunction function = nullptr;
            int count = 0;
            Function_Get(id, &name, &function, &count);
            if (!function) return Function::Unknown;
            // The two hook builtins are told apart by their function pointer, not by id or name.
            if (function == Internal_TryHook()) return Function::TryHook;
            return function == Internal_TryUnhook() ? Function::TryUnhook : Function::Plain;
        }
        if (id >= kFunctionIdScript && id < kFunctionIdExtension - 1)
            return Script_Exists(id) ? Function::Plain : Function::Unknown;
        // Negative ids, kFunctionIdExtension itself and the id just below it fall through to here
        // and come out as Unknown.
        return id > kFunctionIdExtension ? Function::Plain : Function::Unknown;
    }

private:
    static constexpr int32_t kFirstVariableIdForVerify = 100000;
};

}  // namespace

const VMVerifyTables& Code_LoadedVerifyTables()
{
    static const LoadedTables tables;
    return tables;
}

// Records are registered one by one as they pass, so those before a failing record stay registered
// when this returns false.
bool CODE_Load(const ImageView& image, uint8_t* data, uint32_t size, bool haveHeader)
{
    const ChunkCheck check{image, GameFile_Tag("CODE")};
    uint32_t count;
    if (!check.OffsetList(data, size, "code record", &count)) return false;
    const bool format15 = g_GameFile.codeFormat15;
    const uint32_t head = format15 ? 20 : 8;
    const uint8_t* previousStart = nullptr;
    uint32_t previousLength = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // A record of compiled code may be the short two-word head.
        const uint8_t* record = check.Record(data + 4 + 4 * i, 8, "code record");
        const char* name;
        if (!record || !check.String(record, "code name", &name)) return false;
        const uint32_t length = Image_U32(record + 4);
        if (length == 0) {
            // Forgetting the block here means an entry-point record cannot reach back across a
            // record without bytecode.
            previousStart = nullptr;
            continue;
        }
        // Tested for records with bytecode alone, so a chunk whose records all have length 0 loads
        // without the header.
        if (!haveHeader) return check.Fail(record + 4, "the bytecode comes before the header");
        // The first check covered 8 bytes, while format 15 reads on to byte 19.
        if (!check.Record(data + 4 + 4 * i, head, "code record")) return false;
        CodeBytecode bytecode;
        bytecode.name = name ? name : "";
        uint8_t* start;
        if (format15) {
            // The low 13 bits hold the argument count and the top 3 the flags: 0x2002 means 2
            // arguments and flags 1.
            const uint32_t argumentField = uint32_t(record[10]) | uint32_t(record[11]) << 8;
            bytecode.locals = int32_t(uint32_t(record[8]) | uint32_t(record[9]) << 8);
            bytecode.arguments = int32_t(argumentField & 0x1FFF);
            bytecode.flags = int32_t(argumentField >> 13);
            // The offset counts from its own field: a field at position 1000 holding -400 puts the
            // bytecode at 600. The sum is 64-bit so that a large offset cannot wrap back into the
            // image.
            const int64_t position = int64_t(image.PositionOf(record + 12)) + Image_I32(record + 12);
            if (position < 0 || !image.Fits(uint64_t(position), length))
                return check.Fail(record + 12, "the bytecode of %s (%u bytes at %lld) lies outside the file",
                                  bytecode.name, length, static_cast<long long>(position));
            start = image.base + position;
            bytecode.entry = Image_I32(record + 16);
            if (bytecode.entry != 0) {
                // A nonzero entry marks a further entry point into the block of an earlier record,
                // so start and length must both match. The remembered block is left as it is,
                // which lets several entry points follow one another.
                if (start != previousStart || length != previousLength)
                    return check.Fail(record + 16, "an entry point of %s shares no bytes of the record before it",
                                      bytecode.name);
                if (bytecode.entry < 0 || uint32_t(bytecode.entry) >= length)
                    return check.Fail(record + 16, "entry offset %d lies outside the bytecode",
                                      bytecode.entry);
            } else {
                previousStart = start;
                previousLength = length;
            }
        } else {
            // In older formats the bytecode follows the 8-byte head directly, so there is no
            // offset to check.
            if (!image.Fits(image.PositionOf(record + 8), length))
                return check.Fail(record + 4, "the bytecode of %s runs past the file", bytecode.name);
            start = const_cast<uint8_t*>(record + 8);
            RewriteOldOpcodes(start, length);
        }
        bytecode.buffer = new VMBuffer(start, int32_t(length), true);
        bytecode.buffer->localsCount = bytecode.locals;
        bytecode.buffer->argumentsCount = bytecode.arguments;
        // The record's position in the chunk is its code index, the number Code_CheckIndex looks
        // up.
        Code_SetBytecode(int32_t(i), bytecode);
    }
    return true;
}

namespace {

bool HasVariableOperand(uint32_t word)
{
    const uint8_t opcode = uint8_t(VM_Opcode(word));
    const int32_t type = VM_FirstType(word);
    // The id sits in the word after the instruction, so a smaller operand cannot hold one.
    if (!VM_HasOperand(word) || VM_OperandSize(type) < 4) return false;
    return (opcode == VM_OP_PUSH && type == VM_TYPE_VARIABLE) || opcode == VM_OP_PUSHLOC ||
           opcode == VM_OP_PUSHGLB || opcode == VM_OP_PUSHBLT ||
           (opcode == VM_OP_POP && (type == VM_TYPE_INT || type == VM_TYPE_VARIABLE));
}

// Maps the named ids of the bytecode's variable operands from the header
// pass's tables to the final ones, by name. Each code block once.
void RebindVariables()
{
    std::unordered_map<int32_t, const char*> names;
    for (const auto& [id, name] : Code_HeaderVariableIds()) names.emplace(id, name);
    std::unordered_set<const uint8_t*> done;
    for (int32_t index = 0; index < Code_BytecodeIndexLimit(); ++index) {
        CodeBytecode* record = Code_FindBytecode(index);
        // Records sharing a block must not patch it twice. If A moved from 100001 to 100002 and B
        // had been 100002 in the header pass, a second pass would take A's new id for B's old one.
        if (!record || !record->buffer || !done.insert(record->buffer->code).second) continue;
        uint8_t* code = record->buffer->code;
        const int32_t size = record->buffer->size;
        for (int32_t at = 0; size - at >= 4;) {
            const uint32_t word = VM_ReadU32(code + at);
            const int32_t length = VM_InstructionLength(word);
            // A cut-off instruction ends the walk, which also keeps the operand read below inside
            // the block.
            if (length > size - at) break;
            if (HasVariableOperand(word)) {
                const uint32_t operand = VM_ReadU32(code + at + 4);
                const auto found = names.find(int32_t(operand & 0x07FFFFFFu));
                // Ids missing from the header list, such as builtin variable indices, stay
                // unchanged.
                if (found != names.end()) {
                    const int32_t id = Variable_Global_Find(found->second);
                    // The top 5 bits are kept, as in PatchVariableWord.
                    const uint32_t patched = (operand & 0xF8000000u) | (uint32_t(id) & 0x07FFFFFFu);
                    std::memcpy(code + at + 4, &patched, 4);
                }
            }
            at += length;
        }
    }
}

}  // namespace

// Has to run after Code_BindNames, once the names have their final ids. Returns the number of
// refused records; a refusal does not stop the loop.
int32_t Code_VerifyBytecode()
{
    // Comes before verification because VariableKnown looks ids up in the final tables.
    RebindVariables();
    const LoadedTables tables;
    int32_t refused = 0;
    for (int32_t index = 0; index < Code_BytecodeIndexLimit(); ++index) {
        CodeBytecode* record = Code_FindBytecode(index);
        if (!record || !record->buffer) continue;
        VMVerifyError error;
        // Records that share bytes are still verified separately, since their entry offsets
        // differ.
        if (VM_Verify(record->buffer->code, record->buffer->size, record->entry, tables, &error)) continue;
        record->refused = true;
        ++refused;
        MainConsole.Output("Bytecode of %s refused at offset %d: %s\n", record->name, error.offset,
                           error.reason.c_str());
    }
    return refused;
}
