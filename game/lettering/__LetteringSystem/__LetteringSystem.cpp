// __LetteringSystem: the library's one state record, made on the first
// call, with its sweeper run by a frame time source.
//
// function __LetteringSystem() {
//     static _system = undefined;
//     if (is_struct(_system)) return _system;
//     __LetteringTrace("Welcome to Lettering! This is version ", "1.0", ", ", "2000-01-01");
//     _system = {};
//     with (_system) {
//         __nullWrapper = new __LetteringClassNullWrapper();
//         __wrappersCache = {};
//         __elementsArray = [];
//         __elementSweepIndex = 0;
//         __cacheFontInfo = {}; __cacheSpaceWidth = {}; __cacheSpaceHeight = {}; __spriteFontData = {};
//         __budget = 200; __budgetUsed = 0; __budgetUsedPrev = 0;
//         __defaultFont = 3;
//         __perCharacterWrap = false;
//         __colourDict = { c_aqua: 16776960, ..., "/colour": -1 };
//         vertex_format_begin(); vertex_format_add_custom(2, 1); vertex_format_add_texcoord();
//         __vertexFormat = vertex_format_end();
//         vertex_format_begin(); vertex_format_add_custom(2, 1); vertex_format_add_color();
//         vertex_format_add_texcoord();
//         __vertexFormatColor = vertex_format_end();
//         time_source_start(time_source_create(0, 1, 1, __LetteringSweep, [], -1));
//     }
//     return _system;
// }
//
// The sweeper (a method run with the state as self once a frame):
//
//     __budgetUsedPrev = __budgetUsed; __budgetUsed = 0;
//     var _index = __elementSweepIndex;
//     repeat (floor(sqrt(array_length(_array)))) {
//         _index = (_index + 1) mod array_length(_array);
//         var _element = _array[_index];
//         if (!weak_ref_alive(_element.__wrapper) && current_time > _element.__lastDraw + 1000) {
//             array_delete(_array, _index, 1);
//             <the element's key leaves the cache>;
//             _element.__Destroy();
//         }
//     }
//     __elementSweepIndex = _index;
//
// The cache of keys is native (Lettering.h): an element's key is text the
// players type, and a struct keyed by it would keep an interned name for
// every text ever drawn.
#include "lettering/__LetteringSystem/Lettering.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <functional>
#include <utility>
#include <vector>
#include <unordered_map>

#include "lettering/Lettering_Handles.h"
#include "script/GC_Barrier.h"
#include "script/RValue_Operators.h"
#include "script/Script_Static.h"

using namespace lettering_handles;

