// The particle-system assets of the game file: the "PSEM" chunk's emitter
// definitions, each one particle type and one emitter template, and the
// "PSYS" chunk's systems, each a named list of templates with a draw order.
//
// Both chunks: {a word not used, u32 count, count u32 file offsets of
// records}. A PSEM record is 192 bytes (see PSEM_Load); a PSYS record is
// {name offset, x origin, y origin, draw order, emitter count m, m template
// numbers}. Nothing of either is trusted: every offset, text and count is
// checked before it is read, and a fault refuses the file. A template
// number outside the PSEM chunk is kept: a system made from the asset gets
// no emitter for it.
#include <memory>
#include <string>
#include <vector>

#include "data/Asset_Lookup.h"
#include "data/GameFile_Check.h"
#include "data/Game_File.h"
#include "particle/Particle_System.h"
#include "particle/Particle_Type.h"

namespace {

// The last field read from a record is the word at offset 188, which ends at 192. PSEM_Load checks
// this many bytes, so FillType and FillTemplate read without further tests.
constexpr uint64_t kEmitterRecord = 192;
// Five words come before the emitter numbers: name offset, two origins, draw order and, at offset
// 16, the emitter count.
constexpr uint64_t kSystemHead = 20;

// Held through a unique_ptr because emitter.name points into the string beside it. Growing the
// vector then moves pointers, not strings, whose characters may sit inside the string object.
struct Template {
    CParticleEmitter emitter;
    std::string name;
};

// The position in each vector is the number by which the rest of the program asks for an entry, so
// entries must not be reordered or removed singly.
struct Assets {
    std::vector<std::unique_ptr<Template>> templates;
    std::vector<std::unique_ptr<CParticleSystemAsset>> systems;
};

Assets& A()
{
    static Assets a;
    return a;
}

bool Flag(const uint8_t* p) { return Image_U32(p) != 0; }

// Maps 0 to 0.0 and 255 to 1.0; the word 0x80FFFFFF gives 128 / 255, about 0.502.
float TopByte(uint32_t word) { return float(word >> 24) / 255.0f; }

void FillType(CParticleType& t, const uint8_t* r)
{
    t.sprite = Image_I32(r + 44);
    t.shape = Image_I32(r + 48);
    t.frame = Particle_Truncate(Image_F32(r + 52));
    t.animate = Flag(r + 56);
    t.stretch = Flag(r + 60);
    t.random = Flag(r + 64);
    // The record holds three colours and three alphas and no mode word, so the three-colour mode
    // is set for each loaded type.
    t.colour_mode = kParticleColourThree;
    // The whole word is kept, and its top byte is read again below as the alpha of that colour.
    for (int i = 0; i < 3; ++i) t.colour[i] = Image_I32(r + 68 + 4 * i);
    t.alpha1 = TopByte(Image_U32(r + 68));
    t.alpha2 = TopByte(Image_U32(r + 72));
    t.alpha3 = TopByte(Image_U32(r + 76));
    t.additive = Flag(r + 80);
    t.life_min = Particle_Truncate(Image_F32(r + 84));
    t.life_max = Particle_Truncate(Image_F32(r + 88));
    t.xscale = Image_F32(r + 92);
    t.yscale = Image_F32(r + 96);
    // The order here is the record's order: eighteen floats from offset 100 to 168. grav_amount is
    // entry 8, so it is read at 100 + 32 = 132; swapping two entries would swap their values.
    float* floats[] = {&t.size_min,  &t.size_max,   &t.size_incr, &t.size_wiggle, &t.speed_min, &t.speed_max,
                       &t.speed_incr, &t.speed_wiggle, &t.grav_amount, &t.grav_dir,  &t.dir_min,   &t.dir_max,
                       &t.dir_incr,  &t.dir_wiggle,  &t.ang_min,   &t.ang_max,     &t.ang_incr,  &t.ang_wiggle};
    for (size_t i = 0; i < std::size(floats); ++i) *floats[i] = Image_F32(r + 100 + 4 * i);
    t.ang_relative = Flag(r + 172);
    t.death_type = Image_I32(r + 176);
    t.death_number = Image_I32(r + 180);
    t.step_type = Image_I32(r + 184);
    t.step_number = Image_I32(r + 188);
}

void FillTemplate(CParticleEmitter& e, const uint8_t* r, int32_t type)
{
    e.enabled = Flag(r + 4);
    e.mode = Image_I32(r + 8);
    e.number = Image_I32(r + 12);
    e.distribution = Image_I32(r + 16);
    e.shape = Image_I32(r + 20);
    // The record gives a centre and a size, the emitter keeps bounds: centre 100 and width 40
    // become 80 and 120.
    const float cx = Image_F32(r + 24), cy = Image_F32(r + 28), w = Image_F32(r + 32), h = Image_F32(r + 36);
    e.xmin = cx - w * 0.5f;
    e.xmax = cx + w * 0.5f;
    e.ymin = cy - h * 0.5f;
    e.ymax = cy + h * 0.5f;
    // This is the index PSEM_Load got from ParticleType_Create, not a value from the record.
    e.parttype = type;
}

ImageView LoadedImage() { return ImageView{g_GameFile.formBase, g_GameFile.formSize}; }

// Skips the chunk's first word and checks the count and the offsets after it. On success offset i
// lies at data + 8 + 4 * i, which both loaders rely on.
bool RecordList(const ChunkCheck& check, uint8_t* data, uint32_t size, const char* what, uint32_t* count)
{
    // Must come first: size is unsigned, so size - 4 would wrap to a huge length for a shorter
    // chunk.
    if (size < 4) return check.Fail(data, "the chunk has no record list");
    return check.OffsetList(data + 4, size - 4, what, count);
}

// Compares exactly, case included, and the lowest index wins among equal names. An asset without a
// name is passed over, even when the text asked for is empty.
int32_t FindByName(const char* name)
{
    const auto& systems = A().systems;
    for (size_t i = 0; i < systems.size(); ++i)
        if (systems[i] && systems[i]->hasName && systems[i]->name == name) return int32_t(i);
    return -1;
}

const char* NameOf(int32_t index)
{
    const CParticleSystemAsset* a = ParticleAsset_Get(index);
    return a && a->hasName ? a->name.c_str() : nullptr;
}

}  // namespace

