// The drawing device: the objects the renderer draws with (device and
// immediate context, 2D textures and their views, blend, depth-stencil,
// rasterizer and sampler state objects, constant and vertex buffers, vertex
// and pixel shaders, input layouts), in the shape of a Direct3D 11 device,
// backed by OpenGL 3.3 core on the game window's context.
//
// Conventions the renderer relies on:
// - Every image keeps row 0 at the top: texture uploads, render targets and
//   read-back alike. While a render target is bound the clip-space y is
//   negated, so the picture lands upright in the texture; on the back buffer
//   it is not. Triangle winding is judged in the picture, so "clockwise" is
//   the same on both.
// - Clip-space depth runs 0..1 as in Direct3D (the vertex prelude maps it).
// - Matrices go up as the renderer stores them (row vectors, v x M); the
//   shaders apply them as M * v on column vectors, which is the same product.
// - Constant buffers are std140 blocks. Vertex-stage slot n binds to block
//   binding n, pixel-stage slot n to 16 + n; each shader names the blocks it
//   reads with the slot, since one name may not mean two blocks in a program.
// - Results are Direct3D-style codes (below); 0 is success.
//
// Main thread only; every call needs the context current (the window's).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

using DeviceResult = uint32_t;
constexpr DeviceResult kDeviceOk = 0;
constexpr DeviceResult kDeviceFail = 0x80004005;
constexpr DeviceResult kDeviceOutOfMemory = 0x8007000E;
constexpr DeviceResult kDeviceInvalidArg = 0x80070057;
constexpr DeviceResult kDeviceRemoved = 0x887A0005;

// ---- Device ---------------------------------------------------------------

// Makes the device on the current window's context; false without one.
DeviceResult Device_Create();
// Deletes every object the device made and forgets its caches.
void Device_Release();
bool Device_Exists();
// The largest texture side the context accepts.
int Device_MaxTextureSize();
// Test hook: the next present reports a removed device (once).
void Device_InjectRemovedOnNextPresent();
// Stands for a GPU reset seen by the next present: the context is lost and
// the device, made again, gets a fresh one.
void Device_InjectContextResetOnNextPresent();
// Whether the context reports GPU resets (a robust context that loses
// itself on reset); without, a reset shows only as failing calls.
bool Device_HasResetDetection();
// The name the driver gives its renderer ("" without a device).
const char* Device_AdapterDescription();
// The largest anisotropy on offer; 1 when none (anisotropic samplers then
// filter linearly).
float Device_MaxAnisotropy();

// ---- Textures -------------------------------------------------------------

enum class DeviceFormat : uint8_t {
    Unknown,
    RGBA8,    // 8-bit unsigned normalised red, green, blue, alpha
    R16F,
    R32F,
    BGRA4,    // 4 bits per channel, as 16-bit words of B:4 G:4 R:4 A:4 from the top
    R8,
    RG8,
    RGBA16F,
    RGBA32F,
    D24S8,    // depth and stencil
};
int Device_FormatBytesPerPixel(DeviceFormat format);

enum : uint32_t {
    kDeviceBindShaderResource = 0x1,
    kDeviceBindRenderTarget = 0x2,
    kDeviceBindDepthStencil = 0x4,
};

struct DeviceTextureDesc {
    int32_t width = 0;
    int32_t height = 0;
    int32_t mipLevels = 1;
    int32_t samples = 1;  // above 1: a multisampled target, never sampled
    DeviceFormat format = DeviceFormat::Unknown;
    uint32_t bind = kDeviceBindShaderResource;
};

// Pixels of one mip level, rows top first.
struct DeviceSubresource {
    const void* data = nullptr;
    int64_t rowPitch = 0;
};

struct DeviceTexture;

// Creates a texture; initial, when given, holds one entry per mip level.
DeviceResult Device_CreateTexture2D(const DeviceTextureDesc& desc, const DeviceSubresource* initial,
                                    DeviceTexture** out);
void Device_ReleaseTexture(DeviceTexture* texture);
const DeviceTextureDesc& Device_TextureDesc(const DeviceTexture* texture);
// Writes a box of one level (UpdateSubresource); the box must lie inside.
void Device_UpdateTexture(DeviceTexture* texture, int level, int x, int y, int width, int height,
                          const void* data, int64_t rowPitch);
// Copies a box of level 0 into CPU memory, rows top first (the staging copy
// and map of a read-back in one step). The box must lie inside.
DeviceResult Device_ReadTexture(DeviceTexture* texture, int x, int y, int width, int height, void* out,
                                int64_t rowPitch);
