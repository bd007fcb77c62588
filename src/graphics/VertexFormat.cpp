// Vertex formats and their builtins. Ids of script formats come from a
// counter that is never reused; one format at a time is under construction.
#include "graphics/VertexFormat.h"

#include <cstdio>
#include <unordered_map>

#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Builtins.h"
#include "graphics/Graphics_Shaders.h"
#include "host/Console.h"
#include "host/Error.h"
#include "platform/Platform_Device.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"

namespace {

// Builds vertex formats one element at a time and keeps the finished ones in a table keyed by id.
// Script builtins check their arguments and call the building steps, which return an error text or
// null, and the builtins raise that text. The steps must run as begin, any number of adds, then
// end; end moves the format from the building slot into the table, which owns it until it is
// deleted or all are freed. Lookups go through a one-entry cache that has to be cleared whenever
// its format dies.
struct FormatTable {
    std::unordered_map<int32_t, VertexFormat*> formats;
    VertexFormat* cached = nullptr;
    int32_t counter = 0;
    VertexFormat* building = nullptr;
    uint32_t nextBit = 0;
};
FormatTable g_formats;

const char* const kSemantics[15] = {"INVALID",  "POSITION", "COLOR",   "NORMAL",    "TEXCOORD",
                                    "BLENDWEIGHT", "BLENDINDICES", "PSIZE", "TANGENT", "BINORMAL",
                                    "TESSFACTOR", "POSITIONT", "FOG", "DEPTH", "SAMPLE"};

}  // namespace

// Bytes one element occupies. Types 5 and 6 pack four bytes into 4, and an unknown type gives 0,
// so it would not advance the stride.
int VertexFormat_TypeSize(int32_t type)
{
    switch (type) {
    case 1: return 4;
    case 2: return 8;
    case 3: return 12;
    case 4: return 16;
    case 5: case 6: return 4;
    default: return 0;
    }
}

const char* VertexFormat_SemanticName(int32_t usage) { return (usage >= 0 && usage <= 14) ? kSemantics[usage] : "INVALID"; }

DeviceElementFormat VertexFormat_DeviceElementFormat(int32_t type)
{
    switch (type) {
    case 1: return DeviceElementFormat::Float1;
    case 2: return DeviceElementFormat::Float2;
    case 3: return DeviceElementFormat::Float3;
    case 5: return DeviceElementFormat::UNorm4x8;
    case 6: return DeviceElementFormat::UInt4x8;
    // Type 4 lands here too, along with unknown types.
    default: return DeviceElementFormat::Float4;
    }
}

// A miss stores null in the cache, so the pointer lasts only until the format is deleted and
// callers must handle null.
VertexFormat* VertexFormat_Get(int32_t id)
{
    if (g_formats.cached && g_formats.cached->id == id) return g_formats.cached;
    auto found = g_formats.formats.find(id);
    g_formats.cached = found == g_formats.formats.end() ? nullptr : found->second;
    return g_formats.cached;
}

int32_t VertexFormat_Stride(int32_t id)
{
    // A fixed layout's id is its own stride, so 36 returns 36 without a lookup. Negative ids such
    // as -1 have the script bit set and take the lookup path.
    if (!(id & kVertexFormatScriptBit)) return id;
    if (VertexFormat* f = VertexFormat_Get(id)) return f->stride;
    DebugConsole.Output("Invalid vertex format: 0x%x\n", unsigned(id));
    return 1;
}

// Flushes before freeing, so batched work goes out while its formats still exist. A half-built
// format is freed as well. The id counter keeps its value, so later formats get fresh ids.
void VertexFormat_FreeAll()
{
    Graphics_Flush();
    for (auto& [id, f] : g_formats.formats) delete f;
    g_formats.formats.clear();
    g_formats.cached = nullptr;
    delete g_formats.building;
    g_formats.building = nullptr;
}

const char* VertexFormat_Begin()
{
    if (g_formats.building) return "vertex_format_begin(): Can't start a new format, still creating another one.";
    g_formats.building = new VertexFormat;
    g_formats.nextBit = 1;
    return nullptr;
}

const char* VertexFormat_Add(const char* builtin, int32_t type, int32_t usage)
{
    // The returned text lives in this buffer, so it holds only until the next failing add on the
    // same thread.
    static thread_local char message[160];
    if (!g_formats.building) {
        std::snprintf(message, sizeof message, "%s(): haven't started a new format.", builtin);
        return message;
    }
    // The bit starts at 1 and shifts left per element; after 32 elements it has been shifted out
    // to 0, which marks the format as full.
    if (g_formats.nextBit == 0) {
        std::snprintf(message, sizeof message, "%s(): Too many elements", builtin);
        return message;
    }
    VertexFormat* f = g_formats.building;
    // The stride so far is the new element's offset. A float3 position, a colour and a float2
    // texcoord land at 0, 12 and 16, leaving a stride of 24.
    f->elements.push_back({f->stride, type, usage, g_formats.nextBit});
    f->stride += VertexFormat_TypeSize(type);
    f->elementBits |= g_formats.nextBit;
    f->usageMask |= uint32_t(1) << usage;
    g_formats.nextBit <<= 1;
    return nullptr;
}