// Works in two passes, so a refused chunk leaves both the type table and the current templates as
// they were.
bool PSEM_Load(uint8_t* data, uint32_t size, uint8_t*)
{
    const ChunkCheck check{LoadedImage(), GameFile_Tag("PSEM")};
    uint32_t count = 0;
    if (!RecordList(check, data, size, "emitter record", &count)) return false;
    // Every record and text is checked before any type is made.
    std::vector<const uint8_t*> records(count);
    std::vector<const char*> names(count);
    for (uint32_t i = 0; i < count; ++i) {
        records[i] = check.Record(data + 8 + 4 * i, kEmitterRecord, "emitter record");
        if (!records[i] || !check.String(records[i], "emitter name", &names[i])) return false;
    }
    std::vector<std::unique_ptr<Template>> templates(count);
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t type = ParticleType_Create();
        FillType(*ParticleType_Get(type), records[i]);
        templates[i] = std::make_unique<Template>();
        if (names[i]) templates[i]->name = names[i];
        // Points at the template's own copy, so it has to be taken after the assignment above,
        // which may move the characters.
        templates[i]->emitter.name = names[i] ? templates[i]->name.c_str() : nullptr;
        FillTemplate(templates[i]->emitter, records[i], type);
    }
    A().templates = std::move(templates);
    return true;
}

