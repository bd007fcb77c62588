// Particle-system assets: the manifest's "particleSystems" and the "PSEM"
// and "PSYS" chunks.
//
// Both chunks: {a word the reader skips (0), u32 count, count record
// offsets}. A PSEM record (192 bytes) is one emitter with its particle
// type; a PSYS record is {name, x origin, y origin, draw order, emitter
// count, the PSEM record numbers}. Every emitter of every system is its own
// PSEM record, numbered in the order of the systems and their lists.
//
// Manifest: { "name", "origin": [x, y], "drawOrder": 0 (oldest first),
//   "emitters": [ { "name", "enabled", "mode": 0 stream / 1 burst, "number",
//     "distribution": 0 linear / 1 gaussian / 2 inverse gaussian,
//     "shape": 0 rectangle / 1 ellipse / 2 diamond / 3 line,
//     "region": [centre x, centre y, width, height],
//     "type": { "sprite", "shape": 0..13, "frame", "animate", "stretch",
//       "random", "colours": ["#RRGGBB" x3: start, middle, end],
//       "alphas": [3 numbers 0..1], "additive", "life": [min, max],
//       "scale": [x, y], "size" / "speed" / "direction" / "orientation":
//       [min, max, increment, wiggle], "gravity": [amount, direction],
//       "relative", "death": [type, number], "step": [type, number] } } ] }
#include <cmath>
#include <limits>

#include "GameData_Builder.h"
#include "GameData_Chunks.h"
#include "GameData_Json.h"
#include "GameData_Manifest.h"
#include "GameData_Output.h"