namespace {
constinit CompiledString s_welcome{"Welcome to Lettering! This is version "};
constinit CompiledString s_version{"1.0"};
constinit CompiledString s_comma{", "};
constinit CompiledString s_date{"2000-01-01"};

struct ColourEntry {
    const char* name;
    double value;
};
constexpr ColourEntry kColours[] = {
    {"c_aqua", 16776960},   {"c_black", 0},         {"c_blue", 16711680},  {"c_dkgray", 4210752},
    {"c_dkgrey", 4210752},  {"c_fuchsia", 16711935}, {"c_gray", 8421504},  {"c_green", 32768},
    {"c_grey", 8421504},    {"c_lime", 65280},      {"c_ltgray", 12632256}, {"c_ltgrey", 12632256},
    {"c_maroon", 128},      {"c_navy", 8388608},    {"c_olive", 32896},    {"c_orange", 4235519},
    {"c_purple", 8388736},  {"c_red", 255},         {"c_silver", 12632256}, {"c_teal", 8421376},
    {"c_white", 16777215},  {"c_yellow", 65535},    {"/c", -1},            {"/color", -1},
    {"/colour", -1},
};

// --- The native cache.

struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
struct KeyEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};
std::unordered_map<std::string, LetteringCache::Entry, KeyHash, KeyEqual>& Map()
{
    static auto* map = new std::unordered_map<std::string, LetteringCache::Entry, KeyHash, KeyEqual>();
    return *map;
}
size_t g_cap = 16384;
constexpr size_t kIndexFloor = 1024;
// The draw path's index: a call's own values (the text's bytes, the font,
// the numeric parameters, the kind of element) to the cache key that their
// text form makes, so that a text drawn again finds its element without
// formatting and joining a new key. Several calls may lead to one key (the
// key shows reals to two decimals); an entry whose key left the cache is
// only a miss. Bounded by what the cache holds now, not by its cap: it
// starts again empty past twice the cache's size (or twice kIndexFloor),
// so that a stream of texts that are drawn once and swept (a busy chat)
// leaves no index behind them; a cap-sized bound held tens of thousands of
// dead entries, megabytes that grew for hours.
struct DrawKey {
    std::string_view text;
    std::string_view font;
    double fontNumber;
    double align, scale, maxWidth, maxHeight;
    std::string_view suffix;
};
inline uint64_t Bits(double d)
{
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}
uint64_t HashOf(const DrawKey& k)
{
    uint64_t h = std::hash<std::string_view>{}(k.text);
    auto mix = [&h](uint64_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    // A font by number (the common call) has no name to hash; the suffix
    // is a couple of letters, mixed in byte by byte.
    if (!k.font.empty()) mix(std::hash<std::string_view>{}(k.font));
    mix(Bits(k.fontNumber));
    mix(Bits(k.align));
    mix(Bits(k.scale));
    mix(Bits(k.maxWidth));
    mix(Bits(k.maxHeight));
    for (const char c : k.suffix) mix(uint8_t(c));
    // Never 0: that marks a free slot.
    return h | 1;
}
// An index slot: the numbers of a call's own values beside their hash, the
// cache entry as last found (valid while no key has left the cache since:
// entries stay where they are until erased), and, for the common call (a
// short text, a font by number, a short suffix), the texts themselves, so
// that a lookup reads the slot alone. The texts of other calls, and the
// cache key every call makes, lie apart in the slot's record.
struct IndexSlot {
    static constexpr size_t kInlineText = 40;
    static constexpr size_t kInlineSuffix = 4;
    uint64_t hash = 0;   // 0: free
    double fontNumber = 0, align = 0, scale = 0, maxWidth = 0, maxHeight = 0;
    LetteringCache::Entry* entry = nullptr;
    uint64_t erasures = 0;
    uint32_t record = 0;
    uint8_t textLength = 0, suffixLength = 0;
    bool inlined = false;   // the texts below are the call's
    char suffix[kInlineSuffix] = {};
    char text[kInlineText] = {};

    static bool Inlines(const DrawKey& k)
    {
        return k.text.size() <= kInlineText && k.font.empty() && k.suffix.size() <= kInlineSuffix;
    }
};
struct IndexRecord {
    std::string text, font, suffix, key;
};
// The draw index, flat: open addressing over a power-of-two array, probed
// linearly. Slots are only added (a key made again replaces its slot's
// cache key) and the whole index is emptied at once, its memory given back,
// so no slot is ever taken out of a probe sequence. At most three quarters
// full.
class FlatIndex {
public:
    size_t Size() const { return m_records.size(); }
    // Changes whenever a slot may have moved (the array grew or emptied).
    uint64_t Generation() const { return m_generation; }
    uint32_t PositionOf(const IndexSlot& slot) const { return uint32_t(&slot - m_slots.data()); }
    IndexSlot& At(uint32_t position) { return m_slots[position]; }
    void Clear()
    {
        ++m_generation;
        std::vector<IndexSlot>().swap(m_slots);
        std::vector<IndexRecord>().swap(m_records);
    }
    IndexSlot* Find(const DrawKey& k)
    {
        if (m_slots.empty()) return nullptr;
        const uint64_t h = HashOf(k);
        const size_t mask = m_slots.size() - 1;
        for (size_t i = size_t(h) & mask;; i = (i + 1) & mask) {
            IndexSlot& slot = m_slots[i];
            if (slot.hash == 0) return nullptr;
            if (Holds(slot, h, k)) return &slot;
        }
    }
    // The slot of k, made when new (its key then empty).
    IndexSlot& Insert(const DrawKey& k)
    {
        if (4 * (Size() + 1) > 3 * m_slots.size()) Grow();
        const uint64_t h = HashOf(k);
        const size_t mask = m_slots.size() - 1;
        size_t i = size_t(h) & mask;
        for (; m_slots[i].hash != 0; i = (i + 1) & mask) {
            if (Holds(m_slots[i], h, k)) return m_slots[i];
        }
        IndexSlot& slot = m_slots[i];
        slot = IndexSlot{};
        slot.hash = h;
        slot.fontNumber = k.fontNumber;
        slot.align = k.align;
        slot.scale = k.scale;
        slot.maxWidth = k.maxWidth;
        slot.maxHeight = k.maxHeight;
        slot.record = uint32_t(m_records.size());
        if (IndexSlot::Inlines(k)) {
            slot.inlined = true;
            slot.textLength = uint8_t(k.text.size());
            slot.suffixLength = uint8_t(k.suffix.size());
            std::memcpy(slot.text, k.text.data(), k.text.size());
            std::memcpy(slot.suffix, k.suffix.data(), k.suffix.size());
        }
        m_records.push_back({std::string(k.text), std::string(k.font), std::string(k.suffix), {}});
        return slot;
    }
    std::string& Key(const IndexSlot& slot) { return m_records[slot.record].key; }

private:
    bool Holds(const IndexSlot& slot, uint64_t h, const DrawKey& k) const
    {
        if (slot.hash != h || Bits(slot.fontNumber) != Bits(k.fontNumber) || Bits(slot.align) != Bits(k.align) ||
            Bits(slot.scale) != Bits(k.scale) || Bits(slot.maxWidth) != Bits(k.maxWidth) ||
            Bits(slot.maxHeight) != Bits(k.maxHeight))
            return false;
        if (slot.inlined) {
            return k.font.empty() && std::string_view(slot.suffix, slot.suffixLength) == k.suffix &&
                   std::string_view(slot.text, slot.textLength) == k.text;
        }
        const IndexRecord& r = m_records[slot.record];
        return std::string_view(r.text) == k.text && std::string_view(r.font) == k.font &&
               std::string_view(r.suffix) == k.suffix;
    }
    void Grow()
    {
        ++m_generation;
        std::vector<IndexSlot> old = std::move(m_slots);
        m_slots.assign(std::max<size_t>(64, 2 * old.size()), IndexSlot{});
        const size_t mask = m_slots.size() - 1;
        for (const IndexSlot& slot : old) {
            if (slot.hash == 0) continue;
            size_t i = size_t(slot.hash) & mask;
            while (m_slots[i].hash != 0) i = (i + 1) & mask;
            m_slots[i] = slot;
        }
    }

    std::vector<IndexSlot> m_slots;
    std::vector<IndexRecord> m_records;
    uint64_t m_generation = 0;
};
FlatIndex& DrawIndex()
{
    static auto* index = new FlatIndex();
    return *index;
}
// The recent calls before the draw index: a text value drawn every frame
// keeps its string record, so the record itself (its address), the call's
// numbers and its suffix name the call's index slot without hashing or
// comparing the text. A line counts a reference to its record,
// so no other text's record can take that address while the line holds it
// (records are never written after they are made): the memo keeps at most
// kMemoLines (1,024) records alive, each until another record takes its
// line or the cache is reset. Lines are chosen by the record's address; a
// line made before the index moved its slots (it grew or emptied) is a
// miss. Only calls with a font by number are kept.
struct MemoLine {
    RefString* record = nullptr;   // counted
    const char* suffix = nullptr;
    double fontNumber = 0, align = 0, scale = 0;
    uint64_t generation = 0;
    uint32_t position = 0;
};
constexpr size_t kMemoLines = 1024;
MemoLine* Memo()
{
    static auto* lines = new MemoLine[kMemoLines];
    return lines;
}
MemoLine& MemoLineOf(const RefString* record)
{
    const auto address = uintptr_t(record);
    return Memo()[((address >> 4) ^ (address >> 14)) & (kMemoLines - 1)];
}
void ForgetMemo()
{
    for (size_t i = 0; i < kMemoLines; ++i) {
        MemoLine& line = Memo()[i];
        if (line.record) line.record->Dec();
        line = MemoLine{};
    }
}

// Counts the keys that left the cache (and every reset).
uint64_t g_erasures = 0;
LetteringCache::Entry* g_lastAnswered = nullptr;

// The cache size at which the next eviction walk may run: a walk that
// could not take its eighth (the handles still held) is not repeated
// before an eighth of the cap more texts came, since until the collector
// frees some handle the next walk would find the same.
size_t g_nextWalkAt = 0;

// The plan offered by the element made last (OfferPlan).
VXObjectBase* g_offeredBy = nullptr;
LetteringCache::DrawPlan& Offered()
{
    static auto* plan = new LetteringCache::DrawPlan();
    return *plan;
}

}  // namespace

