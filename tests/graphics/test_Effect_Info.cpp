// Filter and effect descriptions from JSON, the FEDS chunk and the
// descriptions derived from a type's name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GameData_Builder.h"
#include "data/Game_File.h"
#include "graphics/Effect_Info.h"
#include "graphics/Shader.h"
#include "host/Console.h"
#include "host/Error.h"
#include "script/Object_Table.h"
#include "script/RefString.h"
#include "script/RValue.h"
#include "script/VXObjectBase.h"
#include "script/Variable_Access.h"
#include "script/Variable_Global.h"
#include "script/Variable_Names.h"

namespace {

// The hooks are lambdas that capture nothing, so whatever they record has to go to static members.
// SetUp empties those members, and TearDown unhooks both, so no test sees another's output.
class EffectInfoTest : public ::testing::Test {
protected:
    static inline std::vector<std::string> s_errors;
    static inline std::string s_printed;
    void SetUp() override
    {
        // Looked-up descriptions are kept between calls, so one left by an earlier test would be
        // found here before the name is looked at afresh.
        Effects_ClearInfos();
        s_errors.clear();
        s_printed.clear();
        Error_State() = ErrorState{};
        Error_SetScriptHooks(nullptr, [](const char* message, const char*, const char*, int,
                                         const std::vector<std::string>&) { s_errors.emplace_back(message); });
        Console_Settings().overlayLogHook = [](const char* text) { s_printed += text; };
    }
    void TearDown() override
    {
        Effects_ClearInfos();
        Console_Settings().overlayLogHook = nullptr;
        Error_SetScriptHooks(nullptr, nullptr);
    }
    static EffectInfo Parse(const char* text)
    {
        EffectInfo info;
        EffectInfo_Parse(&info, text);
        return info;
    }
    bool Load(const GameDataBuilder& game)
    {
        // The image is a member because g_GameFile keeps a bare pointer into it; a local vector
        // would leave that pointer dangling once Load returns.
        m_image = game.Build();
        g_GameFile.formBase = m_image.data();
        g_GameFile.formSize = uint32_t(m_image.size());
        // Chunks start at byte 8, each with a 4-byte tag and a 4-byte size before its data. A
        // chunk at 8 with size 20 puts the next at 8 + 8 + 20 = 36. The loop condition keeps both
        // header reads inside the image.
        for (size_t at = 8; at + 8 <= m_image.size();) {
            uint32_t tag, size;
            std::memcpy(&tag, &m_image[at], 4);
            std::memcpy(&size, &m_image[at + 4], 4);
            if (tag == GameFile_Tag("FEDS")) return FEDS_Load(&m_image[at + 8], size, m_image.data());
            at += 8 + size;
        }
        return false;
    }
    std::vector<uint8_t> m_image;
};

TEST_F(EffectInfoTest, ParametersKeepKindsDefaultsAndOptions)
{
    const EffectInfo info = Parse(R"({"name": "filter_tint", "displayname": "Tint", "type": "filter",
        "parameters": [
          {"name": "g_Colour", "type": "float", "elements": 4, "defaults": [1, 0.5]},
          {"name": "g_Amount", "type": "float", "elements": 1, "default": 2, "min": 0, "max": [5]},
          {"name": "g_Pair", "type": "float", "elements": 2, "default": 3},
          {"name": "g_Tex", "type": "sampler", "elements": 1, "default": "spr_noise", "options": "repeat|filter"},
          {"name": "g_Lin", "type": "sampler", "elements": 1, "options": "linear"},
          {"name": "g_On", "type": "bool", "elements": 1, "default": true},
          17,
          {"name": "g_Huge", "type": "float", "elements": 100000, "arraysize": 100000, "defaults": [1]}
        ]})");
    EXPECT_EQ(info.kind, 1u);
    EXPECT_EQ(info.implementation, "filter_tint_shader");
    EXPECT_EQ(info.displayName, "Tint");
    // The array has eight entries, but the bare 17 is dropped with a message, so g_Huge sits at
    // index 6.
    ASSERT_EQ(info.parameters.size(), 7u);
    // Two defaults for four elements: the rest are filled with zero.
    EXPECT_EQ(info.parameters[0].defaultFloats, (std::vector<float>{1, 0.5f, 0, 0}));
    EXPECT_EQ(info.parameters[1].defaultFloats, (std::vector<float>{2}));
    // A lone "default" is not spread over several elements; with two elements and one value the
    // parameter counts as having none.
    EXPECT_FALSE(info.parameters[2].hasDefaults);
    EXPECT_TRUE(info.parameters[3].repeat && info.parameters[3].filter);
    EXPECT_EQ(info.parameters[3].defaultNames, (std::vector<std::string>{"spr_noise"}));
    EXPECT_FALSE(info.parameters[4].repeat || info.parameters[4].filter);
    EXPECT_EQ(info.parameters[5].defaultInts, (std::vector<int32_t>{1}));
    // 100000 elements times an array size of 100000 is 10,000,000,000 values, more than 32 bits
    // can count, so the defaults are refused although one is given.
    EXPECT_FALSE(info.parameters[6].hasDefaults);
    EXPECT_NE(s_printed.find("Malformed parameter in filter/effect filter_tint\n"), std::string::npos);
}

