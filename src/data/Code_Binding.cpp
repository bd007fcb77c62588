// The code-link record, the code-index check, the FUNC and VARI readers and
// the two binding stages (see Code_Binding.h).
#include "data/Code_Binding.h"

#include <cstring>
#include <iterator>
#include <map>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/GameFile_Check.h"
#include "data/Game_File.h"
#include "host/Console.h"
#include "host/Error.h"
#include "script/Builtin_Table.h"
#include "script/Code_Buffer_Cache.h"
#include "script/Compiled_Api.h"
#include "script/Script_Hooks.h"
#include "script/VXObjectBase.h"
#include "script/Variable_Names.h"

namespace {

struct LinkState {
    SCodeLink handedOver;  // by Code_SetNativeLink
    SCodeLink copy;        // the runner's, from Code_InitNativeLink
    // The two variable counts of the VARI head (format 15), then as stage 1
    // settles them.
    int32_t firstCount = 0;
    int32_t secondCount = 0;
    // The named ids the header pass gave VARI's names (the tables are made
    // again by stage 1, so the bytecode's ids are mapped anew after stage 2).
    std::vector<std::pair<int32_t, const char*>> headerIds;
};

LinkState& Link()
{
    static LinkState state;
    return state;
}

// Occurrence chains of one chunk: `count` words, the first at `first`,
// each holding the distance to the next until the patch overwrites it.
// Chains are walked inside the image only; an occurrence outside it, or
// more occurrences than the image has words, refuses the chunk. Every
// occurrence is bound once: a chain that comes back to a bound position
// (its own or another entry's) is refused, so a chunk's whole pass binds at
// most one word per byte of the file, however the chunk is made. Between
// pieces of work it looks at the close request, as the chunk walk does.
class OccurrenceChains {
public:
    explicit OccurrenceChains(const ChunkCheck& check) : m_check(check) {}

    // patch(word) overwrites the occurrence and returns the distance to the
    // next, read before it was overwritten.
    template <class Patch>
    bool Bind(const uint8_t* field, uint32_t count, uint32_t first, uint32_t wordOffset, Patch&& patch)
    {
        const ImageView& image = m_check.image;
        if (count > image.size / 4)
            return m_check.Fail(field, "%u occurrences are more than the file can hold", count);
        int64_t at = int64_t(first) + wordOffset;
        // The bits are made with the first occurrence: a chunk whose chains
        // are all empty clears none.
        if (count > 0 && m_bound.empty()) m_bound.assign((size_t(image.size) + 31) / 32, 0);
        for (uint32_t i = 0; i < count; ++i) {
            if (at < 0 || !image.Fits(uint64_t(at), 4))
                return m_check.Fail(field, "occurrence %u at %lld lies outside the file", i,
                                    static_cast<long long>(at));
            // A chain may step to any byte: a bit per byte position.
            uint32_t& bits = m_bound[size_t(at) / 32];
            const uint32_t bit = 1u << (uint32_t(at) % 32);
            if (bits & bit)
                return m_check.Fail(field, "occurrence %u at %lld is bound already", i,
                                    static_cast<long long>(at));
            bits |= bit;
            at += patch(image.base + at);
            if (++m_steps % kPiece == 0 && StopRequested()) return false;
        }
        return true;
    }

    // Counted per entry too, so a chunk of empty chains is looked at as well.
    bool NextEntry() { return ++m_steps % kPiece != 0 || !StopRequested(); }

private:
    static constexpr uint64_t kPiece = uint64_t(1) << 20;
    static bool StopRequested()
    {
        if (!GameFile_CloseRequested()) return false;
        MainConsole.Output("Loading the game file was stopped by a close request\n");
        return true;
    }

    const ChunkCheck& m_check;
    std::vector<uint32_t> m_bound;  // bit (position % 32) of word position / 32; empty until needed
    uint64_t m_steps = 0;
};

// Function names by their offset, each resolved once: a chunk naming one
// function a million times looks it up once, and a text is read to its NUL
// once however many offsets point into it (runs of text between NULs are
// remembered), so no offset makes the pass scan the file again.
class FunctionNames {
public:
    explicit FunctionNames(const ImageView& image) : m_image(image) {}