namespace LetteringCache {
void Reset()
{
    Map().clear();
    g_offeredBy = nullptr;
    Offered() = DrawPlan{};
    DrawIndex().Clear();
    ForgetMemo();
    g_nextWalkAt = 0;
    ++g_erasures;
    g_lastAnswered = nullptr;
}
Entry* Find(std::string_view key)
{
    auto it = Map().find(key);
    return it == Map().end() ? nullptr : &it->second;
}
void OfferPlan(VXObjectBase* element, DrawPlan plan)
{
    g_offeredBy = element;
    Offered() = std::move(plan);
}
void Insert(std::string_view key, VXObjectBase* element, VXObjectBase* wrapper, const ScriptVar& weak)
{
    DrawPlan plan;
    if (g_offeredBy == element && element) plan = std::move(Offered());
    g_offeredBy = nullptr;
    Offered() = DrawPlan{};
    Map().insert_or_assign(std::string(key), Entry{element, wrapper, std::move(plan), weak});
}
void Erase(std::string_view key)
{
    auto it = Map().find(key);
    if (it == Map().end()) return;
    if (g_lastAnswered == &it->second) g_lastAnswered = nullptr;
    Map().erase(it);
    ++g_erasures;
}
size_t Size() { return Map().size(); }
Entry* LastAnswered() { return g_lastAnswered; }
size_t IndexSize() { return DrawIndex().Size(); }
size_t Cap() { return g_cap; }
void SetCap(size_t cap)
{
    g_cap = cap;
    g_nextWalkAt = 0;
}
}  // namespace LetteringCache

