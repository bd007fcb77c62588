// Writing shaders (SHDR) and filter/effect descriptions (FEDS).
#include "GameData_Shaders.h"

#include <json-c/json.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "GameData_Builder.h"
#include "GameData_Output.h"

namespace {

// Reads shader and effect lists out of a JSON manifest and writes them as records of a game data
// file. The two list readers append to the builder's shaders and effects, and the two write
// functions later turn those into records whose long data follows the record list. A shader stage
// becomes one self-contained block: the std140 layout fills its variable table, and the generated
// GLSL text goes at its end. Both the block builder and the record writers leave zeroed fields
// first and patch in offsets once the data's position is known, so the order of writing matters.
struct TypeInfo {
    const char* name;
    // Align and size are in bytes; size leaves out trailing padding. Kind is 0 for scalars, 1 for
    // vectors and 5 for the matrix, so it does not tell float from int.
    int32_t align, size, columns, rows, kind;
};
// A vec3 aligns to 16 but takes only 12 bytes, so a float after it can use the last 4 bytes of the
// same register.
const TypeInfo kTypes[] = {
    {"float", 4, 4, 1, 1, 0}, {"vec2", 8, 8, 2, 1, 1},   {"vec3", 16, 12, 3, 1, 1}, {"vec4", 16, 16, 4, 1, 1},
    {"int", 4, 4, 1, 1, 0},   {"ivec2", 8, 8, 2, 1, 1},  {"ivec3", 16, 12, 3, 1, 1}, {"ivec4", 16, 16, 4, 1, 1},
    {"mat4", 16, 64, 4, 4, 5},
};

// The reference points into the static table and stays valid. The list reader also calls this just
// for its exception, to refuse an unknown type before anything is laid out.
const TypeInfo& Type(const std::string& name)
{
    for (const TypeInfo& t : kTypes)
        if (name == t.name) return t;
    throw std::invalid_argument("unknown shader variable type " + name);
}

// Stores the value low byte first over four bytes that must already exist; it does not grow the
// vector. 0x4C534C47 thus lands as the letters G, L, S, L.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Appends the text with a closing zero and returns where it starts. The vector may reallocate
// here, so callers keep offsets into it and not pointers.
uint32_t AddText(std::vector<uint8_t>& b, const std::string& text)
{
    const uint32_t at = uint32_t(b.size());
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
    return at;
}

std::string Prefix(bool vertex) { return vertex ? "vs_" : "ps_"; }

}  // namespace

// Walks the variables with a running byte position and fills five parallel vectors, one element
// per variable in declaration order. For float, vec3, float the offsets are 0, 16 and 28, and the
// buffer's size is 32. An unknown type throws.
GameDataShaderLayout GameData_ShaderLayout(const GameDataShaderBuffer& buffer)
{
    GameDataShaderLayout layout;
    int32_t at = 0;
    for (const GameDataShaderVariable& v : buffer.variables) {
        const TypeInfo& t = Type(v.type);
        // std140: array elements and matrices start on registers; an array
        // element takes a whole register at least.
        const int32_t align = v.arraySize > 0 ? 16 : t.align;
        // Rounds up to the next multiple: position 4 with alignment 16 gives 19 / 16 * 16 = 16.
        at = (at + align - 1) / align * align;
        int32_t size = t.size;
        if (v.arraySize > 0) {
            // The reported size leaves out the padding after the last element: float[3] has a
            // stride of 16 and a size of 16 * 2 + 4 = 36.
            const int32_t stride = (t.size + 15) / 16 * 16;
            size = stride * (v.arraySize - 1) + t.size;
        }
        layout.offsets.push_back(at);
        layout.sizes.push_back(size);
        layout.kinds.push_back(t.kind);
        layout.columns.push_back(t.columns);
        layout.rows.push_back(t.rows);
        // An array moves the position on by its full padded length, unlike the size reported for
        // it: float[3] reports 36 but advances 48, so the next variable cannot start in its tail.
        at += v.arraySize > 0 ? (t.size + 15) / 16 * 16 * v.arraySize : size;
    }
    layout.size = (at + 15) / 16 * 16;
    return layout;
}

