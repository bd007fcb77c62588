// Checked reading of SHDR records and stage blocks.
#include "graphics/Shader_Reflection.h"

#include <cstring>

#include "data/GameFile_Check.h"

namespace {

// A NUL-terminated name at `offset` from the block's start; offset 0 gives
// the empty name.
bool BlockName(const ChunkCheck& check, const uint8_t* block, const uint8_t* field, const char* what,
               std::string* out)
{
    const uint32_t offset = Image_U32(field);
    if (offset == 0) {
        out->clear();
        return true;
    }
    // left counts the bytes from the block's start to the end of the image. Refusing offset >=
    // left leaves at least one byte for the search below and keeps left - offset from wrapping.
    // The search stops at the image's end, so a name with no terminator is refused instead of
    // being read further.
    const uint64_t left = check.Remaining(block);
    if (offset >= left) return check.Fail(field, "%s lies past the end of the file", what);
    const uint8_t* text = block + offset;
    const void* end = std::memchr(text, 0, size_t(left - offset));
    if (!end) return check.Fail(field, "%s does not end inside the file", what);
    out->assign(reinterpret_cast<const char*>(text), static_cast<const uint8_t*>(end) - text);
    return true;
}

// The table of `count` entries of `entrySize` bytes whose offset (from the
// block's start) stands at `field`.
const uint8_t* Table(const ChunkCheck& check, const uint8_t* block, const uint8_t* field, uint32_t count,
                     uint32_t entrySize, const char* what)
{
    const uint32_t offset = Image_U32(field);
    // An empty table is accepted whatever its offset word says. The block's own address serves as
    // a non-null result, because callers take null for a refusal; with a count of 0 no entry is
    // read through it.
    if (count == 0) return block;
    const uint64_t left = check.Remaining(block);
    if (offset == 0 || offset >= left) {
        check.Fail(field, "the %s table lies outside the file", what);
        return nullptr;
    }
    if (!check.Entries(block + offset, left - offset, count, entrySize, what)) return nullptr;
    return block + offset;
}

}  // namespace

bool ShaderReflection_Read(const ChunkCheck& check, const uint8_t* block, ShaderReflection* out)
{
    *out = ShaderReflection{};
    if (check.Remaining(block) < kShaderBlockHeaderBytes)
        return check.Fail(block, "the shader stage block's header runs past the end of the file");
    out->marker = Image_U32(block);
    const uint32_t buffers = Image_U32(block + 4), variables = Image_U32(block + 8), samplers = Image_U32(block + 12),
                   inputs = Image_U32(block + 20), codeBytes = Image_U32(block + 24);
    // Each table is looked up only if the one before it was accepted, so a null runs through to
    // code and the first refusal is the one reported. The counts have been checked against the
    // image here, so the resize calls below cannot be driven by a count the file has no room for.
    const uint8_t* b = Table(check, block, block + 28, buffers, 20, "constant buffer");
    const uint8_t* v = b ? Table(check, block, block + 32, variables, 32, "shader variable") : nullptr;
    const uint8_t* s = v ? Table(check, block, block + 36, samplers, 12, "sampler") : nullptr;
    const uint8_t* in = s ? Table(check, block, block + 44, inputs, 20, "shader input") : nullptr;
    const uint8_t* code = in ? Table(check, block, block + 48, codeBytes, 1, "shader bytecode") : nullptr;
    if (!code) return false;
    out->buffers.resize(buffers);
    for (uint32_t i = 0; i < buffers; ++i) {
        const uint8_t* e = b + 20 * i;
        ShaderReflectBuffer& r = out->buffers[i];
        if (!BlockName(check, block, e, "constant buffer name", &r.name)) return false;
        r.slot = Image_I32(e + 4);
        r.size = Image_I32(e + 16);
        // Slots 0 to 15 and sizes up to and including 65536 pass. The words are read as signed, so
        // a stored 0xFFFFFFFF is -1 and falls to the lower bound.
        if (r.slot < 0 || r.slot > 15 || r.size < 0 || r.size > 65536)
            return check.Fail(e + 4, "constant buffer %u has slot %d and size %d", i, r.slot, r.size);
    }
    out->variables.resize(variables);
    for (uint32_t i = 0; i < variables; ++i) {
        const uint8_t* e = v + 32 * i;
        ShaderReflectVariable& r = out->variables[i];
        if (!BlockName(check, block, e, "shader variable name", &r.name)) return false;
        r.buffer = Image_I32(e + 4);
        r.offset = Image_I32(e + 8);
        r.size = Image_I32(e + 12);
        r.kind = Image_I32(e + 16);
        r.columns = Image_I32(e + 20);
        r.rows = Image_I32(e + 24);
        r.elements = Image_I32(e + 28);
    }
    out->samplers.resize(samplers);
    for (uint32_t i = 0; i < samplers; ++i) {
        const uint8_t* e = s + 12 * i;
        if (!BlockName(check, block, e, "sampler name", &out->samplers[i].name)) return false;
        out->samplers[i].slot = Image_I32(e + 4);
        if (out->samplers[i].slot < 0 || out->samplers[i].slot > 7)
            return check.Fail(e + 4, "sampler %u has bind slot %d", i, out->samplers[i].slot);
    }
    out->inputs.resize(inputs);
    for (uint32_t i = 0; i < inputs; ++i) {
        const uint8_t* e = in + 20 * i;
        if (!BlockName(check, block, e, "input semantic name", &out->inputs[i].semantic)) return false;
        out->inputs[i].index = Image_I32(e + 4);
    }
    // The length is given explicitly, so zero bytes inside the code are kept and no terminator is
    // needed.
    out->bytecode.assign(reinterpret_cast<const char*>(code), codeBytes);
    return true;
}