namespace {

// Turns the manifest's particle systems into builder structures and later writes those as two
// chunks. Reading goes down from list to system, emitter and type, each level extending the key
// path, so that an error can name a spot such as "particleSystems[0].emitters[1].type.life[0]".
// The first bad value throws ManifestError and no partial list is returned. Writing starts from
// game.particleSystems: one chunk holds the emitters flat and the other refers to them by number,
// so both must walk the systems in the same order.
constexpr int64_t kI32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kI32Max = std::numeric_limits<int32_t>::max();

// json-c represents a JSON null as a null pointer, which matches none of the types asked for here,
// so a null entry is refused like any other wrong type.
void Require(json_object* value, json_type type, const std::string& key, const char* what)
{
    if (!json_object_is_type(value, type)) throw ManifestError(Quoted(key) + " must be " + what);
}

float Real(json_object* value, const std::string& key)
{
    // Both types are accepted because json-c parses 5 as an int and 5.0 as a double.
    if (!json_object_is_type(value, json_type_int) && !json_object_is_type(value, json_type_double))
        throw ManifestError(Quoted(key) + " must be a number");
    const double d = json_object_get_double(value);
    // A NaN has to stop here: the alpha range test in ReadType would let it through, since both of
    // its comparisons are false for NaN.
    if (!std::isfinite(d)) throw ManifestError(Quoted(key) + " must be a finite number");
    return float(d);
}

// The limits passed are those of int32_t, the type the result is cast to.
int32_t Int(json_object* value, const std::string& key) { return int32_t(ReadInteger(value, key, kI32Min, kI32Max)); }

json_object* Element(json_object* list, const std::string& key, size_t n)
{
    // The type is tested before the length, since json_object_array_length is meant for arrays
    // only.
    Require(list, json_type_array, key, ("a list of " + std::to_string(n)).c_str());
    if (json_object_array_length(list) != n)
        throw ManifestError(Quoted(key) + " must be a list of " + std::to_string(n));
    return list;
}

// N is deduced from the target array, so the size of a field's array is also the list length the
// manifest must give; changing one changes the other.
template <size_t N>
void Reals(json_object* list, const std::string& key, float (&out)[N])
{
    Element(list, key, N);
    for (size_t i = 0; i < N; ++i)
        out[i] = Real(json_object_array_get_idx(list, i), key + "[" + std::to_string(i) + "]");
}

void Pair(json_object* list, const std::string& key, float* a, float* b)
{
    float v[2];
    // Both numbers are read into a local array first, so neither target is touched when one of
    // them is refused.
    Reals(list, key, v);
    *a = v[0], *b = v[1];
}

void IntPair(json_object* list, const std::string& key, int32_t* a, int32_t* b)
{
    Element(list, key, 2);
    *a = Int(json_object_array_get_idx(list, 0), key + "[0]");
    *b = Int(json_object_array_get_idx(list, 1), key + "[1]");
}

// Keys may come in any order, and one that is left out keeps the value the structure was
// constructed with. An unknown key throws, so a misspelt name is reported instead of being
// dropped. A new field needs a branch here and a matching write in WriteEmitter.
GameDataParticleType ReadType(json_object* object, const std::string& where)
{
    Require(object, json_type_object, where, "an object");
    GameDataParticleType t;
    json_object_object_foreach(object, name, value)
    {
        // The extended path has the dotted and bracketed form that GameData_ManifestErrorPath
        // picks out of a message and GameData_ManifestLine looks up, so keep that form.
        const std::string field = name, key = where + "." + field;
        if (field == "sprite") t.sprite = Int(value, key);
        else if (field == "shape") t.shape = Int(value, key);
        else if (field == "frame") t.frame = Real(value, key);
        else if (field == "animate") t.animate = ReadBool(value, key);
        else if (field == "stretch") t.stretch = ReadBool(value, key);
        else if (field == "random") t.random = ReadBool(value, key);
        else if (field == "additive") t.additive = ReadBool(value, key);
        else if (field == "relative") t.relative = ReadBool(value, key);
        else if (field == "colours") {
            Element(value, key, 3);
            for (size_t i = 0; i < 3; ++i)
                t.colours[i] = ReadColour(json_object_array_get_idx(value, i), key + "[" + std::to_string(i) + "]");
        } else if (field == "alphas") {
            Reals(value, key, t.alphas);
            // The range is checked once the whole list is read, and the message names the list,
            // not the element. ColourWord relies on it: an alpha within 0 to 1 gives a value that
            // fits one byte.
            for (const float a : t.alphas)
                if (a < 0 || a > 1) throw ManifestError(Quoted(key) + " must hold alphas from 0 to 1");
        } else if (field == "life") Pair(value, key, &t.lifeMin, &t.lifeMax);
        else if (field == "scale") Pair(value, key, &t.xscale, &t.yscale);
        else if (field == "size") Reals(value, key, t.size);
        else if (field == "speed") Reals(value, key, t.speed);
        else if (field == "direction") Reals(value, key, t.direction);
        else if (field == "orientation") Reals(value, key, t.orientation);
        else if (field == "gravity") Pair(value, key, &t.gravity, &t.gravityDirection);
        else if (field == "death") IntPair(value, key, &t.deathType, &t.deathNumber);
        else if (field == "step") IntPair(value, key, &t.stepType, &t.stepNumber);
        else throw ManifestError("unknown key " + Quoted(key));
    }
    return t;
}

// Works as ReadType does and hands the nested "type" object down to it. The name may be missing,
// in which case WriteEmitter stores 0 for it.
GameDataParticleEmitter ReadEmitter(json_object* object, const std::string& where)
{
    Require(object, json_type_object, where, "an object");
    GameDataParticleEmitter e;
    json_object_object_foreach(object, name, value)
    {
        const std::string field = name, key = where + "." + field;
        if (field == "name") e.name = ReadString(value, key);
        else if (field == "enabled") e.enabled = ReadBool(value, key);
        else if (field == "mode") e.mode = int32_t(ReadInteger(value, key, 0, 1));
        else if (field == "number") e.number = Int(value, key);
        else if (field == "distribution") e.distribution = int32_t(ReadInteger(value, key, 0, 2));
        else if (field == "shape") e.shape = int32_t(ReadInteger(value, key, 0, 3));
        else if (field == "region") Reals(value, key, e.region);
        else if (field == "type") e.type = ReadType(value, key);
        else throw ManifestError("unknown key " + Quoted(key));
    }
    return e;
}

GameDataParticleSystem ReadSystem(json_object* object, const std::string& where)
{
    Require(object, json_type_object, where, "an object");
    GameDataParticleSystem s;
    json_object_object_foreach(object, name, value)
    {
        const std::string field = name, key = where + "." + field;
        if (field == "name") s.name = ReadString(value, key);
        else if (field == "origin") IntPair(value, key, &s.xorigin, &s.yorigin);
        else if (field == "drawOrder") s.drawOrder = Int(value, key);
        else if (field == "emitters") {
            Require(value, json_type_array, key, "a list");
            // List order is kept because it decides the emitters' record numbers in the file.
            for (size_t i = 0; i < json_object_array_length(value); ++i)
                s.emitters.push_back(ReadEmitter(json_object_array_get_idx(value, i),
                                                 key + "[" + std::to_string(i) + "]"));
        } else throw ManifestError("unknown key " + Quoted(key));
    }
    // Tested after the loop because the name may stand anywhere in the object; a name given as an
    // empty text is refused too.
    if (s.name.empty()) throw ManifestError(where + " needs a \"name\"");
    return s;
}

// Packs a colour and its alpha into one word, alpha in the top byte. Colour 0x102030 with alpha
// 0.5 gives 127.5, rounded to 128, and so 0x80102030. The mask keeps stray high bits of the colour
// out of the alpha.
uint32_t ColourWord(uint32_t colour, float alpha)
{
    return (colour & 0xFFFFFF) | uint32_t(std::lround(double(alpha) * 255)) << 24;
}

// The order of the writes is the record's layout: 48 words, 192 bytes. There are no field tags, so
// adding, dropping or moving a write shifts what follows it.
void WriteEmitter(const GameDataParticleEmitter& e, DataOutput& out)
{
    const GameDataParticleType& t = e.type;
    out.OptionalStringRef(e.name);
    out.U32(e.enabled ? 1 : 0);
    out.I32(e.mode);
    out.I32(e.number);
    out.I32(e.distribution);
    out.I32(e.shape);
    for (const float f : e.region) out.F32(f);
    // Stands at byte 40 of the record, after six words and the four region floats, and separates
    // the emitter's fields from its particle type's.
    out.U32(0);
    out.I32(t.sprite);
    out.I32(t.shape);
    out.F32(t.frame);
    out.U32(t.animate ? 1 : 0);
    out.U32(t.stretch ? 1 : 0);
    out.U32(t.random ? 1 : 0);
    // The three alphas have no fields of their own; each travels in the top byte of its colour.
    for (int i = 0; i < 3; ++i) out.U32(ColourWord(t.colours[i], t.alphas[i]));
    out.U32(t.additive ? 1 : 0);
    out.F32(t.lifeMin);
    out.F32(t.lifeMax);
    out.F32(t.xscale);
    out.F32(t.yscale);
    for (const float f : t.size) out.F32(f);
    for (const float f : t.speed) out.F32(f);
    // Gravity lies between speed and direction here, so the four-number groups are not all
    // adjacent.
    out.F32(t.gravity);
    out.F32(t.gravityDirection);
    for (const float f : t.direction) out.F32(f);
    for (const float f : t.orientation) out.F32(f);
    out.U32(t.relative ? 1 : 0);
    out.I32(t.deathType);
    out.I32(t.deathNumber);
    out.I32(t.stepType);
    out.I32(t.stepNumber);
}

}  // namespace