    // The id named by the offset word at `field`; false, with a refusal, when
    // the text is missing, leaves the file or names no function.
    bool Resolve(const ChunkCheck& check, const uint8_t* field, int32_t* id)
    {
        const uint32_t offset = Image_U32(field);
        if (offset == m_lastOffset && m_lastId >= 0) {
            *id = m_lastId;
            return true;
        }
        if (offset == 0) return check.Fail(field, "function name is missing");
        const char* name = Text(offset);
        if (!name) return check.Fail(field, "function name at %u does not end inside the file", offset);
        auto known = m_ids.find(std::string_view(name));
        int32_t found = -1;
        if (known != m_ids.end()) found = known->second;
        else Function_Find(name, &found);
        if (known == m_ids.end()) m_ids.emplace(std::string_view(name), found);
        if (found < 0) {
            // A runtime error of its own, as well as the refusal.
            Error_Raise("Error on load\nUnable to find function %s\n", name);
            return check.Fail(field, "Unable to find function %s", name);
        }
        m_lastOffset = offset;
        m_lastId = *id = found;
        return true;
    }

private:
    // The text at offset (inside the image, not 0), or null when no NUL
    // follows it in the image.
    const char* Text(uint32_t offset)
    {
        if (offset >= m_image.size) return nullptr;
        auto next = m_runs.upper_bound(offset);
        if (next != m_runs.begin()) {
            const auto run = std::prev(next);
            if (offset <= run->second) return Ending(offset, run->second);
        }
        // Scan up to the next known run; reaching it, this run ends where
        // that one does.
        const uint32_t limit = next == m_runs.end() ? m_image.size : next->first;
        const void* nul = std::memchr(m_image.base + offset, 0, limit - offset);
        uint32_t end;
        if (nul) {
            end = m_image.PositionOf(nul);
        } else if (next != m_runs.end()) {
            end = next->second;
            m_runs.erase(next);
        } else {
            end = m_image.size;
        }
        m_runs.emplace(offset, end);
        return Ending(offset, end);
    }
    const char* Ending(uint32_t offset, uint32_t end) const
    {
        return end < m_image.size ? reinterpret_cast<const char*>(m_image.base + offset) : nullptr;
    }

    const ImageView& m_image;
    std::map<uint32_t, uint32_t> m_runs;  // start -> its NUL's position (the image size: none)
    std::unordered_map<std::string_view, int32_t> m_ids;
    uint32_t m_lastOffset = 0;
    int32_t m_lastId = -1;
};

void StoreU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// A variable occurrence keeps its top 5 bits and takes the id's low 27; the
// distance to the next is the low `distanceBits` bits, signed.
int64_t PatchVariableWord(uint8_t* word, int32_t id, int distanceBits)
{
    const uint32_t value = Image_U32(word);
    const uint32_t field = value & ((1u << distanceBits) - 1);
    const int64_t distance = int64_t(int32_t(field << (32 - distanceBits)) >> (32 - distanceBits));
    StoreU32(word, (value & 0xF8000000u) | (uint32_t(id) & 0x07FFFFFFu));
    return distance;
}

}  // namespace

void Code_SetNativeLink(const SCodeLink& link) { Link().handedOver = link; }

void Compiled_HandOver() { Code_SetNativeLink(Compiled_LinkRecord()); }

void Code_InitNativeLink(SCodeLink* record)
{
    *record = Link().handedOver;
    Link().copy = *record;
}

const SCodeLink& Code_Link() { return Link().copy; }