ScriptVar Lettering_System(VXObjectBase* self, VXObjectBase* other)
{
    return Compiled_CallScript(dvl_Script___LetteringSystem, self, other);
}

namespace {
// The clock: the game's is a builtin variable, read through its getter; a
// test's or a benchmark's is a global, read where it lies.
const RValue& Now(ScriptVar& hold)
{
    if (const RValue* peeked = Compiled_PeekGlobal(v_current_time)) return *peeked;
    hold = Compiled_GetGlobal(v_current_time);
    return hold.Value();
}
}  // namespace

void Lettering_StampDraw(VXObjectBase* element)
{
    ScriptVar hold;
    const RValue& now = Now(hold);
    // Compiled_SetReal falls back to the general write itself.
    if (now.Kind() == VALUE_REAL) Compiled_SetReal(element, v___lastDraw, now.val);
    else Compiled_SetMember(element, v___lastDraw, ScriptVar(now));
}

void Lettering_StampDraw(const ScriptVar& element)
{
    if (VXObjectBase* object = RValue_AsObject(&element.Value())) return Lettering_StampDraw(object);
    Compiled_SetMember(element, v___lastDraw, Compiled_GetGlobal(v_current_time));
}

std::string Lettering_Text(const ScriptVar& value, VXObjectBase* self, VXObjectBase* other)
{
    if (value.Kind() == VALUE_STRING) return value.Text();
    return Compiled_CallBuiltin(b_string, self, other, value).Text();
}

COMPILED_FUNCTION(dvl_Script___LetteringSystem)
{
    CompiledFrame frame(dvl_Script___LetteringSystem_entry, self, result, argc, args);
    VXObjectBase* statics = frame.Statics();
    frame.Line(2);
    ScriptVar system = Compiled_GetMember(statics, v__system);
    frame.Line(3);
    if (system.Kind() == VALUE_OBJECT) return frame.Return(system);
    frame.Line(4);
    Compiled_CallScript(dvl_Script___LetteringTrace, self, other, s_welcome, s_version, s_comma, s_date);
    frame.Line(5);
    // Reachable from here on, half made: what the steps below call sees it.
    system = Compiled_NewStruct();
    Compiled_SetMember(statics, v__system, system);
    LetteringCache::Reset();
    VXObjectBase* s = RValue_AsObject(&system.Value());
    frame.Line(7);
    Compiled_SetMember(s, v___nullWrapper, Compiled_New(k_LetteringClassNullWrapper));
    Compiled_SetMember(s, v___wrappersCache, Compiled_NewStruct());
    Compiled_SetMember(s, v___elementsArray, ScriptVar::NewArray());
    Compiled_SetMember(s, v___elementSweepIndex, ScriptVar(0.0));
    Compiled_SetMember(s, v___cacheFontInfo, Compiled_NewStruct());
    Compiled_SetMember(s, v___cacheSpaceWidth, Compiled_NewStruct());
    Compiled_SetMember(s, v___cacheSpaceHeight, Compiled_NewStruct());
    Compiled_SetMember(s, v___spriteFontData, Compiled_NewStruct());
    Compiled_SetMember(s, v___budget, ScriptVar(200.0));
    Compiled_SetMember(s, v___budgetUsed, ScriptVar(0.0));
    Compiled_SetMember(s, v___budgetUsedPrev, ScriptVar(0.0));
    Compiled_SetMember(s, v___defaultFont, ScriptVar(3.0));
    Compiled_SetMember(s, v___perCharacterWrap, ScriptVar(false));
    frame.Line(16);
    ScriptVar dict = Compiled_NewStruct();
    Compiled_SetMember(s, v___colourDict, dict);
    for (const ColourEntry& c : kColours) {
        Compiled_CallBuiltin(b_variable_struct_set, self, other, dict, ScriptVar(c.name), ScriptVar(c.value));
    }
    frame.Line(17);
    Compiled_CallBuiltin(b_vertex_format_begin, self, other);
    Compiled_CallBuiltin(b_vertex_format_add_custom, self, other, ScriptVar(2.0), ScriptVar(1.0));
    Compiled_CallBuiltin(b_vertex_format_add_texcoord, self, other);
    frame.Line(18);
    Compiled_SetMember(s, v___vertexFormat, Compiled_CallBuiltin(b_vertex_format_end, self, other));
    frame.Line(19);
    Compiled_CallBuiltin(b_vertex_format_begin, self, other);
    Compiled_CallBuiltin(b_vertex_format_add_custom, self, other, ScriptVar(2.0), ScriptVar(1.0));
    Compiled_CallBuiltin(b_vertex_format_add_color, self, other);
    Compiled_CallBuiltin(b_vertex_format_add_texcoord, self, other);
    frame.Line(21);
    Compiled_SetMember(s, v___vertexFormatColor, Compiled_CallBuiltin(b_vertex_format_end, self, other));
    frame.Line(22);
    const ScriptVar sweep = Compiled_MethodValue(dvl_Script___LetteringSweep, s);
    const ScriptVar source = Compiled_CallBuiltin(b_time_source_create, self, other, ScriptVar(0.0), ScriptVar(1.0),
                                                  ScriptVar(1.0), sweep, ScriptVar::NewArray(), ScriptVar(-1.0));
    Compiled_CallBuiltin(b_time_source_start, self, other, source);
    frame.Line(24);
    return frame.Return(system);
}

