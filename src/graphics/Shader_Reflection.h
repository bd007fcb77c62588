// The shader records of a game file, read apart from any device: the SHDR
// record (name, kind, the two stage entries, attribute names) and the stage
// block of each stage with its reflection tables and its source. Everything
// is checked against the image before it is copied, so a reader without a
// drawing context (the loader's fuzz target) exercises all of it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ChunkCheck;

// Word 0 of a stage block whose bytecode slot holds GLSL source.
constexpr uint32_t kShaderGlslMarker = 0x4C534C47;  // "GLSL"
constexpr uint32_t kShaderBlockHeaderBytes = 52;

struct ShaderReflectBuffer {
    std::string name;
    int32_t slot = 0;
    int32_t size = 0;
};
struct ShaderReflectVariable {
    std::string name;
    int32_t buffer = 0;
    int32_t offset = 0;
    int32_t size = 0;
    int32_t kind = 0;
    int32_t columns = 0;
    int32_t rows = 0;
    int32_t elements = 0;
};
struct ShaderReflectSampler {
    std::string name;
    int32_t slot = 0;
};
struct ShaderReflectInput {
    std::string semantic;
    int32_t index = 0;
};

// The in-memory copy of one stage block.
struct ShaderReflection {
    uint32_t marker = 0;
    std::vector<ShaderReflectBuffer> buffers;
    std::vector<ShaderReflectVariable> variables;
    std::vector<ShaderReflectSampler> samplers;
    std::vector<ShaderReflectInput> inputs;
    std::string bytecode;
};

// Reads the stage block at `block` (inside the checked image): header words
// inside the image, every table and the bytecode between the block's start
// and the image's end, count x entry size checked, every name ending inside
// the image. False, with the chunk's refusal, otherwise.
bool ShaderReflection_Read(const ChunkCheck& check, const uint8_t* block, ShaderReflection* out);

// One SHDR record as read.
struct ShaderRecord {
    const char* name = nullptr;
    uint32_t kind = 0;                 // bit 31 cleared
    uint32_t otherTargets[16] = {};    // offsets kept for other back ends
    bool hasVertex = false, hasPixel = false;
    ShaderReflection vertex, pixel;    // both entries present: the stage blocks
    bool hasErrorText = false;         // one entry present: its text
    std::string errorText;
    bool errorInPixel = false;
    std::vector<const char*> attributes;
};

// Reads the record at `record` (its offset already known to lie in the
// image). False, with a refusal, when any word, gated word, text or block
// it names leaves the image.
bool ShaderRecord_Read(const ChunkCheck& check, const uint8_t* record, ShaderRecord* out);