std::vector<GameDataParticleSystem> GameData_ReadParticleSystems(json_object* list, const std::string& key)
{
    Require(list, json_type_array, key, "a list");
    std::vector<GameDataParticleSystem> systems;
    for (size_t i = 0; i < json_object_array_length(list); ++i)
        systems.push_back(ReadSystem(json_object_array_get_idx(list, i), key + "[" + std::to_string(i) + "]"));
    return systems;
}

void PSEM_Write(const GameDataBuilder& game, DataOutput& out)
{
    // The pointers lead into game.particleSystems, which is const here and outlives the list. The
    // flat order, system by system, is what gives each emitter its number.
    std::vector<const GameDataParticleEmitter*> emitters;
    for (const GameDataParticleSystem& s : game.particleSystems)
        for (const GameDataParticleEmitter& e : s.emitters) emitters.push_back(&e);
    // RecordList stores absolute positions, so this leading word does not disturb its offsets.
    out.U32(0);
    out.RecordList(uint32_t(emitters.size()), [&](uint32_t i) { WriteEmitter(*emitters[i], out); });
}

void PSYS_Write(const GameDataBuilder& game, DataOutput& out)
{
    out.U32(0);
    // Number of the current system's first emitter record. It carries over from one record to the
    // next, which works because RecordList calls the writer once per index in rising order.
    // Systems with 2, 0 and 3 emitters list 0 and 1, then nothing, then 2, 3 and 4.
    int32_t first = 0;
    out.RecordList(uint32_t(game.particleSystems.size()), [&](uint32_t i) {
        const GameDataParticleSystem& s = game.particleSystems[i];
        out.OptionalStringRef(s.name);
        out.I32(s.xorigin);
        out.I32(s.yorigin);
        out.I32(s.drawOrder);
        out.I32(int32_t(s.emitters.size()));
        for (size_t k = 0; k < s.emitters.size(); ++k) out.I32(first + int32_t(k));
        first += int32_t(s.emitters.size());
    });
}