// Builds the text in the order GLSL needs, declarations before the code that uses them. The stage
// block stores this text, so what is declared here has to agree with the tables written there.
std::string GameData_ShaderSource(const GameDataShaderStage& stage, bool vertex)
{
    std::string s;
    const std::string prefix = Prefix(vertex);
    for (const GameDataShaderBuffer& b : stage.buffers) {
        // Members carry the stage too (one name may stand in both stages);
        // the author's code reaches them by their own names.
        for (const GameDataShaderVariable& v : b.variables) s += "#define " + v.name + " " + prefix + v.name + "\n";
        // The std140 qualifier makes the GLSL compiler use the same offsets that
        // GameData_ShaderLayout computes; with another layout the variable table would point at
        // the wrong bytes.
        s += "layout(std140) uniform " + prefix + b.name + " {\n";
        for (const GameDataShaderVariable& v : b.variables) {
            // The member is written with its prefix already on, so the #define for its plain name
            // does not touch it.
            s += "    " + v.type + " " + prefix + v.name;
            if (v.arraySize > 0) s += "[" + std::to_string(v.arraySize) + "]";
            s += ";\n";
        }
        s += "};\n";
    }
    // Samplers get no stage prefix, so a name listed in both stages declares the same uniform in
    // the linked program.
    for (const std::string& name : stage.samplers) s += "uniform sampler2D " + name + ";\n";
    if (vertex) {
        for (size_t i = 0; i < stage.inputs.size(); ++i) {
            const GameDataShaderInput& in = stage.inputs[i];
            // The location is the input's place in the list, while the number in its name is its
            // own index. A second input COLOR with index 0 becomes location 1 and the name COLOR0.
            s += "layout(location = " + std::to_string(i) + ") in " + in.type + " " + in.semantic +
                 std::to_string(in.index) + ";\n";
        }
    }
    // Restarts the compiler's line count, so its messages refer to lines of the author's file and
    // not to the generated declarations above.
    s += "#line 1\n";
    s += stage.source;
    return s;
}

// The block is a 52-byte header, four tables, the names and then the source. With one buffer, two
// variables, one sampler and no inputs, the tables start at 52, 72 and 136, and the names at 148.
std::vector<uint8_t> GameData_ShaderStageBlock(const GameDataShaderStage& stage, bool vertex)
{
    // Thirteen words, zeroed; the ones at 16 and 40 are not filled in below and stay zero.
    std::vector<uint8_t> b(52, 0);
    Put32(b, 0, 0x4C534C47);  // "GLSL": the bytecode slot holds source
    uint32_t variables = 0;
    // The variables of the stage's buffers share one flat table, so its length is the sum over the
    // buffers.
    for (const GameDataShaderBuffer& buf : stage.buffers) variables += uint32_t(buf.variables.size());
    Put32(b, 4, uint32_t(stage.buffers.size()));
    Put32(b, 8, variables);
    Put32(b, 12, uint32_t(stage.samplers.size()));
    Put32(b, 20, vertex ? uint32_t(stage.inputs.size()) : 0);
    const std::string prefix = Prefix(vertex);

    // Tables first (names patched in afterwards), then the texts, then the
    // source.
    const size_t buffersAt = b.size();
    b.resize(b.size() + 20 * stage.buffers.size(), 0);
    const size_t variablesAt = b.size();
    b.resize(b.size() + 32 * variables, 0);
    const size_t samplersAt = b.size();
    b.resize(b.size() + 12 * stage.samplers.size(), 0);
    const size_t inputsAt = b.size();
    const size_t inputCount = vertex ? stage.inputs.size() : 0;
    b.resize(b.size() + 20 * inputCount, 0);
    // An empty table gets offset 0; its computed start would be the first byte of whatever comes
    // next.
    Put32(b, 28, stage.buffers.empty() ? 0 : uint32_t(buffersAt));
    Put32(b, 32, variables == 0 ? 0 : uint32_t(variablesAt));
    Put32(b, 36, stage.samplers.empty() ? 0 : uint32_t(samplersAt));
    Put32(b, 44, inputCount == 0 ? 0 : uint32_t(inputsAt));

    // Runs on across the buffers, while k restarts in each one to index that buffer's layout.
    size_t v = 0;
    for (size_t i = 0; i < stage.buffers.size(); ++i) {
        const GameDataShaderBuffer& buf = stage.buffers[i];
        const GameDataShaderLayout layout = GameData_ShaderLayout(buf);
        const size_t e = buffersAt + 20 * i;
        // The name carries the stage prefix because it has to match the uniform block declared in
        // the source.
        Put32(b, e, AddText(b, prefix + buf.name));
        Put32(b, e + 4, uint32_t(i));
        Put32(b, e + 16, uint32_t(layout.size));
        for (size_t k = 0; k < buf.variables.size(); ++k, ++v) {
            const size_t at = variablesAt + 32 * v;
            // Variables keep the author's plain name here, although the GLSL member has the
            // prefix.
            Put32(b, at, AddText(b, buf.variables[k].name));
            // The owning buffer's index ties an entry of the flat table back to its buffer.
            Put32(b, at + 4, uint32_t(i));
            Put32(b, at + 8, uint32_t(layout.offsets[k]));
            Put32(b, at + 12, uint32_t(layout.sizes[k]));
            Put32(b, at + 16, uint32_t(layout.kinds[k]));
            Put32(b, at + 20, uint32_t(layout.columns[k]));
            Put32(b, at + 24, uint32_t(layout.rows[k]));
            Put32(b, at + 28, uint32_t(buf.variables[k].arraySize));
        }
    }
    for (size_t i = 0; i < stage.samplers.size(); ++i) {
        Put32(b, samplersAt + 12 * i, AddText(b, stage.samplers[i]));
        Put32(b, samplersAt + 12 * i + 4, uint32_t(i));
    }
    for (size_t i = 0; i < inputCount; ++i) {
        Put32(b, inputsAt + 20 * i, AddText(b, stage.inputs[i].semantic));
        Put32(b, inputsAt + 20 * i + 4, uint32_t(stage.inputs[i].index));
    }
    const std::string source = GameData_ShaderSource(stage, vertex);
    // The length leaves out the zero byte appended after the source. The offset below must be
    // taken before the text is inserted.
    Put32(b, 24, uint32_t(source.size()));
    Put32(b, 48, uint32_t(b.size()));
    b.insert(b.end(), source.begin(), source.end());
    b.push_back(0);
    return b;
}