// Builds the new list aside and swaps it in at the end, so a fault in a late record leaves the old
// systems in place. Template numbers are stored without being looked up, so PSEM need not be
// loaded first.
bool PSYS_Load(uint8_t* data, uint32_t size, uint8_t*)
{
    const ChunkCheck check{LoadedImage(), GameFile_Tag("PSYS")};
    uint32_t count = 0;
    if (!RecordList(check, data, size, "particle system record", &count)) return false;
    std::vector<std::unique_ptr<CParticleSystemAsset>> systems;
    systems.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = check.Record(data + 8 + 4 * i, kSystemHead, "particle system record");
        const char* name = nullptr;
        if (!r || !check.String(r, "particle system name", &name)) return false;
        const int32_t emitters = Image_I32(r + 16);
        // The sign is tested before the cast to uint64_t, where -1 would turn into an enormous
        // count.
        if (emitters < 0) return check.Fail(r + 16, "the particle system lists %d emitters", emitters);
        // The numbers must fit in what remains after the head; this precedes the reserve below, so
        // a wrong count cannot ask for memory the file could not fill.
        if (!check.Entries(r + kSystemHead, check.Remaining(r + kSystemHead), uint64_t(emitters), 4,
                           "emitter numbers"))
            return false;
        auto asset = std::make_unique<CParticleSystemAsset>();
        asset->index = int32_t(i);
        if (name) asset->name = name, asset->hasName = true;
        asset->xorigin = Image_I32(r + 4);
        asset->yorigin = Image_I32(r + 8);
        asset->draw_order = Image_I32(r + 12);
        asset->emitters.reserve(size_t(emitters));
        for (int32_t k = 0; k < emitters; ++k) asset->emitters.push_back(Image_I32(r + kSystemHead + 4 * uint64_t(k)));
        systems.push_back(std::move(asset));
    }
    A().systems = std::move(systems);
    // Comes after the swap, so a lookup made from here on through FindByName sees the new names.
    Asset_NamesChanged();
    return true;
}

void Particle_RegisterLoaders()
{
    GameFile_SetChunkReader(GameFile_Tag("PSEM"), PSEM_Load);
    GameFile_SetChunkReader(GameFile_Tag("PSYS"), PSYS_Load);
    AssetTableLookup lookup;
    lookup.findByName = FindByName;
    lookup.nameOf = NameOf;
    Asset_SetTableLookup(kAssetParticleSystem, lookup);
}

// Gives null for a negative or too large index. The asset stays the table's; the pointer survives
// ParticleAsset_Add but not a reload or ParticleAsset_FreeAll.
const CParticleSystemAsset* ParticleAsset_Get(int32_t index)
{
    const auto& systems = A().systems;
    return index >= 0 && size_t(index) < systems.size() ? systems[size_t(index)].get() : nullptr;
}

int32_t ParticleAsset_Count() { return int32_t(A().systems.size()); }

const CParticleEmitter* ParticleTemplate_Get(int32_t number)
{
    const auto& templates = A().templates;
    return number >= 0 && size_t(number) < templates.size() ? &templates[size_t(number)]->emitter : nullptr;
}

int32_t ParticleTemplate_Count() { return int32_t(A().templates.size()); }

// Whatever index the caller's copy carries is replaced by its place in the table, which is also
// the answer.
int32_t ParticleAsset_Add(CParticleSystemAsset asset)
{
    auto& systems = A().systems;
    asset.index = int32_t(systems.size());
    systems.push_back(std::make_unique<CParticleSystemAsset>(std::move(asset)));
    Asset_NamesChanged();
    return int32_t(systems.size()) - 1;
}

int32_t ParticleTemplate_Add(const CParticleEmitter& emitter, const char* name)
{
    auto t = std::make_unique<Template>();
    t->emitter = emitter;
    // The copy is a template, so live particles that came along with the source emitter are
    // dropped, and the count with them.
    t->emitter.particles.clear();
    t->emitter.particle_count = 0;
    if (name) t->name = name;
    // Replaces the pointer copied from the source emitter, whose text may not live as long as this
    // template.
    t->emitter.name = name ? t->name.c_str() : nullptr;
    A().templates.push_back(std::move(t));
    return int32_t(A().templates.size()) - 1;
}

// Ends the life of all pointers given out by ParticleAsset_Get, ParticleTemplate_Get and NameOf.
void ParticleAsset_FreeAll()
{
    A().templates.clear();
    A().systems.clear();
    Asset_NamesChanged();
}