COMPILED_FUNCTION(dvl_Script___LetteringSweep)
{
    CompiledFrame frame(dvl_Script___LetteringSweep_entry, self, result, argc, args);
    const ScriptVar system = Lettering_System(self, other);
    VXObjectBase* s = RValue_AsObject(&system.Value());
    frame.Line(1);
    Compiled_SetMember(s, v___budgetUsedPrev, Compiled_GetMember(s, v___budgetUsed));
    Compiled_SetMember(s, v___budgetUsed, ScriptVar(0.0));
    frame.Line(2);
    const ScriptVar array = Compiled_GetMember(s, v___elementsArray);
    double index = Compiled_GetMember(s, v___elementSweepIndex).Real();
    const int32_t count = int32_t(std::sqrt(double(array.Length())));
    const double now = Compiled_GetGlobal(v_current_time).Real();
    for (int32_t i = 0; i < count; ++i) {
        frame.Line(4);
        const int32_t n = array.Length();
        if (n <= 0) break;
        index = std::fmod(index + 1, double(n));
        if (index < 0 || !std::isfinite(index)) index = 0;
        const ScriptVar element = array[int32_t(index)];
        frame.Line(6);
        if (Compiled_CallBuiltin(b_weak_ref_alive, self, other, Compiled_GetMember(element, v___wrapper)).Bool()) {
            continue;
        }
        if (!(now > Compiled_GetMember(element, v___lastDraw).Real() + 1000)) continue;
        frame.Line(7);
        Compiled_CallBuiltin(b_array_delete, self, other, array, ScriptVar(index), ScriptVar(1.0));
        frame.Line(8);
        LetteringCache::Erase(Compiled_GetMember(element, v___key).Text());
        frame.Line(9);
        Lettering_CallOn(element, v___Destroy, other);
    }
    frame.Line(12);
    Compiled_SetMember(s, v___elementSweepIndex, ScriptVar(index));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_GlobalScript___LetteringSystem)
{
    CompiledFrame frame(dvl_GlobalScript___LetteringSystem_entry, self, result, argc, args);
    frame.Line(1);
    Compiled_BindFunction(self, v___LetteringSystem, dvl_Script___LetteringSystem);
    return frame.Return();
}

// --- The entry points' cache protocol.
//
//     if (_string == "") return _nullWrapper;
//     if (_font == undefined) _font = _system.__defaultFont;
//     var _key = string_concat(_string, ":", _hAlign + 3*_vAlign, ":", _font, ":", _fontScale, <suffix>);
//     <a live handle under the key: return it; an element whose handle is
//      gone: wrap it anew; else make the element, evicting past the cap>