// Works in two passes: the record list with two empty offset words per shader, then the stage
// blocks, whose positions are patched into those words.
void SHDR_Write(const GameDataBuilder& game, DataOutput& out)
{
    const auto& shaders = game.shaders;
    std::vector<uint32_t> stageFields(shaders.size(), 0);
    out.RecordList(uint32_t(shaders.size()), [&](uint32_t i) {
        const GameDataShader& s = shaders[i];
        out.StringRef(s.name);
        out.U32(uint32_t(s.kind));
        out.Zeros(24);
        // Remembers the place of the vertex word; the pixel word lies 4 bytes after it, which both
        // patches below rely on.
        stageFields[i] = out.Position();
        out.U32(0);
        out.U32(0);
        out.U32(uint32_t(s.attributes.size()));
        for (const std::string& a : s.attributes) out.StringRef(a);
    });
    for (size_t i = 0; i < shaders.size(); ++i) {
        const GameDataShader& s = shaders[i];
        // With an error set, just its text is written and the other stage's word stays 0. Any
        // stage name but "pixel" uses the vertex word.
        if (!s.errorStage.empty()) {
            const uint32_t at = out.Position();
            for (char c : s.errorText) out.U8(uint8_t(c));
            out.U8(0);
            out.Patch32(stageFields[i] + (s.errorStage == "pixel" ? 4 : 0), at);
            continue;
        }
        for (int stage = 0; stage < 2; ++stage) {
            while (out.Position() % 4) out.U8(0);
            // The padding has to come before this patch, so that the recorded position is the
            // block's first byte and a multiple of four. A block ends with text and can have any
            // length.
            out.Patch32(stageFields[i] + 4 * uint32_t(stage), out.Position());
            out.Bytes(GameData_ShaderStageBlock(stage == 0 ? s.vertex : s.pixel, stage == 0));
        }
    }
}

// Uses the same two passes as SHDR_Write. The descriptions are stored one after another without
// padding or a length, and each ends at its zero byte.
void FEDS_Write(const GameDataBuilder& game, DataOutput& out)
{
    const auto& effects = game.effects;
    std::vector<uint32_t> textFields(effects.size(), 0);
    out.RecordList(uint32_t(effects.size()), [&](uint32_t i) {
        out.StringRef(effects[i].name);
        textFields[i] = out.Position();
        out.U32(0);
    });
    for (size_t i = 0; i < effects.size(); ++i) {
        out.Patch32(textFields[i], out.Position());
        for (char c : effects[i].description) out.U8(uint8_t(c));
        out.U8(0);
    }
}