bool Code_CheckIndex(const ChunkCheck& chunk, const uint8_t* field, const char* prefix,
                     const char* owner)
{
    const SCodeLink& link = Code_Link();
    const uint32_t index = Image_U32(field) & 0x7FFFFFFF;
    const uint32_t count = link.compiledScripts ? link.codeEntryCount : 0;
    // An index past the compiled code may name a record with bytecode.
    const CodeBytecode* bytecode = index >= count ? Code_FindBytecode(int32_t(index)) : nullptr;
    if (index >= count && !bytecode)
        return chunk.Fail(field, "code index %u is past the %u entries of the compiled code and has no bytecode",
                          index, count);
    const char* name = bytecode ? bytecode->name : link.compiledScripts[index].name;
    if (!name) name = "";
    if (!prefix) return true;
    const size_t prefixLength = std::strlen(prefix);
    bool matches = std::strncmp(name, prefix, prefixLength) == 0;
    if (matches && owner) {
        const size_t ownerLength = std::strlen(owner);
        matches = std::strncmp(name + prefixLength, owner, ownerLength) == 0 &&
                  name[prefixLength + ownerLength] == '_';
    }
    if (!matches)
        return chunk.Fail(field, "code index %u runs \"%s\", not a %s%s%s entry", index, name,
                          prefix, owner ? owner : "", owner ? "_" : "");
    return true;
}

bool FUNC_Load(uint8_t* data, uint32_t size, uint8_t*)
{
    const ImageView image{g_GameFile.formBase, g_GameFile.formSize};
    const ChunkCheck check{image, GameFile_Tag("FUNC")};
    const bool format15 = g_GameFile.codeFormat15;
    uint32_t count;
    const uint8_t* entries;
    if (format15) {
        if (size < 4) return check.Fail(data, "the function list has no count");
        count = Image_U32(data);
        entries = data + 4;
        if (!check.Entries(entries, size - 4, count, 12, "function entries")) return false;
    } else {
        if (size % 12 != 0) return check.Fail(data, "%u bytes are not whole 12-byte entries", size);
        count = size / 12;
        entries = data;
    }

    FunctionNames names(image);
    OccurrenceChains chains(check);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = entries + 12 * i;
        int32_t id = -1;
        if (!chains.NextEntry() || !names.Resolve(check, entry, &id)) return false;
        // Code format 15 stores the id in the occurrence's own word, the
        // older format in the word after it.
        const bool chained =
            chains.Bind(entry + 4, Image_U32(entry + 4), Image_U32(entry + 8), format15 ? 0 : 4, [id](uint8_t* word) {
                const int64_t distance = Image_I32(word);
                StoreU32(word, uint32_t(id));
                return distance;
            });
        if (!chained) return false;
    }
    if (!format15) return true;

    // The code-locals section: {u32 m, m x {u32 k, u32 name, k x {u32, u32
    // name}}}, checked here and copied into the code-locals table.
    const uint8_t* locals = entries + 12 * uint64_t(count);
    const uint8_t* p = locals;
    const uint8_t* end = data + size;
    if (end - p < 4) return check.Fail(p, "the code-locals section has no count");
    const uint32_t records = Image_U32(p);
    p += 4;
    for (uint32_t r = 0; r < records; ++r) {
        if (end - p < 8) return check.Fail(p, "code-locals record %u runs past the chunk", r);
        const uint32_t localCount = Image_U32(p);
        const char* text;
        if (!check.String(p + 4, "code name", &text)) return false;
        p += 8;
        if (!check.Entries(p, uint64_t(end - p), localCount, 8, "locals")) return false;
        for (uint32_t k = 0; k < localCount; ++k)
            if (!check.String(p + 8 * k + 4, "local name", &text)) return false;
        p += 8 * uint64_t(localCount);
    }
    return Variable_LoadCodeLocals(locals, uint32_t(end - locals)) ||
           check.Fail(locals, "the code-locals section cannot be read");
}