bool ShaderRecord_Read(const ChunkCheck& check, const uint8_t* record, ShaderRecord* out)
{
    *out = ShaderRecord{};
    const uint64_t left = check.Remaining(record);
    // The fixed part is 44 bytes: name at 0, kind at 4, six words from 8, the two stage entries at
    // 32 and 36, and the attribute count at 40.
    if (left < 44) return check.Fail(record, "the shader record runs past the end of the file");
    if (!check.RequiredString(record, "shader name", &out->name)) return false;
    const uint32_t kindWord = Image_U32(record + 4);
    // The top bit marks an extended record and is not part of the kind: 0x80000001 gives kind 1
    // with a version word to follow the names.
    out->kind = kindWord & 0x7FFFFFFFu;
    for (int i = 0; i < 6; ++i) out->otherTargets[i] = Image_U32(record + 8 + 4 * i);
    const uint32_t n = Image_U32(record + 40);
    if (!check.Entries(record + 44, left - 44, n, 4, "shader attribute names")) return false;
    out->attributes.resize(n);
    for (uint32_t i = 0; i < n; ++i)
        if (!check.String(record + 44 + 4 * i, "shader attribute name", &out->attributes[i])) return false;
    // Gated words of an extended record: the version, then by version four
    // {offset, length} pairs and two more offsets.
    const uint64_t tail = 44 + 4 * uint64_t(n);
    if (kindWord & 0x80000000u) {
        if (left - tail < 4) return check.Fail(record + 40, "the extended shader record has no version word");
        const uint32_t version = Image_U32(record + tail);
        // Version 1 needs the version word plus 8, version 2 a further 4, which makes 13 words or
        // 52 bytes; the words read below lie inside that length.
        const uint64_t words = version >= 2 ? 13 : version >= 1 ? 9 : 1;
        if (left - tail < 4 * words) return check.Fail(record + tail, "the shader record of version %u runs past the end "
                                                       "of the file", version);
        if (version >= 1)
            for (int i = 0; i < 8; ++i) out->otherTargets[6 + i] = Image_U32(record + tail + 4 + 4 * i);
        if (version >= 2) {
            out->otherTargets[14] = Image_U32(record + tail + 36);
            out->otherTargets[15] = Image_U32(record + tail + 44);
        }
    }
    const uint32_t vertexOffset = Image_U32(record + 32), pixelOffset = Image_U32(record + 36);
    const ImageView& image = check.image;
    if (vertexOffset && pixelOffset) {
        // Just the start of each block is tested here; ShaderReflection_Read measures the header
        // and tables itself.
        if (!image.Fits(vertexOffset, 0) || !image.Fits(pixelOffset, 0))
            return check.Fail(record + 32, "a shader stage block lies outside the file");
        out->hasVertex = out->hasPixel = true;
        return ShaderReflection_Read(check, image.base + vertexOffset, &out->vertex) &&
               ShaderReflection_Read(check, image.base + pixelOffset, &out->pixel);
    }
    // With a single entry set, that entry is the offset of a text instead of a stage block, and
    // which of the two is set tells the stage. With neither set the record is still accepted, with
    // no stages and no text.
    if (vertexOffset || pixelOffset) {
        const char* text = nullptr;
        if (!check.String(record + (vertexOffset ? 32 : 36), "shader error text", &text)) return false;
        out->hasErrorText = true;
        out->errorText = text ? text : "";
        out->errorInPixel = vertexOffset == 0;
    }
    return true;
}
