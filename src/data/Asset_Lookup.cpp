// Asset lookup by name and by (index, kind) (see Asset_Lookup.h).
#include "data/Asset_Lookup.h"

#include <string>
#include <unordered_map>

#include "data/Game_File.h"
#include "data/Script_Table.h"
#include "script/Builtin_Args.h"
#include "script/RValue.h"

namespace {

// Slot 4 holds the background table's lookups for kinds 4 and 9 alike.
AssetTableLookup* Lookups()
{
    static AssetTableLookup lookups[kAssetKindCount];
    return lookups;
}

AssetKind TableOf(int32_t kind) { return kind == kAssetTileset ? kAssetBackground : AssetKind(kind); }

// The kind a background-table entry reports.
AssetKind BackgroundKind() { return Data_IsVersion2() ? kAssetTileset : kAssetBackground; }

int32_t FindInTable(int32_t kind, const char* name)
{
    if (kind == kAssetScript) return Script_FindIndexByName(name);
    const AssetTableLookup& lookup = Lookups()[TableOf(kind)];
    return lookup.findByName ? lookup.findByName(name) : -1;
}

// The first asset of that name in the fixed kind order, asked of the tables.
int32_t FindInTables(const char* name, int32_t* kind)
{
    const int32_t order[] = {
        kAssetObject,   kAssetSprite,   kAssetSound,    BackgroundKind(), kAssetPath,
        kAssetFont,     kAssetTimeline, kAssetScript,   kAssetRoom,       kAssetShader,
        kAssetSequence, kAssetAnimCurve, kAssetParticleSystem,
    };
    for (int32_t k : order) {
        const int32_t index = FindInTable(k, name);
        if (index >= 0) {
            *kind = k;
            return index;
        }
    }
    *kind = kAssetNone;
    return -1;
}

// The tables' answers by name, misses among them (kind kAssetNone). Names
// come from game code and peers: past a bound the answers start again.
struct Answer {
    int32_t index;
    int32_t kind;
};
struct Answers {
    static constexpr size_t kMost = 4096;
    std::unordered_map<std::string, Answer> byName;
    // What the background table's entries reported when these were found.
    bool version2 = false;
    std::string key;
};

Answers& TheAnswers()
{
    static Answers& answers = *new Answers;
    return answers;
}

void ForgetAnswers()
{
    Answers& a = TheAnswers();
    if (!a.byName.empty()) a.byName.clear();
}

}  // namespace

void Asset_SetTableLookup(AssetKind kind, AssetTableLookup lookup)
{
    if (kind < 0 || kind >= kAssetKindCount || kind == kAssetScript) return;
    Lookups()[TableOf(kind)] = lookup;
    ForgetAnswers();
}

void Asset_ClearTableLookups()
{
    for (int32_t k = 0; k < kAssetKindCount; ++k) Lookups()[k] = AssetTableLookup{};
    ForgetAnswers();
}

void Asset_NamesChanged() { ForgetAnswers(); }

int32_t Asset_FindByName(const char* name, int32_t* kind)
{
    if (!name) return -1;
    Answers& a = TheAnswers();
    const bool version2 = Data_IsVersion2();
    if (a.version2 != version2) {
        ForgetAnswers();
        a.version2 = version2;
    }
    a.key.assign(name);
    auto it = a.byName.find(a.key);
    if (it == a.byName.end()) {
        if (a.byName.size() >= Answers::kMost) a.byName.clear();
        Answer answer;
        answer.index = FindInTables(name, &answer.kind);
        it = a.byName.emplace(a.key, answer).first;
    }
    if (it->second.index < 0) return -1;
    *kind = it->second.kind;
    return it->second.index;
}

const char* Asset_GetName(int32_t index, int32_t kind)
{
    if (kind < 0 || kind >= kAssetKindCount || index < 0) return nullptr;
    if (kind == kAssetScript) return Script_Exists(index) ? Script_Name(index) : nullptr;
    const AssetTableLookup& lookup = Lookups()[TableOf(kind)];
    return lookup.nameOf ? lookup.nameOf(index) : nullptr;
}

void F_AssetGetIndex(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    int32_t kind = kAssetNone;
    result.InitReal(Asset_FindByName(VXGS(args, 0), &kind));
}

void F_AssetGetType(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    int32_t kind = kAssetNone;
    Asset_FindByName(VXGS(args, 0), &kind);
    result.InitReal(kind);
}
