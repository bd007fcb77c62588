// Filter and effect descriptions: the FEDS chunk's JSON texts, the
// descriptions a global "<name>_info" gives (its value as text), and those derived from
// a type's name. Kept in one map by name for the run. Main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum : int32_t {
    kEffectParamOther = 0,
    kEffectParamFloat = 1,
    kEffectParamInt = 2,
    kEffectParamBool = 3,
    kEffectParamSampler = 4,
};

struct EffectParameterInfo {
    std::string name;
    std::string displayName;
    int32_t kind = kEffectParamOther;
    int32_t elements = 0;
    int32_t arraySize = 0;
    // Values by kind: floats, int32s, bytes (bool); sampler defaults are
    // sprite names.
    bool hasDefaults = false;
    std::vector<float> defaultFloats;
    std::vector<int32_t> defaultInts;
    std::vector<std::string> defaultNames;
    bool hasMin = false, hasMax = false;
    std::vector<double> minimum, maximum;
    bool repeat = false;
    bool filter = false;

    // max(1, array size) x elements.
    int64_t ValueCount() const { return int64_t(arraySize > 1 ? arraySize : 1) * elements; }
};

struct EffectInfo {
    std::string name;
    std::string displayName;
    std::string implementation;  // effect: the constructor script; filter: the shader
    uint32_t kind = 0;           // 1 filter, 2 effect, 0 neither
    std::vector<EffectParameterInfo> parameters;
};

// The member every effect host carries: 1 draws only its own layer, 0
// everything on the target below it.
inline constexpr const char* kEffectSingleLayerMember = "dvAffectsSingleLayerOnly";

// Larger "elements" x "arraysize" products are refused (the parameter
// keeps no values).
constexpr int64_t kEffectMaxValues = 4096;

// Fills info from a JSON text; raises "JSON parse error" when it does not
// parse.
void EffectInfo_Parse(EffectInfo* info, const char* text);
// The FEDS chunk reader.
bool FEDS_Load(uint8_t* data, uint32_t size, uint8_t* base);
void Effects_RegisterChunkReader();

// The description of a type, made and kept when missing; never null.
EffectInfo* Effects_FindInfo(const char* name);
void Effects_AddInfo(const char* name, std::unique_ptr<EffectInfo> info);
void Effects_ClearInfos();
