// The vertex-buffer table, the element writers (checked and unchecked),
// submitting and freezing, and the vertex_* builtins.
#include "graphics/VertexBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ds/Buffer_Table.h"
#include "graphics/D3DTexture.h"
#include "graphics/Shader.h"
#include "graphics/VertexFormat.h"
#include "host/Console.h"
#include "host/Error.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/IBuffer.h"
#include "sprite/GR_Texture.h"

namespace {

// Keeps vertex buffers in a table, fills them vertex by vertex, and draws them either from their
// bytes or from a device copy. VertexBuffer_Begin fixes the format, the element writers append to
// data, VertexBuffer_End records the format as dataFormat, and VertexBuffer_Submit draws. The
// checked writers track a vertex by the element bits in writtenBits, the unchecked ones by
// counting calls in elementCounter; both advance used and vertexCount, and VertexBuffer_SetChecked
// picks the set that scripts call. VertexBuffer_Freeze makes a device copy while keeping the
// bytes, so that copy can be released and made again.
std::vector<CVertexBuffer*> g_table;

constexpr int32_t kSubmitVertices = 16384;

bool Reserve(CVertexBuffer* vb, int64_t bytes)
{
    if (vb->capacity >= vb->used + bytes) return true;
    // Grows by half as much again plus the request, so repeated small writes seldom reallocate: a
    // capacity of 32768 with 32760 used and 20 more wanted becomes 49172.
    int64_t grown = vb->capacity + vb->capacity / 2 + bytes;
    if (grown < vb->used + bytes) grown = vb->used + bytes;
    if (grown > kVertexBufferMaxBytes) return false;
    // realloc leaves the old block valid when it fails, so vb->data is replaced only after the
    // test; a refused write leaves the buffer as it was.
    auto* data = static_cast<uint8_t*>(std::realloc(vb->data, size_t(grown)));
    if (!data) return false;
    std::memset(data + vb->capacity, 0, size_t(grown - vb->capacity));
    vb->data = data;
    vb->capacity = grown;
    return true;
}

// Drops the device buffer of a frozen buffer; its bytes stay.
void ReleaseDevice(CVertexBuffer* vb)
{
    if (!vb->device) return;
    DeviceVertexBuffer_Release(vb->device);
    delete vb->device;
    vb->device = nullptr;
}

void FreeRecord(CVertexBuffer* vb)
{
    if (!vb) return;
    ReleaseDevice(vb);
    std::free(vb->data);
    delete vb;
}

// Alpha 0..1 as a byte, truncated; the range is tested before the
// conversion, so no script value (huge, negative, NaN) converts out of range.
uint32_t ColourWord(int32_t colour, double alpha)
{
    const double scaled = alpha * 255.0;
    // An alpha of 0.5 gives 127.5 and so 127; 1.0 gives 255. The result holds alpha in the top
    // byte above the low 24 bits of the colour.
    const uint32_t a = scaled >= 256.0 ? 255u : scaled > 0.0 ? uint32_t(scaled) : 0u;
    return (uint32_t(colour) & 0xFFFFFFu) | (a << 24);
}

// ---- Unchecked writing ----

CVertexBuffer* Writable(int32_t index)
{
    CVertexBuffer* vb = VertexBuffer_Get(index);
    // Null covers a bad index, a frozen buffer and one not between begin and end; the unchecked
    // writers then do nothing.
    return vb && !vb->frozen && vb->writingFormat != -1 ? vb : nullptr;
}

void AddRaw(CVertexBuffer* vb, const void* bytes, int64_t size)
{
    // Room for a whole vertex of the format, as the checked writers make it.
    const int64_t stride = vb->currentFormat ? vb->currentFormat->stride : 0;
    if (stride > 0 && !Reserve(vb, stride)) return;
    if (!Reserve(vb, size)) return;
    std::memcpy(vb->data + vb->used, bytes, size_t(size));
    vb->used += size;
    // A vertex ends after as many calls as the format has elements, whatever their types or sizes.
    // For position and colour that is two calls; the caller has to write them in declaration
    // order, since the bytes are simply appended.
    if (++vb->elementCounter >= vb->elementCount) {
        ++vb->vertexCount;
        vb->elementCounter = 0;
    }
}

// ---- Checked writing ----

struct ElementWrite {
    const char* builtin;
    int32_t usage;  // 0: any usage (by type only)
    int32_t type;
    int argc;       // registered count, the buffer included
};

const char* FindElement(CVertexBuffer* vb, const ElementWrite& w, const VertexElement** found)
{
    *found = nullptr;
    VertexFormat* f = vb->currentFormat;
    if (!f) return "VERTEX BUILDER: vertex format invalid\n\n";
    bool alreadyWritten = false;
    // Elements already written for this vertex are passed over, so a format with two texture
    // coordinates takes the first call into the first and the second into the second. A third call
    // in the same vertex finds none left and gets the already-written message. Null means success.
    for (const VertexElement& e : f->elements) {
        if (e.type != w.type || (w.usage != 0 && e.usage != w.usage)) continue;
        if (vb->writtenBits & e.bit) {
            alreadyWritten = true;
            continue;
        }
        *found = &e;
        return nullptr;
    }
    return alreadyWritten ? "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"
                          : "VERTEX BUILDER: Vertex format does not contain selected type.\n\n";
}

// The place of the element's bytes, after every check; null after a
// raised message.
uint8_t* CheckedPlace(const ElementWrite& w, int argc, RValue* args)
{
    if (argc != w.argc) {
        Error_Raise("VERTEX BUILDER: Illegal argument count");
        return nullptr;
    }
    CVertexBuffer* vb = VertexBuffer_Get(VXGI32(args, 0));
    if (!vb || vb->frozen) {
        Error_Raise("VERTEX BUILDER: Illegal vertex buffer specified.");
        return nullptr;
    }
    if (vb->writingFormat == -1) {
        Error_Raise("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
        return nullptr;
    }
    VertexFormat* f = vb->currentFormat;
    // Room for the whole vertex is made at its first element. The later ones therefore write
    // inside memory already reserved, and data does not move in the middle of a vertex.
    if (vb->writtenBits == 0 && f && !Reserve(vb, f->stride)) return nullptr;
    const VertexElement* e = nullptr;
    if (const char* message = FindElement(vb, w, &e)) {
        Error_Raise("%s", message);
        return nullptr;
    }
    vb->writtenBits |= e->bit;
    if (w.usage != 0) {
        // Warns once for each lower element bit of the format still unwritten: with position as
        // bit 1 and colour as bit 2, colour first gives one warning. The write goes ahead all the
        // same, since each element has its own offset.
        for (uint32_t bit = 1; bit < e->bit; bit <<= 1) {
            if ((f->elementBits & bit) && !(vb->writtenBits & bit)) {
                DebugConsole.Output("warning - %s - vertex buffer is being filled out of order, should be filled in "
                                    "same order as format declaration\n",
                                    w.builtin);
            }
        }
    }
    // Taken before used moves on, because completing the vertex below advances used by a stride
    // while the caller has yet to store the bytes.
    uint8_t* place = vb->data + vb->used + e->offset;
    // Complete once all bits of the format are set, in whatever order. Clearing writtenBits lets
    // the next call start a new vertex and reserve its room.
    if ((vb->writtenBits & f->elementBits) == f->elementBits) {
        vb->writtenBits = 0;
        ++vb->vertexCount;
        vb->used += f->stride;
    }
    return place;
}

#define BUILTIN(name) void name(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)

void PutFloats(uint8_t* place, RValue* args, int first, int count)
{
    for (int i = 0; i < count; ++i) {
        const float f = VXGF(args, first + i);
        // memcpy because an element's place need not be aligned for a float.
        std::memcpy(place + 4 * i, &f, 4);
    }
}

// Each use makes its own function with its own static w. argcount has to be floats + 1, the buffer
// being the first argument.
#define CHECKED_FLOATS(fn, name, usage, type, argcount, floats)                  \
    BUILTIN(fn)                                                                  \
    {                                                                            \
        result.AssignReal(0.0);                                                  \
        static const ElementWrite w{name, usage, type, argcount};                \
        if (uint8_t* place = CheckedPlace(w, argc, args)) PutFloats(place, args, 1, floats); \
    }
// The numbers are usage, type, argument count and float count. vertex_position and vertex_texcoord
// share type 2 and differ by usage; the vertex_float writers pass usage 0 and take the first
// unwritten element of their type.
CHECKED_FLOATS(F_VertexPosition, "vertex_position", 1, 2, 3, 2)
CHECKED_FLOATS(F_VertexPosition3d, "vertex_position_3d", 1, 3, 4, 3)
CHECKED_FLOATS(F_VertexTexcoord, "vertex_texcoord", 4, 2, 3, 2)
CHECKED_FLOATS(F_VertexNormal, "vertex_normal", 3, 3, 4, 3)
CHECKED_FLOATS(F_VertexFloat1, "vertex_float1", 0, 1, 2, 1)
CHECKED_FLOATS(F_VertexFloat2, "vertex_float2", 0, 2, 3, 2)
CHECKED_FLOATS(F_VertexFloat3, "vertex_float3", 0, 3, 4, 3)
CHECKED_FLOATS(F_VertexFloat4, "vertex_float4", 0, 4, 5, 4)
#undef CHECKED_FLOATS

BUILTIN(F_VertexColour)
{
    result.AssignReal(0.0);
    static const ElementWrite w{"vertex_colour", 2, 5, 3};
    if (uint8_t* place = CheckedPlace(w, argc, args)) {
        const uint32_t word = ColourWord(VXGI32(args, 1), VXGR(args, 2));
        std::memcpy(place, &word, 4);
    }
}

BUILTIN(F_VertexArgb)
{
    result.AssignReal(0.0);
    static const ElementWrite w{"vertex_argb", 2, 5, 2};
    if (uint8_t* place = CheckedPlace(w, argc, args)) {
        const uint32_t word = VXGU32(args, 1);
        std::memcpy(place, &word, 4);
    }
}

BUILTIN(F_VertexUbyte4)
{
    result.AssignReal(0.0);
    static const ElementWrite w{"vertex_ubyte4", 0, 6, 5};
    // Keeps the low byte of each argument, so 300 is stored as 44.
    if (uint8_t* place = CheckedPlace(w, argc, args))
        for (int i = 0; i < 4; ++i) place[i] = uint8_t(VXGU32(args, 1 + i));
}

// ---- Unchecked variants ----

#define UNCHECKED_FLOATS(fn, floats)                         \
    BUILTIN(fn)                                              \
    {                                                        \
        result.AssignReal(0.0);                              \
        CVertexBuffer* vb = argc > floats ? Writable(VXGI32(args, 0)) : nullptr; \
        if (!vb) return;                                     \
        float v[4];                                          \
        for (int i = 0; i < floats; ++i) v[i] = VXGF(args, 1 + i); \
        AddRaw(vb, v, 4 * floats);                           \
    }
// These return with no message when arguments are missing or the buffer is not writable. They do
// not look at the element's type or usage, so the script's order decides where the bytes land.
UNCHECKED_FLOATS(U_Float1, 1)
UNCHECKED_FLOATS(U_Float2, 2)
UNCHECKED_FLOATS(U_Float3, 3)
UNCHECKED_FLOATS(U_Float4, 4)
#undef UNCHECKED_FLOATS

BUILTIN(U_Colour)
{
    result.AssignReal(0.0);
    CVertexBuffer* vb = argc > 2 ? Writable(VXGI32(args, 0)) : nullptr;
    if (!vb) return;
    const uint32_t word = ColourWord(VXGI32(args, 1), VXGR(args, 2));
    AddRaw(vb, &word, 4);
}

BUILTIN(U_Argb)
{
    result.AssignReal(0.0);
    CVertexBuffer* vb = argc > 1 ? Writable(VXGI32(args, 0)) : nullptr;
    if (!vb) return;
    const uint32_t word = VXGU32(args, 1);
    AddRaw(vb, &word, 4);
}

BUILTIN(U_Ubyte4)
{
    result.AssignReal(0.0);
    CVertexBuffer* vb = argc > 4 ? Writable(VXGI32(args, 0)) : nullptr;
    if (!vb) return;
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(VXGU32(args, 1 + i));
    AddRaw(vb, bytes, 4);
}

// ---- Buffers ----

BUILTIN(F_VertexCreateBuffer)
{
    (void)args;
    if (argc != 0) {
        Error_Raise("vertex_create_buffer: Illegal argument count");
        return;
    }
    result.AssignReal(double(VertexBuffer_Create(32768)));
}

BUILTIN(F_VertexCreateBufferExt)
{
    (void)argc;
    const int64_t size = VXGI64(args, 0);
    // Sizes under 256, negative ones included, become 256; one above the limit makes
    // VertexBuffer_Create return -1.
    result.AssignReal(double(VertexBuffer_Create(size < 256 ? 256 : size)));
}

BUILTIN(F_VertexDeleteBuffer)
{
    result.AssignReal(-1.0);
    if (argc != 1) {
        Error_Raise("vertex_delete_buffer: Illegal argument count");
        return;
    }
    const int32_t index = VXGI32(args, 0);
    if (!VertexBuffer_Get(index)) {
        Error_Raise("vertex_delete_buffer: Invalid vertex buffer specified");
        return;
    }
    // Queued drawing goes out before the memory it may refer to is released.
    Graphics_Flush();
    FreeRecord(g_table[size_t(index)]);
    // The free slot is taken again by a later create, so an old handle can come to name a
    // different buffer.
    g_table[size_t(index)] = nullptr;
}

BUILTIN(F_VertexBegin)
{
    (void)result;
    (void)argc;
    VertexBuffer_Begin(VXGI32(args, 0), VXGI32(args, 1));
}

BUILTIN(F_VertexEnd)
{
    (void)result;
    (void)argc;
    VertexBuffer_End(VXGI32(args, 0));
}

BUILTIN(F_VertexSubmit)
{
    result.AssignReal(-1.0);
    if (argc != 3) {
        Error_Raise("vertex_submit: Illegal argument count");
        return;
    }
    CVertexBuffer* vb = VertexBuffer_Get(VXGI32(args, 0));
    if (!vb) {
        Error_Raise("vertex_submit: Illegal vertex buffer specified.");
        return;
    }
    // dataFormat is set by VertexBuffer_End or by FromBuffer; until then there is no layout to
    // draw with.
    if (vb->dataFormat == -1) {
        Error_Raise("vertex_submit: Must finish with vertex_end() before submitting.");
        return;
    }
    const int32_t kind = VXGI32(args, 1);
    // Kinds run from 1 to 6. A frozen buffer is refused as a triangle fan here, while the
    // unchecked variant hands it on to VertexBuffer_Submit, which draws it from the bytes.
    if (kind < 1 || kind > 6 || (kind == kPrimTriangleFan && vb->frozen)) {
        Error_Raise("vertex_submit: Primitive type error.");
        return;
    }
    TextureRecord* t = Shader_ResolveTexture(VXGPtrOrInt(args, 2));
    VertexBuffer_Submit(VXGI32(args, 0), kind, t ? t->deviceTexture : nullptr);
}

BUILTIN(U_VertexSubmit)
{
    result.AssignReal(-1.0);
    if (argc < 3) return;
    TextureRecord* t = Shader_ResolveTexture(VXGPtrOrInt(args, 2));
    VertexBuffer_Submit(VXGI32(args, 0), VXGI32(args, 1), t ? t->deviceTexture : nullptr);
}

BUILTIN(F_VertexFreeze)
{
    result.AssignReal(-1.0);
    if (argc != 1) {
        Error_Raise("vertex_freeze: Illegal argument count");
        return;
    }
    CVertexBuffer* vb = VertexBuffer_Get(VXGI32(args, 0));
    if (vb && vb->writingFormat != -1) {
        Error_Raise("vertex_freeze: must end the vertex builder first");
        return;
    }
    if (!vb || vb->frozen) {
        Error_Raise("vertex_freeze: Illegal vertex buffer specified.");
        return;
    }
    result.AssignReal(double(VertexBuffer_Freeze(vb)));
}

BUILTIN(U_VertexFreeze)
{
    result.AssignReal(-1.0);
    CVertexBuffer* vb = argc > 0 ? VertexBuffer_Get(VXGI32(args, 0)) : nullptr;
    if (vb && !vb->frozen && vb->writingFormat == -1) result.AssignReal(double(VertexBuffer_Freeze(vb)));
}

BUILTIN(F_VertexGetNumber)
{
    result.AssignReal(0.0);
    if (argc != 1) {
        Error_Raise("vertex_get_number: Illegal argument count");
        return;
    }
    CVertexBuffer* vb = VertexBuffer_Get(VXGI32(args, 0));
    if (!vb) {
        Error_Raise("vertex_get_number: specified vertex buffer doesn't exists");
        return;
    }
    result.AssignReal(double(vb->vertexCount));
}

BUILTIN(F_VertexGetBufferSize)
{
    (void)argc;
    result.AssignReal(-1.0);
    CVertexBuffer* vb = VertexBuffer_Get(VXGI32(args, 0));
    if (!vb) {
        Error_Raise("Vertex Buffer index is out of range");
        return;
    }
    result.AssignReal(double(vb->capacity));
}

void FromBuffer(RValue& result, int argc, RValue* args, bool ext)
{
    const char* prefix = ext ? "vertex_create_buffer_from_buffer_ext: " : "vertex_create_buffer_from_buffer: ";
    result.AssignReal(-1.0);
    if (argc != (ext ? 4 : 2)) {
        Error_Raise("%sIllegal argument count", prefix);
        return;
    }
    IBuffer* source = Buffer_Get(VXGI32(args, 0));
    if (!source) {
        Error_Raise("%sspecified buffer doesn't exists", prefix);
        return;
    }
    const int32_t format = VXGI32(args, 1);
    VertexFormat* f = VertexFormat_Get(format);
    if (!f || f->stride <= 0) {
        Error_Raise("%sspecified vertex format doesn't exist", prefix);
        return;
    }
    int64_t size, count;
    if (ext) {
        // The extended form takes a vertex count: 3 vertices of stride 20 give 60 bytes. The plain
        // form divides the used bytes: 50 bytes at stride 20 give 2 vertices, and the last 10
        // bytes are copied but belong to no vertex.
        count = VXGI64(args, 3);
        size = count * int64_t(f->stride);
    } else {
        size = source->UsedSize();
        count = size / f->stride;
    }
    // Counts and sizes out of range give index -1, for which VertexBuffer_Get returns null, so
    // they share the error below with a failed allocation.
    const int32_t index = count >= 0 && count <= INT32_MAX && size >= 0 && size <= kVertexBufferMaxBytes
                              ? VertexBuffer_Create(size < 256 && !ext ? 256 : size)
                              : -1;
    CVertexBuffer* vb = VertexBuffer_Get(index);
    if (!vb) {
        Error_Raise("%scould not create vertex buffer", prefix);
        return;
    }
    const int64_t whole = source->Size();
    if (!ext) {
        if (size > 0) std::memcpy(vb->data, source->Data(), size_t(size));
    } else if (whole > 0 && size > 0) {
        int64_t offset = VXGI64(args, 2);
        if (source->Kind() == 2) {
            // Kind 2 wraps around. A negative offset is brought into range first, -5 of 100
            // becoming 95. With 100 bytes, offset 90 and size 30, the loop copies 10 bytes from 90
            // and then 20 from the start.
            offset %= whole;
            if (offset < 0) offset += whole;
            for (int64_t done = 0; done < size;) {
                const int64_t n = std::min(size - done, whole - offset);
                std::memcpy(vb->data + done, source->Data() + offset, size_t(n));
                done += n;
                offset = 0;
            }
        } else {
            // Other kinds clamp the offset and stop at the source's end: with the same numbers 10
            // bytes are copied and the other 20 stay zero from the allocation.
            offset = std::max<int64_t>(0, std::min(offset, whole - 1));
            std::memcpy(vb->data, source->Data() + offset, size_t(std::min(size, whole - offset)));
        }
    }
    vb->used = size;
    vb->vertexCount = int32_t(count);
    // Setting dataFormat leaves the buffer as VertexBuffer_End would, ready to submit or freeze.
    vb->dataFormat = format;
    result.AssignReal(double(index));
}

BUILTIN(F_VertexFromBuffer) { FromBuffer(result, argc, args, false); }
BUILTIN(F_VertexFromBufferExt) { FromBuffer(result, argc, args, true); }

#undef BUILTIN

struct Swap {
    const char* name;
    BuiltinFunction checked;
    BuiltinFunction unchecked;
};
// Each name carries both versions so that either can be put back later. The spellings have to
// match those in VertexBuffer_RegisterBuiltins.
const Swap kSwaps[] = {
    {"vertex_position", F_VertexPosition, U_Float2},     {"vertex_position_3d", F_VertexPosition3d, U_Float3},
    {"vertex_colour", F_VertexColour, U_Colour},         {"vertex_color", F_VertexColour, U_Colour},
    {"vertex_argb", F_VertexArgb, U_Argb},               {"vertex_texcoord", F_VertexTexcoord, U_Float2},
    {"vertex_normal", F_VertexNormal, U_Float3},         {"vertex_float1", F_VertexFloat1, U_Float1},
    {"vertex_float2", F_VertexFloat2, U_Float2},         {"vertex_float3", F_VertexFloat3, U_Float3},
    {"vertex_float4", F_VertexFloat4, U_Float4},         {"vertex_ubyte4", F_VertexUbyte4, U_Ubyte4},
    {"vertex_submit", F_VertexSubmit, U_VertexSubmit},   {"vertex_freeze", F_VertexFreeze, U_VertexFreeze},
};

}  // namespace

int32_t VertexBuffer_Create(int64_t size)
{
    if (size < 0 || size > kVertexBufferMaxBytes) return -1;
    auto* vb = new CVertexBuffer;
    // calloc of 0 bytes may return null, which would look like a failure, so a size of 0 still
    // allocates one byte; capacity stays 0.
    vb->data = static_cast<uint8_t*>(std::calloc(size_t(size > 0 ? size : 1), 1));
    if (!vb->data) {
        delete vb;
        return -1;
    }
    vb->capacity = size;
    for (size_t i = 0; i < g_table.size(); ++i) {
        if (!g_table[i]) {
            g_table[i] = vb;
            return int32_t(i);
        }
    }
    // The table doubles from 32, and the old size is the first new slot: with 32 in use the next
    // buffer gets index 32 and the table 64 slots.
    const size_t first = g_table.size();
    g_table.resize(first == 0 ? 32 : 2 * first, nullptr);
    g_table[first] = vb;
    return int32_t(first);
}

CVertexBuffer* VertexBuffer_Get(int32_t index)
{
    return index >= 0 && size_t(index) < g_table.size() ? g_table[size_t(index)] : nullptr;
}

void VertexBuffer_AddFloat2(int32_t index, float x, float y)
{
    if (CVertexBuffer* vb = Writable(index)) {
        const float v[2] = {x, y};
        AddRaw(vb, v, 8);
    }
}

void VertexBuffer_AddColour(int32_t index, int32_t colour, double alpha)
{
    if (CVertexBuffer* vb = Writable(index)) {
        const uint32_t word = ColourWord(colour, alpha);
        AddRaw(vb, &word, 4);
    }
}

void VertexBuffer_Begin(int32_t index, int32_t format)
{
    VertexFormat* f = VertexFormat_Get(format);
    if (!f) {
        Error_Raise("Illegal vertex format specified");
        return;
    }
    CVertexBuffer* vb = VertexBuffer_Get(index);
    if (!vb || vb->frozen) {
        Error_Raise("Illegal vertex buffer specified");
        return;
    }
    // Rewinds the buffer without giving up its memory, so refilling it overwrites the old bytes.
    // Both kinds of progress are reset, because checked and unchecked writers keep their own.
    vb->writtenBits = 0;
    vb->writingFormat = format;
    vb->currentFormat = f;
    vb->used = 0;
    vb->vertexCount = 0;
    vb->elementCounter = 0;
    vb->elementCount = uint32_t(f->elements.size());
}

void VertexBuffer_End(int32_t index)
{
    CVertexBuffer* vb = VertexBuffer_Get(index);
    if (!vb) {
        Error_Raise("Illegal vertex buffer specified.");
        return;
    }
    if (vb->writtenBits != 0 || vb->elementCounter != 0) {
        Error_Raise("Must finish writing vertex before end.");
        return;
    }
    vb->dataFormat = vb->writingFormat;
    vb->writingFormat = -1;
    vb->currentFormat = nullptr;
}

void VertexBuffer_Submit(int32_t index, int kind, D3DTexture* texture)
{
    CVertexBuffer* vb = VertexBuffer_Get(index);
    if (!vb || kind < 1 || kind > 6) return;
    // A triangle fan is not drawn from the device buffer and goes on to the copying path.
    if (vb->frozen && kind != kPrimTriangleFan) {
        // A device buffer dropped by VertexBuffers_ReleaseDevice is rebuilt here from the kept
        // bytes on the next submit.
        if (!vb->device && VertexBuffer_Freeze(vb) != 0) return;
        Graphics_DrawVertexBuffer(kind, vb->vertexCount, 0, vb->dataFormat, texture, vb->device);
        return;
    }
    VertexFormat* f = VertexFormat_Get(vb->dataFormat);
    if (!f || f->stride <= 0) {
        Error_Raise("vertex_submit: vertex format invalid");
        return;
    }
    if (!Shader_Current() && !VertexFormat_HasPositionColour(f->usageMask)) {
        Error_Raise("vertex_submit: vertex format not supported by fixed function emulation (at a minimum you need "
                    "position and colour)");
        return;
    }
    // Never more vertices than the bytes written hold.
    const int64_t stride = f->stride;
    int64_t count = std::min<int64_t>(vb->vertexCount, vb->used / stride);
    if (count <= 0) return;
    // Small enough for one batch, any kind can be copied whole. Both limits are exclusive: exactly
    // 16384 vertices take the path below.
    if (count * stride < kGraphicsMaxBatchBytes && count < kSubmitVertices) {
        void* room = Graphics_AllocVerts(kind, texture, vb->dataFormat, int(count));
        if (room) std::memcpy(room, vb->data, size_t(count * stride));
        return;
    }
    // Only lists can be cut into pieces, since their primitives share no vertices; a strip or fan
    // would lose the ones across the cut. unit is the number of vertices per primitive, and 0
    // means the draw is given up.
    int unit = 0;
    if (kind == kPrimPointList) unit = 1;
    if (kind == kPrimLineList) unit = 2;
    if (kind == kPrimTriangleList) unit = 3;
    if (unit == 0) {
        DebugConsole.Output("vertex_submit()::size exceeds maximum allowable size\n");
        return;
    }
    int64_t chunk = std::min<int64_t>(kGraphicsMaxBatchBytes / stride, kSubmitVertices);
    // Rounds down to whole primitives: 16384 vertices become 16383 for triangles, 5461 of them.
    chunk -= chunk % unit;
    // A zero step would keep the loop below from ending.
    if (chunk <= 0) return;
    for (int64_t at = 0; at < count; at += chunk) {
        const int64_t n = std::min(count - at, chunk);
        void* room = Graphics_AllocVerts(kind, texture, vb->dataFormat, int(n));
        if (room) std::memcpy(room, vb->data + at * stride, size_t(n * stride));
    }
}

int32_t VertexBuffer_Freeze(CVertexBuffer* vb)
{
    ReleaseDevice(vb);
    auto* device = new DeviceVertexBuffer;
    const int32_t stride = VertexFormat_Stride(vb->dataFormat);
    const int64_t bytes = int64_t(vb->vertexCount) * stride;
    // Refuses when the counted vertices need more bytes than were written, so the update below
    // reads only written data.
    if (stride <= 0 || bytes > vb->used || !DeviceVertexBuffer_Create(device, vb->dataFormat, vb->vertexCount, 0)) {
        DeviceVertexBuffer_Release(device);
        delete device;
        // No longer frozen, the buffer is drawn by copying on later submits.
        vb->frozen = false;
        return -1;
    }
    DeviceVertexBuffer_Update(device, vb->data, bytes);
    vb->device = device;
    // The bytes stay: a lost device or a released buffer is made again
    // from them.
    vb->frozen = true;
    return 0;
}

void VertexBuffer_SetChecked(bool checked)
{
    for (const Swap& s : kSwaps) Function_Replace(s.name, checked ? s.checked : s.unchecked);
}

void VertexBuffers_ReleaseDevice()
{
    // frozen stays set, which is what makes VertexBuffer_Submit build the device buffer again.
    for (CVertexBuffer* vb : g_table) {
        if (vb) ReleaseDevice(vb);
    }
}

void VertexBuffers_FreeAll()
{
    for (CVertexBuffer*& vb : g_table) {
        FreeRecord(vb);
        vb = nullptr;
    }
    g_table.clear();
}

void VertexBuffer_RegisterBuiltins()
{
    // The checked versions are the ones registered at first. Where a checked function tests argc,
    // it expects the count given here.
    Function_Add("vertex_create_buffer", F_VertexCreateBuffer, 0, 0);
    Function_Add("vertex_create_buffer_ext", F_VertexCreateBufferExt, 1, 0);
    Function_Add("vertex_delete_buffer", F_VertexDeleteBuffer, 1, 0);
    Function_Add("vertex_begin", F_VertexBegin, 2, 0);
    Function_Add("vertex_end", F_VertexEnd, 1, 0);
    Function_Add("vertex_position", F_VertexPosition, 3, 0);
    Function_Add("vertex_position_3d", F_VertexPosition3d, 4, 0);
    Function_Add("vertex_colour", F_VertexColour, 3, 0);
    Function_Add("vertex_color", F_VertexColour, 3, 0);
    Function_Add("vertex_argb", F_VertexArgb, 2, 0);
    Function_Add("vertex_texcoord", F_VertexTexcoord, 3, 0);
    Function_Add("vertex_normal", F_VertexNormal, 4, 0);
    Function_Add("vertex_float1", F_VertexFloat1, 2, 0);
    Function_Add("vertex_float2", F_VertexFloat2, 3, 0);
    Function_Add("vertex_float3", F_VertexFloat3, 4, 0);
    Function_Add("vertex_float4", F_VertexFloat4, 5, 0);
    Function_Add("vertex_ubyte4", F_VertexUbyte4, 5, 0);
    Function_Add("vertex_submit", F_VertexSubmit, 3, 0);
    Function_Add("vertex_freeze", F_VertexFreeze, 1, 0);
    Function_Add("vertex_get_number", F_VertexGetNumber, 1, 0);
    Function_Add("vertex_get_buffer_size", F_VertexGetBufferSize, 1, 0);
    Function_Add("vertex_create_buffer_from_buffer", F_VertexFromBuffer, 2, 0);
    Function_Add("vertex_create_buffer_from_buffer_ext", F_VertexFromBufferExt, 4, 0);
}
