// Shaders and filter/effect descriptions of a game data file (SHDR, FEDS).
//
// A shader is written as two stage blocks whose bytecode slot holds GLSL
// source (word 0 of the block marks it so). The writer lays out each
// constant buffer by std140 rules, names each stage's uniform blocks after
// their buffers with the stage in front ("vs_", "ps_") so that the two
// stages never share a block name, declares the samplers by their names and
// the vertex inputs as `layout(location = i) in <type> <SEMANTIC><index>`,
// and puts the author's source (which has no #version line and writes
// gl_Position in the renderer's conventions) after the declarations.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class DataOutput;
class GameDataBuilder;

// "float", "vec2", "vec3", "vec4", "int", "ivec2", "ivec3", "ivec4", "mat4".
struct GameDataShaderVariable {
    std::string name;
    std::string type = "float";
    int32_t arraySize = 0;  // 0: not an array
};
struct GameDataShaderBuffer {
    std::string name;
    std::vector<GameDataShaderVariable> variables;
};
struct GameDataShaderInput {
    std::string semantic;  // POSITION, COLOR, NORMAL, TEXCOORD, ...
    int32_t index = 0;
    std::string type = "vec4";
};
struct GameDataShaderStage {
    std::string source;
    std::vector<GameDataShaderBuffer> buffers;
    std::vector<std::string> samplers;
    std::vector<GameDataShaderInput> inputs;  // vertex stage only
};
struct GameDataShader {
    std::string name;
    int32_t kind = 2;
    GameDataShaderStage vertex, pixel;
    // Set: the record carries only this stage's error text instead of the
    // two blocks ("vertex" or "pixel").
    std::string errorStage;
    std::string errorText;
    std::vector<std::string> attributes;
};
// A FEDS record: a type's name and its description (JSON text).
struct GameDataEffect {
    std::string name;
    std::string description;
};

// The std140 offset and size of each variable of a buffer, and the
// buffer's size (a whole number of 16-byte registers).
struct GameDataShaderLayout {
    std::vector<int32_t> offsets, sizes, kinds, columns, rows;
    int32_t size = 0;
};
GameDataShaderLayout GameData_ShaderLayout(const GameDataShaderBuffer& buffer);
// The GLSL text of a stage as the runner compiles it.
std::string GameData_ShaderSource(const GameDataShaderStage& stage, bool vertex);
// A stage block, all offsets from its first byte.
std::vector<uint8_t> GameData_ShaderStageBlock(const GameDataShaderStage& stage, bool vertex);

// The manifest's "shaders" and "effects" lists (json-c values):
//   "shaders": [ { "name": "sh_tint", "kind": 2,
//                  "vertex": { "file": "shaders/tint.vsh",
//                              "buffers": [ { "name": "Matrices", "variables":
//                                  [ { "name": "dv_Matrices", "type": "mat4", "array": 5 } ] } ],
//                              "samplers": [ "dv_BaseTexture" ],
//                              "inputs": [ { "semantic": "POSITION", "index": 0, "type": "vec2" } ] },
//                  "pixel": { ... the same, without inputs ... } } ]
//   "effects": [ { "name": "_filter_grey", "description": { ...JSON... } } ]
// Stage files are read from the game folder. False with *error on a
// malformed entry.
bool GameData_ReadShaderList(struct json_object* list, const std::string& folder, GameDataBuilder& game,
                             std::string* error);
bool GameData_ReadEffectList(struct json_object* list, GameDataBuilder& game, std::string* error);

void SHDR_Write(const GameDataBuilder& game, DataOutput& out);
void FEDS_Write(const GameDataBuilder& game, DataOutput& out);