bool VARI_Load(uint8_t* data, uint32_t size, uint8_t*)
{
    LinkState& state = Link();
    state.firstCount = state.secondCount = 0;
    state.headerIds.clear();
    VM_LocalsCount() = 0;
    if (size < 32) {
        Variable_InitTables(0, 0);
        return false;
    }
    const ImageView image{g_GameFile.formBase, g_GameFile.formSize};
    const ChunkCheck check{image, GameFile_Tag("VARI")};
    const bool format15 = g_GameFile.codeFormat15;
    const uint32_t entrySize = format15 ? 20 : 12;
    const uint8_t* entry = data;
    if (format15) {
        // The counts size tables: neither may exceed what the chunk can
        // name (the globals are its leading entries), or a file could make
        // the runner allocate without bound.
        const uint32_t entries = (size - 12 + entrySize - 1) / entrySize;
        const uint32_t first = Image_U32(data), second = Image_U32(data + 4);
        if (first > entries || second > (entries > 2 ? entries : 2))
            return check.Fail(data, "variable counts %u and %u exceed the chunk's %u entries",
                              first, second, entries);
        state.firstCount = int32_t(first);
        state.secondCount = second == 0 ? 2 : int32_t(second);
        // Locals objects get a slot per name the chunk can hold at most.
        const uint32_t locals = Image_U32(data + 8);
        VM_LocalsCount() = int32_t(locals < entries ? locals : entries);
        entry = data + 12;
        Variable_InitTables(state.firstCount, int32_t(entries));
    }
    const uint8_t* end = data + size;
    OccurrenceChains chains(check);
    for (; uint32_t(end - entry) >= entrySize; entry += entrySize) {
        if (!chains.NextEntry()) return false;
        if (format15 && Image_U32(entry) == 0) break;
        const char* name;
        if (!check.RequiredString(entry, "variable name", &name)) return false;
        const int32_t id = format15 ? Variable_Global_Find(name) : Variable_Global_FindOrAdd(name);
        if (id < 0) {
            Error_Raise("Error on load\nUnable to find variable %s\n", name);
            return check.Fail(entry, "Unable to find variable %s", name);
        }
        if (id >= kFirstVariableId) state.headerIds.emplace_back(id, name);
        const uint8_t* counts = entry + entrySize - 8;
        const int bits = format15 ? 28 : 29;
        const bool chained = chains.Bind(counts, Image_U32(counts), Image_U32(counts + 4), 4,
                                         [id, bits](uint8_t* word) { return PatchVariableWord(word, id, bits); });
        if (!chained) return false;
    }
    return true;
}

const std::vector<std::pair<int32_t, const char*>>& Code_HeaderVariableIds() { return Link().headerIds; }

void Code_BindVariablesFirst()
{
    LinkState& state = Link();
    const SCodeLink& link = state.copy;
    if (!Variable_GlobalObject() && link.firstVariableCount >= 1)
        state.firstCount = link.firstVariableCount;
    if (link.secondVariableCount >= 1) state.secondCount = link.secondVariableCount;
    Variable_InitTables(state.firstCount, state.secondCount);
    if (!link.variableRefs) return;
    // Ids the compiled code fixed at an earlier load are taken again first,
    // before the chunks name the members they add (a sequence's event
    // members): a name added meanwhile would take such an id and the
    // compiled code would read that member under its own name.
    for (SNameId** ref = link.variableRefs; *ref; ++ref)
        if ((*ref)->id >= kFirstVariableId) Variable_AddName((*ref)->name, (*ref)->id);
    for (int32_t i = 0; i < state.firstCount && link.variableRefs[i]; ++i) {
        SNameId* ref = link.variableRefs[i];
        ref->id = Variable_Global_Find(ref->name);
        Variable_GlobalList_Add(ref->name);
    }
}

int32_t Code_MemberSlotCount()
{
    const LinkState& state = Link();
    return state.firstCount > state.secondCount ? state.firstCount : state.secondCount;
}

void Code_BindNames()
{
    const SCodeLink& link = Code_Link();
    for (SNameId** ref = link.variableRefs; ref && *ref; ++ref) {
        SNameId* pair = *ref;
        // Below 100000: still unbound, or a builtin variable's index that
        // the name gives again. From 100000: an id the compiled code fixed.
        if (pair->id < kFirstVariableId)
            pair->id = Variable_Global_FindOrAdd(pair->name);
        else
            Variable_AddName(pair->name, pair->id);
    }
    for (SNameId** ref = link.builtinRefs; ref && *ref; ++ref) Function_Find((*ref)->name, &(*ref)->id);
    for (uint32_t i = 0; link.compiledScripts && i < link.codeEntryCount; ++i) {
        const SCompiledScript& entry = link.compiledScripts[i];
        if (!entry.info) continue;
        int id = -1;
        if (Function_Find(entry.name, &id) && id > 0) entry.info->id = id;
    }
}
