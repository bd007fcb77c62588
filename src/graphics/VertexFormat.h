// Vertex formats: the engine's three fixed layouts, identified by their
// stride (16, 24, 36), and the formats scripts build element by element,
// whose ids carry bit 0x1000000. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

constexpr int32_t kVertexFormatScriptBit = 0x1000000;

enum class DeviceElementFormat : uint8_t;

enum : int32_t {
    kVertexTypeFloat1 = 1,
    kVertexTypeFloat2 = 2,
    kVertexTypeFloat3 = 3,
    kVertexTypeFloat4 = 4,
    kVertexTypeColour = 5,
    kVertexTypeUByte4 = 6,
};
enum : int32_t {
    kVertexUsagePosition = 1,
    kVertexUsageColour = 2,
    kVertexUsageNormal = 3,
    kVertexUsageTexcoord = 4,
};

struct VertexElement {
    int32_t offset;
    int32_t type;
    int32_t usage;
    uint32_t bit;
};
// The device description of one element.
struct VertexElementDesc {
    int32_t usage;
    int32_t semanticIndex;
    int32_t type;
    int32_t offset;
};

struct VertexFormat {
    int32_t id = 0;
    std::vector<VertexElement> elements;
    std::vector<VertexElementDesc> descs;
    uint32_t elementBits = 0;
    int32_t stride = 0;
    uint32_t usageMask = 0;
};

int VertexFormat_TypeSize(int32_t type);
// The semantic name of a usage ("INVALID" outside 0..14).
const char* VertexFormat_SemanticName(int32_t usage);
// The device format of an element type (Float4 for an unknown one).
DeviceElementFormat VertexFormat_DeviceElementFormat(int32_t type);
VertexFormat* VertexFormat_Get(int32_t id);
// The stride of any format id; an unknown script id prints "Invalid vertex
// format" and gives 1.
int32_t VertexFormat_Stride(int32_t id);
void VertexFormat_FreeAll();

// The building steps behind the builtins; each returns the error text to
// raise, or null.
const char* VertexFormat_Begin();
const char* VertexFormat_Add(const char* builtin, int32_t type, int32_t usage);
const char* VertexFormat_End(int32_t* id);
void VertexFormat_Delete(int32_t id);