namespace {

// Carries a message that names the list entry at fault; the two list readers catch it as
// std::exception and hand the text to their caller.
struct ShaderListError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Returns a borrowed reference that lives as long as its parent object, or null if an optional key
// is absent. A key that is present must have the right type even when optional, and a JSON null
// counts as the wrong type.
json_object* Key(json_object* o, const char* key, json_type type, bool required, const std::string& where)
{
    json_object* v = nullptr;
    if (!json_object_object_get_ex(o, key, &v)) {
        if (required) throw ShaderListError(where + ": \"" + key + "\" is required");
        return nullptr;
    }
    if (!json_object_is_type(v, type)) throw ShaderListError(where + ": \"" + key + "\" has the wrong type");
    return v;
}

// An absent optional key gives an empty string, which the caller cannot tell from an empty value
// in the manifest.
std::string Str(json_object* o, const char* key, const std::string& where, bool required = true)
{
    json_object* v = Key(o, key, json_type_string, required, where);
    return v ? json_object_get_string(v) : std::string();
}

// Reads one stage and its source file. Absent lists leave their vectors empty, and "inputs" is
// looked at for the vertex stage only.
GameDataShaderStage ReadStage(json_object* o, const std::string& folder, const std::string& where, bool vertex)
{
    GameDataShaderStage stage;
    const std::string file = folder + "/" + Str(o, "file", where);
    // Binary mode keeps the file's bytes and line ends as they are.
    std::ifstream in(file, std::ios::binary);
    if (!in) throw ShaderListError(where + ": " + file + " cannot be read");
    stage.source.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (json_object* buffers = Key(o, "buffers", json_type_array, false, where)) {
        for (size_t i = 0; i < json_object_array_length(buffers); ++i) {
            json_object* b = json_object_array_get_idx(buffers, i);
            GameDataShaderBuffer buffer;
            buffer.name = Str(b, "name", where);
            json_object* vars = Key(b, "variables", json_type_array, true, where);
            for (size_t k = 0; k < json_object_array_length(vars); ++k) {
                json_object* v = json_object_array_get_idx(vars, k);
                GameDataShaderVariable var;
                var.name = Str(v, "name", where);
                // The type has to be given here, although the struct has a default for it.
                var.type = Str(v, "type", where);
                if (json_object* a = Key(v, "array", json_type_int, false, where)) var.arraySize = json_object_get_int(a);
                buffer.variables.push_back(var);
            }
            stage.buffers.push_back(buffer);
        }
    }
    if (json_object* samplers = Key(o, "samplers", json_type_array, false, where))
        for (size_t i = 0; i < json_object_array_length(samplers); ++i)
            stage.samplers.push_back(json_object_get_string(json_object_array_get_idx(samplers, i)));
    if (vertex) {
        if (json_object* inputs = Key(o, "inputs", json_type_array, false, where)) {
            for (size_t i = 0; i < json_object_array_length(inputs); ++i) {
                json_object* in = json_object_array_get_idx(inputs, i);
                GameDataShaderInput input;
                input.semantic = Str(in, "semantic", where);
                if (json_object* index = Key(in, "index", json_type_int, false, where))
                    input.index = json_object_get_int(index);
                input.type = Str(in, "type", where);
                stage.inputs.push_back(input);
            }
        }
    }
    return stage;
}

}  // namespace

// Shaders are appended one by one, so on false the entries before the bad one are already in the
// builder. The error text is set only on failure.
bool GameData_ReadShaderList(json_object* list, const std::string& folder, GameDataBuilder& game, std::string* error)
{
    try {
        if (!json_object_is_type(list, json_type_array)) throw ShaderListError("\"shaders\" must be a list");
        for (size_t i = 0; i < json_object_array_length(list); ++i) {
            json_object* o = json_object_array_get_idx(list, i);
            const std::string where = "shaders[" + std::to_string(i) + "]";
            GameDataShader shader;
            shader.name = Str(o, "name", where);
            if (json_object* kind = Key(o, "kind", json_type_int, false, where)) shader.kind = json_object_get_int(kind);
            shader.vertex = ReadStage(Key(o, "vertex", json_type_object, true, where), folder, where, true);
            shader.pixel = ReadStage(Key(o, "pixel", json_type_object, true, where), folder, where, false);
            // Looks the types up for the exception alone, so an unknown one fails the reading here
            // and not the layout during writing.
            for (const GameDataShaderStage* stage : {&shader.vertex, &shader.pixel})
                for (const GameDataShaderBuffer& b : stage->buffers)
                    for (const GameDataShaderVariable& v : b.variables) Type(v.type);
            game.shaders.push_back(shader);
        }
    } catch (const std::exception& e) {
        *error = e.what();
        return false;
    }
    return true;
}

// Follows the same pattern as the shader list, including that effects read before a bad entry stay
// in the builder.
bool GameData_ReadEffectList(json_object* list, GameDataBuilder& game, std::string* error)
{
    try {
        if (!json_object_is_type(list, json_type_array)) throw ShaderListError("\"effects\" must be a list");
        for (size_t i = 0; i < json_object_array_length(list); ++i) {
            json_object* o = json_object_array_get_idx(list, i);
            const std::string where = "effects[" + std::to_string(i) + "]";
            GameDataEffect effect;
            effect.name = Str(o, "name", where);
            // The object is turned back into compact JSON text. The returned characters belong to
            // the json-c object, so they are copied into the effect at once.
            effect.description =
                json_object_to_json_string_ext(Key(o, "description", json_type_object, true, where), JSON_C_TO_STRING_PLAIN);
            game.effects.push_back(effect);
        }
    } catch (const std::exception& e) {
        *error = e.what();
        return false;
    }
    return true;
}