TEST_F(EffectInfoTest, KindsAndFallbacks)
{
    // An effect is implemented under its own name, while a filter's name gains "_shader".
    EXPECT_EQ(Parse(R"({"name": "effect_rain", "type": "effect"})").implementation, "effect_rain");
    EXPECT_EQ(Parse(R"({"name": "x"})").kind, 0u);
    EXPECT_EQ(Parse(R"([1, 2])").kind, 0u);
    // Checked before the broken text below: a missing type or a top-level array gives kind 0
    // without raising an error.
    EXPECT_TRUE(s_errors.empty());
    Parse("{not json");
    ASSERT_EQ(s_errors.size(), 1u);
    EXPECT_EQ(s_errors[0], "JSON parse error");

    // Nothing is loaded here, so the kind comes from the prefix: "filter_" gives 1 and "_effect_"
    // gives 2.
    const EffectInfo* f = Effects_FindInfo("filter_glow");
    EXPECT_EQ(f->kind, 1u);
    EXPECT_EQ(f->implementation, "filter_glow_shader");
    EXPECT_EQ(Effects_FindInfo("_effect_snow")->kind, 2u);
    EXPECT_EQ(Effects_FindInfo("_effect_snow")->implementation, "_effect_snow");
    // The same pointer comes back even after another name was looked up in between, so callers may
    // hold on to it until the descriptions are cleared.
    EXPECT_EQ(Effects_FindInfo("filter_glow"), f);
}

// A global "<name>_info" describes a type whatever it holds: its value is
// taken as text. One that is not set leaves the name's own description.
TEST_F(EffectInfoTest, AGlobalInfoIsReadAsText)
{
    Variable_InitTables(3, 3);
    VXObjectBase* global = VXObjectBase_Alloc(3, VALUE_UNSET, OBJECT_KIND_STRUCT, true);
    Variable_SetGlobalObject(global);
    Variable_Global_Init();
    auto set = [](const char* name, RValue value) {
        // The lambda releases its argument once the global is set, so the callers below release
        // nothing themselves.
        Variable_Global_SetIndexed(Variable_Instance_FindOrAdd(name), kNoArrayIndex, &value);
        RValue_ReleaseRefs(&value);
    };
    RValue text = RValue_Undefined();
    RValue_SetString(&text, R"({"name": "filter_text", "type": "effect"})");
    set("filter_text_info", text);
    RValue number = RValue_Undefined();
    number.InitReal(5);
    set("filter_number_info", number);
    // Registers the name without giving it a value, which must count as not set.
    Variable_Instance_FindOrAdd("filter_unset_info");

    const EffectInfo* fromText = Effects_FindInfo("filter_text");
    // The text wins over the name: the prefix alone would have given kind 1 and a "_shader"
    // implementation.
    EXPECT_EQ(fromText->kind, 2u);
    EXPECT_EQ(fromText->implementation, "filter_text");
    // "5" parses but is not an object: an empty description of kind 0.
    const EffectInfo* fromNumber = Effects_FindInfo("filter_number");
    EXPECT_EQ(fromNumber->kind, 0u);
    EXPECT_TRUE(fromNumber->name.empty());
    EXPECT_NE(s_printed.find("Info string found for filter/effect \"filter_number\":\n5\n"), std::string::npos);
    const EffectInfo* unset = Effects_FindInfo("filter_unset");
    EXPECT_EQ(unset->kind, 1u);
    EXPECT_EQ(unset->implementation, "filter_unset_shader");
    EXPECT_TRUE(s_errors.empty());

    // The checks above are all EXPECTs because a failing ASSERT would return at once and skip this
    // cleanup, leaving the global object and tables to later tests.
    Variable_Global_FreeFlags();
    Variable_SetGlobalObject(nullptr);
    GCObjectTable_FreeAll();
    Variable_InitTables(0, 0);
}

