/*
 * Turns a built game image into loaded shaders and lets tests call script builtins by name. SetUp
 * starts the renderer, fills an emptied function table and redirects errors and console text into
 * strings that tests can compare. Calls convert plain C++ arguments to script values, run the
 * builtin and release the arguments. TearDown undoes this in an order that frees shaders and
 * vertex buffers before the renderer goes.
 */
#include "Shader_Fixture.h"

#include <cstring>

#include "data/Game_File.h"
#include "graphics/Graphics_Builtins.h"
#include "graphics/Shader.h"
#include "graphics/VertexBuffer.h"
#include "host/Console.h"
#include "host/Error.h"
#include "script/RefArray.h"
#include "script/Builtin_Table.h"
#include "script/RefString.h"

void ShaderTest::SetUp()
{
    GraphicsTest::SetUp();
    // Emptied first, so the table starts with just the builtins registered below; derived fixtures
    // add theirs after this SetUp.
    Function_Clear();
    Shader_RegisterBuiltins();
    VertexFormat_RegisterBuiltins();
    VertexBuffer_RegisterBuiltins();
    Graphics3D_RegisterBuiltins();
    s_errors.clear();
    s_reports.clear();
    Printed().clear();
    Console_Settings().overlayLogHook = [](const char* text) { Printed() += text; };
    Error_State() = ErrorState{};
    Error_SetScriptHooks(nullptr, [](const char* message, const char* report, const char*, int,
                                     const std::vector<std::string>&) {
        s_errors.emplace_back(message);
        // A null report is stored as an empty string, which keeps s_reports the same length as
        // s_errors, entry for entry.
        s_reports.emplace_back(report ? report : "");
    });
}

void ShaderTest::TearDown()
{
    Console_Settings().overlayLogHook = nullptr;
    Shader_FreeAll();
    VertexBuffers_FreeAll();
    Error_SetScriptHooks(nullptr, nullptr);
    Function_Clear();
    GraphicsTest::TearDown();
}

bool ShaderTest::LoadShaders(const GameDataBuilder& game) { return LoadShaderBytes(game.Build()); }

bool ShaderTest::LoadShaderBytes(std::vector<uint8_t> bytes)
{
    // g_GameFile and the loader are given pointers into these bytes, so they are kept in the
    // fixture and not in a local.
    m_image = std::move(bytes);
    g_GameFile.formBase = m_image.data();
    g_GameFile.formSize = uint32_t(m_image.size());
    // The walk starts after the 8-byte file header. A chunk is a 4-byte tag, a 4-byte size and its
    // data, so one at 8 with size 20 puts the next at 36. An image without SHDR gives false.
    for (size_t at = 8; at + 8 <= m_image.size();) {
        uint32_t tag, size;
        std::memcpy(&tag, &m_image[at], 4);
        std::memcpy(&size, &m_image[at + 4], 4);
        if (tag == GameFile_Tag("SHDR")) return SHDR_Load(&m_image[at + 8], size, m_image.data());
        at += 8 + size;
    }
    return false;
}

// The result is handed over with its references, and the caller releases it, as CallReal and
// CallArray do.
RValue ShaderTest::Call(const char* name, std::vector<Arg> arguments)
{
    int id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    std::vector<RValue> values;
    for (const Arg& a : arguments) {
        RValue v = RValue_Undefined();
        if (a.isText) {
            RValue_SetString(&v, a.text.c_str());
        } else if (a.isArray) {
            RefDynamicArrayOfRValue* array = RValue_InitArray(&v);
            RefArray_SetLength(array, int32_t(a.array.size()));
            for (size_t i = 0; i < a.array.size(); ++i) array->ElementAt(int32_t(i))->InitReal(a.array[i]);
        }
        else v.InitReal(a.real);
        values.push_back(v);
    }
    // Pointers are taken once values is complete, since a push_back could move its elements and
    // leave earlier pointers dangling.
    std::vector<RValue*> pointers;
    for (RValue& v : values) pointers.push_back(&v);
    RValue result = RValue_Undefined();
    Builtin_Call(nullptr, nullptr, result, int(values.size()), id, pointers.data());
    for (RValue& v : values) RValue_ReleaseRefs(&v);
    return result;
}

std::vector<double> ShaderTest::CallArray(const char* name, std::vector<Arg> arguments)
{
    RValue r = Call(name, std::move(arguments));
    // The numbers are copied out before the release, after which the array may be gone.
    std::vector<double> items;
    if (r.Kind() == VALUE_ARRAY && r.arr)
        for (int32_t i = 0; i < r.arr->Length(); ++i) items.push_back(RValue_ToReal(r.arr->ElementAt(i)));
    RValue_ReleaseRefs(&r);
    return items;
}

std::string& ShaderTest::Printed()
{
    static std::string text;
    return text;
}

double ShaderTest::CallReal(const char* name, std::vector<Arg> arguments)
{
    RValue r = Call(name, std::move(arguments));
    // The odd number stands for a result that isn't a real, so it can't pass for a refusal's -1 or
    // a valid handle.
    const double d = r.Kind() == VALUE_REAL ? r.val : -12345.0;
    RValue_ReleaseRefs(&r);
    return d;
}

// The output is the product of the two colours, so with white vertices the uniform shows
// unchanged, and a black uniform hides any vertex colour.
GameDataShader ShaderTest::ColourShader(const std::string& name)
{
    GameDataShader s;
    s.name = name;
    s.vertex.buffers = {{"Matrices", {{"dv_Matrices", "mat4", 5}}}};
    s.vertex.inputs = {{"POSITION", 0, "vec3"}, {"COLOR", 0, "vec4"}};
    s.vertex.source =
        "out vec4 v_colour;\n"
        "void main() { gl_Position = dv_Matrices[4] * vec4(POSITION0, 1.0); v_colour = COLOR0; }\n";
    s.pixel.buffers = {{"Colour", {{"u_colour", "vec4", 0}}}};
    s.pixel.source =
        "in vec4 v_colour;\n"
        "out vec4 colour;\n"
        "void main() { colour = u_colour * v_colour; }\n";
    return s;
}