namespace {
constinit CompiledString s_colon{":"};
constinit CompiledString s_empty{""};

bool SystemUndefined(const RValue& v) { return v.Kind() == VALUE_UNDEFINED || v.Kind() == VALUE_UNSET; }

// A new handle around the element, which holds it weakly (`weak`).
ScriptVar Wrap(const ScriptVar& element, VXObjectBase* self, VXObjectBase* other, ScriptVar& weak)
{
    const ScriptVar wrapper = Compiled_New(k_LetteringClassWrapper, element);
    weak = Compiled_CallBuiltin(b_weak_ref_create, self, other, wrapper);
    Compiled_SetMember(element, v___wrapper, weak);
    return wrapper;
}

// Past the cap: the least recently drawn elements whose handles are gone
// leave the cache, an eighth of the cap at a time (at least one), so that
// a stream of new texts (a busy chat) pays for one walk over the elements
// every eighth of the cap instead of one on every miss. Held handles never
// lose their element.
void EvictOldest(const ScriptVar& system, VXObjectBase* self, VXObjectBase* other)
{
    if (LetteringCache::Size() < g_nextWalkAt) return;
    const size_t batch = std::max<size_t>(1, LetteringCache::Cap() / 8);
    // Fewer than the batch leave: the walk waits for a batch of new texts.
    g_nextWalkAt = LetteringCache::Size() + batch;
    const ScriptVar array = Compiled_GetMember(system, v___elementsArray);
    const int32_t n = array.Length();
    std::vector<std::pair<double, int32_t>> unheld;
    for (int32_t i = 0; i < n; ++i) {
        const ScriptVar element = array[i];
        if (Compiled_CallBuiltin(b_weak_ref_alive, self, other, Compiled_GetMember(element, v___wrapper)).Bool()) {
            continue;
        }
        unheld.emplace_back(Compiled_GetMember(element, v___lastDraw).Real(), i);
    }
    if (unheld.empty()) return;
    const size_t count = std::min(unheld.size(), batch);
    if (count == batch) g_nextWalkAt = 0;
    // The oldest draws first; the earlier element first among equal ones.
    std::partial_sort(unheld.begin(), unheld.begin() + std::ptrdiff_t(count), unheld.end());
    std::vector<int32_t> leaving(count);
    for (size_t k = 0; k < count; ++k) leaving[k] = unheld[k].second;
    // From the back, so that the indices still to go stay where they are,
    // and a run of neighbours in one deletion: each deletion moves the whole
    // tail of the array, and an eighth of a full cache one at a time made a
    // frame of a busy chat take a tenth of a second.
    std::sort(leaving.begin(), leaving.end(), std::greater<>());
    std::vector<ScriptVar> run;
    for (size_t k = 0; k < leaving.size();) {
        size_t end = k + 1;
        while (end < leaving.size() && leaving[end] == leaving[end - 1] - 1) ++end;
        const int32_t first = leaving[end - 1];
        run.clear();
        for (size_t j = k; j < end; ++j) run.push_back(array[leaving[j]]);
        Compiled_CallBuiltin(b_array_delete, self, other, array, ScriptVar(double(first)), ScriptVar(double(end - k)));
        for (const ScriptVar& element : run) {
            LetteringCache::Erase(Compiled_GetMember(element, v___key).Text());
            Lettering_CallOn(element, v___Destroy, other);
        }
        k = end;
    }
}
}  // namespace

namespace {
// The handle of the cached element under the key, or undefined when the key
// is not cached. A cached element whose handle was freed gets a new handle
// on the same layout.
ScriptVar CachedWrapper(LetteringCache::Entry* entry, VXObjectBase* self, VXObjectBase* other)
{
    if (!entry) return ScriptVar();
    g_lastAnswered = entry;
    if (Compiled_WeakRefAlive(entry->weak)) return Compiled_ObjectValue(entry->wrapper);
    const ScriptVar element = Compiled_ObjectValue(entry->element);
    const ScriptVar wrapper = Wrap(element, self, other, entry->weak);
    entry->wrapper = RValue_AsObject(&wrapper.Value());
    return wrapper;
}
}  // namespace