TEST_F(EffectInfoTest, ChunkRecordsAndRepeatedNames)
{
    GameDataBuilder game;
    game.effects = {{"filter_a", R"({"name": "filter_a", "type": "filter"})"},
                    {"filter_b", R"({"name": "filter_b"})"},
                    {"filter_a", R"({"name": "filter_a", "type": "effect"})"}};
    ASSERT_TRUE(Load(game));
    // Of two records with one name the later counts: kind 2, not the first one's 1.
    EXPECT_EQ(Effects_FindInfo("filter_a")->kind, 2u);
    // A record without a type stays kind 0; the "filter_" prefix is not used to fill it in.
    EXPECT_EQ(Effects_FindInfo("filter_b")->kind, 0u);
    // A description text running past the file is refused.
    GameDataBuilder cut;
    cut.effects = {{"filter_c", "{}"}};
    std::vector<uint8_t> bytes = cut.Build();
    for (size_t at = 8; at + 8 <= bytes.size();) {
        uint32_t tag, size;
        std::memcpy(&tag, &bytes[at], 4);
        std::memcpy(&size, &bytes[at + 4], 4);
        if (tag == GameFile_Tag("FEDS")) {
            uint32_t bad = uint32_t(bytes.size() + 10);
            // Past the 8-byte chunk header, this is 12 bytes into the data, where the first record
            // keeps its description's offset. The new value points 10 bytes beyond the end of the
            // file.
            std::memcpy(&bytes[at + 8 + 8 + 4], &bad, 4);
            g_GameFile.formBase = bytes.data();
            g_GameFile.formSize = uint32_t(bytes.size());
            EXPECT_FALSE(FEDS_Load(&bytes[at + 8], size, bytes.data()));
        }
        at += 8 + size;
    }
}

}  // namespace

// Every byte of a writer-made SHDR and FEDS chunk in turn set to 0xFF, then
// to 0x7F: the readers refuse or accept each file without reading outside
// it (ASan watches), with no device to make shaders on.
TEST(ShaderRecordBytes, EveryChangedByteIsReadInsideTheFile)
{
    GameDataBuilder game;
    // The shader has buffers, inputs, samplers and sources so that nested counts and offsets are
    // among the bytes changed.
    GameDataShader& s = game.shaders.emplace_back();
    s.name = "sh";
    s.vertex.buffers = {{"M", {{"dv_Matrices", "mat4", 5}, {"pairs", "vec2", 3}}}};
    s.vertex.inputs = {{"POSITION", 0, "vec3"}};
    s.vertex.source = "void main() {}\n";
    s.pixel.buffers = {{"P", {{"u", "vec4", 0}}}};
    s.pixel.samplers = {"dv_BaseTexture"};
    s.pixel.source = "void main() {}\n";
    game.effects = {{"f", R"({"name": "f", "type": "filter", "parameters": [{"name": "a", "type": "float"}]})"}};
    const std::vector<uint8_t> clean = game.Build();
    Error_SetScriptHooks(nullptr, [](const char*, const char*, const char*, int, const std::vector<std::string>&) {});
    Console_Settings().overlayLogHook = [](const char*) {};
    for (uint8_t value : {uint8_t(0xFF), uint8_t(0x7F)}) {
        for (size_t at = 8; at < clean.size(); ++at) {
            // A fresh copy each time, so exactly one position is altered; g_GameFile has to be
            // pointed at the new buffer before loading.
            std::vector<uint8_t> bytes = clean;
            bytes[at] = value;
            g_GameFile.formBase = bytes.data();
            g_GameFile.formSize = uint32_t(bytes.size());
            for (size_t c = 8; c + 8 <= bytes.size();) {
                uint32_t tag, size;
                std::memcpy(&tag, &bytes[c], 4);
                std::memcpy(&size, &bytes[c + 4], 4);
                // The changed byte may belong to a chunk size. Subtracting from the file size
                // cannot wrap, as the loop condition ensures c + 8 fits, and it stops the walk
                // before a loader gets a length beyond the buffer.
                if (size > bytes.size() - c - 8) break;
                if (tag == GameFile_Tag("SHDR")) SHDR_Load(&bytes[c + 8], size, bytes.data());
                if (tag == GameFile_Tag("FEDS")) FEDS_Load(&bytes[c + 8], size, bytes.data());
                c += 8 + size;
            }
            // Both are emptied while the buffer still exists, so nothing loaded from one variant
            // carries over into the next.
            Shader_FreeAll();
            Effects_ClearInfos();
        }
    }
    Console_Settings().overlayLogHook = nullptr;
    Error_SetScriptHooks(nullptr, nullptr);
}