// Reads a box of the back buffer, rows top first.
DeviceResult Device_ReadBackBuffer(int x, int y, int width, int height, void* out, int64_t rowPitch);
// Resolves a multisampled texture into a single-sampled one of its size.
void Device_ResolveTexture(DeviceTexture* destination, DeviceTexture* source);
// Copies a box of level 0 between two textures of one format, texel for
// texel (no blending or scaling); both boxes must lie inside. False when
// the device cannot do it.
bool Device_CopyTextureRegion(DeviceTexture* destination, int dx, int dy, DeviceTexture* source, int sx, int sy,
                              int width, int height);
// Quality levels of a sample count for a format: 0 when unsupported.
int Device_MultisampleQualityLevels(DeviceFormat format, int samples);
// True when the format can be sampled, rendered to and blended.
bool Device_FormatSupported(DeviceFormat format);

// ---- State objects --------------------------------------------------------
// Values use the Direct3D 11 numbering: blend factors 1..11, 14, 15;
// comparisons 1..8; stencil operations 1..8; cull 1 none, 2 front, 3 back.

struct DeviceBlendDesc {
    bool enable = false;
    int srcColour = 2, destColour = 1, srcAlpha = 2, destAlpha = 1;
    uint8_t writeMask = 0xF;  // 1 red, 2 green, 4 blue, 8 alpha
};
struct DeviceDepthStencilDesc {
    bool depthEnable = true;
    bool depthWrite = true;
    int depthFunc = 2;
    bool stencilEnable = false;
    uint8_t readMask = 0xFF, writeMask = 0xFF;
    int failOp = 1, depthFailOp = 1, passOp = 1, stencilFunc = 8;
};
struct DeviceRasterizerDesc {
    bool wireframe = false;
    int cull = 3;
    bool frontCounterClockwise = false;
    bool scissor = false;
};
struct DeviceSamplerDesc {
    bool minLinear = false, magLinear = false, mipLinear = false, anisotropic = false;
    bool wrapU = false, wrapV = false;
    float mipBias = 0.0f;
    int maxAnisotropy = 1;
    float minLod = 0.0f, maxLod = 1000.0f;
};

struct DeviceBlendState;
struct DeviceDepthStencilState;
struct DeviceRasterizerState;
struct DeviceSamplerState;

DeviceResult Device_CreateBlendState(const DeviceBlendDesc& desc, DeviceBlendState** out);
DeviceResult Device_CreateDepthStencilState(const DeviceDepthStencilDesc& desc, DeviceDepthStencilState** out);
DeviceResult Device_CreateRasterizerState(const DeviceRasterizerDesc& desc, DeviceRasterizerState** out);
DeviceResult Device_CreateSamplerState(const DeviceSamplerDesc& desc, DeviceSamplerState** out);
void Device_ReleaseBlendState(DeviceBlendState* state);
void Device_ReleaseDepthStencilState(DeviceDepthStencilState* state);
void Device_ReleaseRasterizerState(DeviceRasterizerState* state);
void Device_ReleaseSamplerState(DeviceSamplerState* state);
// The anisotropy a sampler was made with (1 when none was set).
float Device_SamplerAnisotropy(const DeviceSamplerState* sampler);

// Binding: blend factor (0, 0, 0, 0), sample mask all.
void Device_SetBlendState(DeviceBlendState* state);
void Device_SetDepthStencilState(DeviceDepthStencilState* state, uint32_t stencilRef);
void Device_SetRasterizerState(DeviceRasterizerState* state);
void Device_SetSamplers(int first, int count, DeviceSamplerState* const* samplers);
// Binds a texture for sampling on a pixel stage 0..7; null unbinds.
void Device_SetShaderResource(int stage, DeviceTexture* texture);

// ---- Buffers --------------------------------------------------------------

struct DeviceBuffer;
enum class DeviceMap : uint8_t { Discard, NoOverwrite };

DeviceResult Device_CreateConstantBuffer(int64_t bytes, DeviceBuffer** out);
// Vertex buffer; dynamic ones are written through Device_Map.
DeviceResult Device_CreateVertexBuffer(int64_t bytes, bool dynamic, const void* initial, DeviceBuffer** out);
void Device_ReleaseBuffer(DeviceBuffer* buffer);
int64_t Device_BufferSize(const DeviceBuffer* buffer);
// Replaces the whole contents (constant buffers, default vertex buffers).
void Device_UpdateBuffer(DeviceBuffer* buffer, const void* data, int64_t bytes);
// Maps bytes [offset, offset + bytes) for writing: Discard drops what the
// device may still read, NoOverwrite promises not to touch it.
void* Device_Map(DeviceBuffer* buffer, DeviceMap mode, int64_t offset, int64_t bytes);
void Device_Unmap(DeviceBuffer* buffer);
void Device_SetVSConstantBuffer(int slot, DeviceBuffer* buffer);
void Device_SetPSConstantBuffer(int slot, DeviceBuffer* buffer);