namespace {
// The argument as a number for the draw index: undefined as `fallback`, a
// real as itself; false for anything else.
bool IndexNumber(const RValue& v, double fallback, double* out)
{
    if (SystemUndefined(v)) {
        *out = fallback;
        return true;
    }
    if (v.Kind() != VALUE_REAL) return false;
    *out = v.val;
    return true;
}

// The cache entry of an index slot (none for none), found again by its key
// when a key left the cache since it was last found.
LetteringCache::Entry* Found(IndexSlot* slot)
{
    if (!slot) return nullptr;
    if (slot->erasures != g_erasures || !slot->entry) {
        slot->entry = LetteringCache::Find(DrawIndex().Key(*slot));
        slot->erasures = g_erasures;
    }
    return slot->entry;
}

// The cache entry the draw index holds for the call's own values, read
// from the arguments in place (a text that is no empty string, reals, a
// font given by name or number); null when the call is of another form or
// the index does not know it.
LetteringCache::Entry* IndexedEntry(const char* suffix, const RValue& text, const RValue& hAlignArg,
                                    const RValue& vAlignArg, const RValue& font, const RValue& scaleArg)
{
    if (text.Kind() != VALUE_STRING || !text.str || text.str->Length() == 0) return nullptr;
    const char* bytes = RValue_StringText(&text);
    if (!bytes || !bytes[0]) return nullptr;
    const bool fontIsText = font.Kind() == VALUE_STRING;
    if (!fontIsText && font.Kind() != VALUE_REAL) return nullptr;
    double hAlign, vAlign, scale;
    if (!IndexNumber(hAlignArg, 0.0, &hAlign) || !IndexNumber(vAlignArg, 0.0, &vAlign) ||
        !IndexNumber(scaleArg, 1.0, &scale))
        return nullptr;
    const double align = hAlign + 3.0 * vAlign;
    FlatIndex& index = DrawIndex();
    RefString* record = text.str;
    MemoLine* line = nullptr;
    if (!fontIsText) {
        line = &MemoLineOf(record);
        if (line->record == record && line->suffix == suffix &&
            line->generation == index.Generation() && Bits(line->fontNumber) == Bits(font.val) &&
            Bits(line->align) == Bits(align) && Bits(line->scale) == Bits(scale))
            return Found(&index.At(line->position));
    }
    const char* fontText = fontIsText ? RValue_StringText(&font) : nullptr;
    // By its length: a text holding a zero byte misses here and is found
    // by the general path, which keys it as it reads it.
    const DrawKey key{std::string_view(bytes, RValue_StringLength(&text)),
                      fontIsText ? std::string_view(fontText ? fontText : "") : std::string_view(),
                      fontIsText ? 0.0 : font.val,
                      align,
                      scale,
                      0.0,
                      0.0,
                      suffix};
    IndexSlot* slot = index.Find(key);
    if (slot && line) {
        record->Inc();
        if (line->record) line->record->Dec();
        *line = MemoLine{record, suffix, font.val, align, scale, index.Generation(),
                         index.PositionOf(*slot)};
    }
    return Found(slot);
}
}  // namespace

LetteringCache::Entry* Lettering_LiveEntry(const char* suffix, const RValue& text, const RValue& hAlign,
                                           const RValue& vAlign, const RValue& font, const RValue& scale)
{
    // The state the cache belongs to is there (a new one empties it).
    const int32_t code = dvl_Script___LetteringSystem_entry.CodeIndex();
    VXObjectBase* statics = code < 0 ? nullptr : Script_GetCodeStatic(code);
    const RValue* system = Compiled_PeekMember(statics, v__system);
    if (!system || system->Kind() != VALUE_OBJECT) return nullptr;
    LetteringCache::Entry* entry = IndexedEntry(suffix, text, hAlign, vAlign, font, scale);
    if (!entry || !Compiled_WeakRefAlive(entry->weak)) return nullptr;
    g_lastAnswered = entry;
    return entry;
}

namespace {
// The runtime's order against 0, without the error an ordered comparison
// raises for operands it cannot order: those are not below.
bool BelowZero(const ScriptVar& size)
{
    RValue zero = RValue_Undefined();
    zero.InitReal(0.0);
    const int32_t order = RValue_CompareWithEpsilon(&size.Value(), &zero, false);
    return order < 0 && order != -2;
}
}  // namespace