const char* VertexFormat_End(int32_t* id)
{
    if (!g_formats.building) return "vertex_format_end(): Can't end format, you haven't started one yet.";
    VertexFormat* f = g_formats.building;
    g_formats.building = nullptr;
    f->id = g_formats.counter | kVertexFormatScriptBit;
    ++g_formats.counter;
    for (size_t i = 0; i < f->elements.size(); ++i) {
        const VertexElement& e = f->elements[i];
        int32_t index = 0;
        // Counts earlier elements of the same usage, so two texcoords get semantic indices 0 and 1
        // whatever lies between them.
        for (size_t j = 0; j < i; ++j) index += f->elements[j].usage == e.usage ? 1 : 0;
        f->descs.push_back({e.usage, index, e.type, e.offset});
    }
    g_formats.formats[f->id] = f;
    *id = f->id;
    return nullptr;
}

void VertexFormat_Delete(int32_t id)
{
    // Runs before the lookup, so even an unknown id causes a flush.
    Graphics_Flush();
    auto found = g_formats.formats.find(id);
    if (found == g_formats.formats.end()) return;
    // Lookup reads the cached format's id, so a pointer left here would be read after the delete.
    if (g_formats.cached == found->second) g_formats.cached = nullptr;
    Graphics_ForgetScriptFormatLayouts(id);
    delete found->second;
    g_formats.formats.erase(found);
}

// ---- Builtins -------------------------------------------------------------------

namespace {

#define BUILTIN(name) void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)

void Raise(const char* error)
{
    // Passed as an argument, so a percent sign in the text is not taken as a format directive.
    if (error) Error_Raise("%s", error);
}

BUILTIN(F_VertexFormatBegin)
{
    // Begin yields -1 on success as well; the id comes only from the end call.
    result.AssignReal(-1.0);
    if (argc != 0) {
        Error_Raise("vertex_format_begin(): Illegal argument count");
        return;
    }
    Raise(VertexFormat_Begin());
}

#define VERTEX_ADD(fn, name, type, usage) \
    BUILTIN(fn) { Raise(VertexFormat_Add(name, type, usage)); }
VERTEX_ADD(F_VertexFormatAddPosition, "vertex_format_add_position", 2, 1)
VERTEX_ADD(F_VertexFormatAddPosition3d, "vertex_format_add_position_3d", 3, 1)
VERTEX_ADD(F_VertexFormatAddColour, "vertex_format_add_colour", 5, 2)
VERTEX_ADD(F_VertexFormatAddNormal, "vertex_format_add_normal", 3, 3)
VERTEX_ADD(F_VertexFormatAddTexcoord, "vertex_format_add_textcoord", 2, 4)
#undef VERTEX_ADD

BUILTIN(F_VertexFormatAddCustom)
{
    // Arguments past the two it reads are ignored; fewer cannot be read.
    if (argc < 2) {
        Error_Raise("vertex_format_add_custom(): Illegal argument count");
        return;
    }
    int32_t type = VXGI32(args, 0);
    int32_t usage = VXGI32(args, 1);
    if (type < 1 || type > 6) {
        Error_Raise("vertex_format_add_custom(): illegal types");
        return;
    }
    // Keeps the usage inside the semantic name table and the usage mask's shift below 32.
    if (usage < 1 || usage > 14) {
        Error_Raise("vertex_format_add_custom(): illegal usage");
        return;
    }
    // Blend weights and indices become texcoords, so they share that numbering: one added after a
    // single texcoord gets index 1.
    if (usage == 5 || usage == 6) usage = 4;
    // Its siblings' checks: an open format with room for the element.
    Raise(VertexFormat_Add("vertex_format_add_custom", type, usage));
}

BUILTIN(F_VertexFormatEnd)
{
    int32_t id = -1;
    const char* error = VertexFormat_End(&id);
    if (error) {
        Error_Raise("%s", error);
        return;
    }
    result.AssignReal(double(id));
}

BUILTIN(F_VertexFormatDelete)
{
    if (argc < 1) return;
    VertexFormat_Delete(VXGI32(args, 0));
}

#undef BUILTIN

}  // namespace

void VertexFormat_RegisterBuiltins()
{
    Function_Add("vertex_format_begin", F_VertexFormatBegin, 0, 0);
    Function_Add("vertex_format_add_position", F_VertexFormatAddPosition, 0, 0);
    Function_Add("vertex_format_add_position_3d", F_VertexFormatAddPosition3d, 0, 0);
    Function_Add("vertex_format_add_colour", F_VertexFormatAddColour, 0, 0);
    // Both spellings reach the same function, as with texcoord below.
    Function_Add("vertex_format_add_color", F_VertexFormatAddColour, 0, 0);
    Function_Add("vertex_format_add_normal", F_VertexFormatAddNormal, 0, 0);
    Function_Add("vertex_format_add_textcoord", F_VertexFormatAddTexcoord, 0, 0);
    Function_Add("vertex_format_add_texcoord", F_VertexFormatAddTexcoord, 0, 0);
    Function_Add("vertex_format_add_custom", F_VertexFormatAddCustom, 2, 0);
    Function_Add("vertex_format_end", F_VertexFormatEnd, 0, 0);
    Function_Add("vertex_format_delete", F_VertexFormatDelete, 1, 0);
}