// ---- Shaders and input layouts --------------------------------------------

// A constant block a shader reads, by its name in the source and its slot.
struct DeviceBlockSlot {
    const char* name;
    int slot;
};
// A sampler uniform a pixel shader reads, by name and stage.
struct DeviceSamplerSlot {
    const char* name;
    int stage;
};

struct DeviceVertexShader;
struct DevicePixelShader;

// GLSL 330 sources. The vertex stage writes its clip position through
// device_Position(vec4) of the prelude that Device_VertexPrelude gives;
// it is put in front of the source. Compile logs end up in *log.
// With wrapMain the source is a game's: it writes gl_Position itself in the
// renderer's conventions, and its main is wrapped to apply the flip and the
// depth remap afterwards.
DeviceResult Device_CreateVertexShader(const char* source, const DeviceBlockSlot* blocks, int blockCount,
                                       DeviceVertexShader** out, std::string* log, bool wrapMain = false);
DeviceResult Device_CreatePixelShader(const char* source, const DeviceBlockSlot* blocks, int blockCount,
                                      const DeviceSamplerSlot* samplers, int samplerCount,
                                      DevicePixelShader** out, std::string* log);
// Links the pair now (draws link on first use); the link log in *log when
// it fails.
DeviceResult Device_LinkShaders(DeviceVertexShader* vertex, DevicePixelShader* pixel, std::string* log);
void Device_ReleaseVertexShader(DeviceVertexShader* shader);
void Device_ReleasePixelShader(DevicePixelShader* shader);

enum class DeviceElementFormat : uint8_t { Float1, Float2, Float3, Float4, UNorm4x8, UInt4x8 };
// An input element, read by the vertex shader as the attribute named
// <semantic><index> (POSITION0, COLOR0, TEXCOORD1, ...).
struct DeviceInputElement {
    const char* semantic;
    int semanticIndex;
    DeviceElementFormat format;
    int offset;
};
struct DeviceInputLayout;
DeviceResult Device_CreateInputLayout(const DeviceInputElement* elements, int count,
                                      DeviceVertexShader* shader, DeviceInputLayout** out);
void Device_ReleaseInputLayout(DeviceInputLayout* layout);

// ---- Drawing --------------------------------------------------------------

enum class DeviceTopology : uint8_t { PointList, LineList, LineStrip, TriangleList, TriangleStrip };

void Device_SetShaders(DeviceVertexShader* vertex, DevicePixelShader* pixel);
void Device_SetInputLayout(DeviceInputLayout* layout);
void Device_SetVertexBuffer(DeviceBuffer* buffer, int stride, int64_t offset);
void Device_SetTopology(DeviceTopology topology);
void Device_Draw(int vertexCount, int firstVertex);

// Render targets: up to 4 colour textures and a depth-stencil texture; all
// null binds the back buffer.
void Device_SetRenderTargets(DeviceTexture* const* colours, int count, DeviceTexture* depth);
// Pixels from the top-left corner of the bound target.
void Device_SetViewport(int x, int y, int width, int height);
void Device_SetScissor(int left, int top, int right, int bottom);
// Direct clears: they ignore the scissor and the write masks. A null target
// is the back buffer.
void Device_ClearRenderTarget(DeviceTexture* target, const float rgba[4]);
void Device_ClearDepthStencil(DeviceTexture* target, float depth, uint8_t stencil);
// The back buffer's size (the window's drawable area).
void Device_BackBufferSize(int* width, int* height);
// Shows the back buffer with the sync interval; kDeviceRemoved when the
// device was lost (then every object must be made again).
DeviceResult Device_Present(int syncInterval);
// Waits for the device to finish (a finish of the GL queue).
void Device_Finish();

// ---- Counting -------------------------------------------------------------
// Calls that reach the device, for tests that check what a change costs.
struct DeviceCounters {
    uint64_t draws = 0;
    uint64_t blendStates = 0, depthStencilStates = 0, rasterizerStates = 0, samplerStates = 0;
    uint64_t constantUpdates = 0;
    uint64_t textureBinds = 0;
    uint64_t maps = 0, discards = 0;
    uint64_t buffersCreated = 0;
    uint64_t texturesCreated = 0;
    uint64_t programsLinked = 0, vertexArrays = 0;
    uint64_t presents = 0;
};
DeviceCounters& Device_Counters();