ScriptVar Lettering_Entry(const CompiledClass& cls, const char* suffix, const CompiledFrame& frame,
                          VXObjectBase* self, VXObjectBase* other, bool box)
{
    g_lastAnswered = nullptr;
    // Made (and the cache emptied) when the runtime has none yet.
    const ScriptVar system = Lettering_System(self, other);
    // The common call of a text drawn before, found by its arguments as
    // they stand.
    if (!box) {
        if (LetteringCache::Entry* entry =
                IndexedEntry(suffix, frame.Arg(0), frame.Arg(1), frame.Arg(2), frame.Arg(3), frame.Arg(4))) {
            ScriptVar found = CachedWrapper(entry, self, other);
            if (found.Kind() != VALUE_UNDEFINED) return found;
        }
    }
    const ScriptVar text(frame.Arg(0));
    const ScriptVar hAlign = SystemUndefined(frame.Arg(1)) ? ScriptVar(0.0) : ScriptVar(frame.Arg(1));
    const ScriptVar vAlign = SystemUndefined(frame.Arg(2)) ? ScriptVar(0.0) : ScriptVar(frame.Arg(2));
    const ScriptVar scale = SystemUndefined(frame.Arg(4)) ? ScriptVar(1.0) : ScriptVar(frame.Arg(4));
    const ScriptVar maxWidth = SystemUndefined(frame.Arg(5)) ? ScriptVar(INFINITY) : ScriptVar(frame.Arg(5));
    const ScriptVar maxHeight = SystemUndefined(frame.Arg(6)) ? ScriptVar(INFINITY) : ScriptVar(frame.Arg(6));
    // A string whose first byte is no terminator differs from "" without
    // asking the runtime's equality.
    const bool someText = text.Kind() == VALUE_STRING && text.Value().str && text.Value().str->Length() > 0 &&
                          text.Text()[0] != '\0';
    if (!someText && text == ScriptVar(s_empty)) return Compiled_GetMember(system, v___nullWrapper);
    // Ordered as the runtime orders (an undefined size took its default);
    // a size that cannot be ordered against 0 (a text that reads as no
    // number, an array) is not below it and goes on to the key and the
    // layout.
    if (box && (BelowZero(maxWidth) || BelowZero(maxHeight))) {
        return Compiled_GetMember(system, v___nullWrapper);
    }
    const ScriptVar font = SystemUndefined(frame.Arg(3)) ? Compiled_GetMember(system, v___defaultFont) : ScriptVar(frame.Arg(3));
    // The common call (a text, reals, a font by name or number) looks its
    // key up by its own values first.
    const bool plain = text.Kind() == VALUE_STRING && hAlign.Kind() == VALUE_REAL && vAlign.Kind() == VALUE_REAL &&
                       scale.Kind() == VALUE_REAL && maxWidth.Kind() == VALUE_REAL &&
                       maxHeight.Kind() == VALUE_REAL && (font.Kind() == VALUE_STRING || font.Kind() == VALUE_REAL);
    DrawKey drawKey{};
    if (plain) {
        const bool fontIsText = font.Kind() == VALUE_STRING;
        drawKey = DrawKey{text.Text(),
                          fontIsText ? font.Text() : std::string_view(),
                          fontIsText ? 0.0 : font.Real(),
                          hAlign.Real() + 3.0 * vAlign.Real(),
                          scale.Real(),
                          box ? maxWidth.Real() : 0.0,
                          box ? maxHeight.Real() : 0.0,
                          suffix};
        if (IndexSlot* known = DrawIndex().Find(drawKey)) {
            ScriptVar found = CachedWrapper(Found(known), self, other);
            if (found.Kind() != VALUE_UNDEFINED) return found;
        }
    }
    const ScriptVar align = hAlign + ScriptVar(3.0) * vAlign;
    const ScriptVar key =
        box ? Compiled_CallBuiltin(b_string_concat, self, other, text, s_colon, align, s_colon, font, s_colon, scale,
                                   s_colon, maxWidth, s_colon, maxHeight, ScriptVar(suffix))
            : Compiled_CallBuiltin(b_string_concat, self, other, text, s_colon, align, s_colon, font, s_colon, scale,
                                   ScriptVar(suffix));
    const std::string_view keyText = key.Text();
    if (plain) {
        if (DrawIndex().Size() >= 2 * std::max(LetteringCache::Size(), kIndexFloor)) DrawIndex().Clear();
        IndexSlot& slot = DrawIndex().Insert(drawKey);
        DrawIndex().Key(slot).assign(keyText);
        slot.entry = LetteringCache::Find(keyText);
        slot.erasures = g_erasures;
    }
    if (ScriptVar found = CachedWrapper(LetteringCache::Find(keyText), self, other); found.Kind() != VALUE_UNDEFINED)
        return found;
    if (LetteringCache::Size() >= LetteringCache::Cap()) EvictOldest(system, self, other);
    const ScriptVar array = Compiled_GetMember(system, v___elementsArray);
    const ScriptVar element = box ? Compiled_New(cls, key, text, hAlign, vAlign, font, scale, maxWidth, maxHeight)
                                  : Compiled_New(cls, key, text, hAlign, vAlign, font, scale);
    GCRootScope hold(RValue_AsObject(&element.Value()));
    ScriptVar weak;
    const ScriptVar wrapper = Wrap(element, self, other, weak);
    LetteringCache::Insert(keyText, RValue_AsObject(&element.Value()), RValue_AsObject(&wrapper.Value()), weak);
    Compiled_CallBuiltin(b_array_push, self, other, array, element);
    g_lastAnswered = LetteringCache::Find(keyText);
    return wrapper;
}

LetteringFilterRestore::~LetteringFilterRestore()
{
    try {
        Compiled_CallBuiltin(b_gpu_set_tex_filter, m_self, m_other, m_filter);
    } catch (...) {
    }
}
