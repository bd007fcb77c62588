// The drawing device over OpenGL 3.3 core (see Platform_Device.h for the
// conventions). Objects are thin records around GL names; the context keeps
// a cache of what GL has bound so that unchanged state costs nothing, and
// the pieces that GL ties together where Direct3D keeps them apart are made
// on demand and cached: one program per (vertex, pixel) shader pair, one
// vertex array per (program, input layout), one framebuffer per set of
// render targets.
#include "platform/Platform_Device.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/Platform_GLFunctions.h"
#include "platform/Platform_SDL.h"

// Records the bindings a caller asks for in the single g_dev and turns them into GL calls when
// Device_Draw runs. The setters for states, shaders, layout, vertex buffer, topology and
// rectangles only store; ApplyDrawState then settles targets, program, vertex array, blend, depth,
// raster and rectangles in that order, sending what differs from the applied copies. Textures,
// samplers and constant buffers are bound at once through the same cache. Clears and copies change
// GL directly, then restore state or mark it unknown. Device_Create must succeed first, as it
// loads the function table used throughout.
bool PlatformGL_Load(PlatformGL* gl)
{
    bool ok = true;
// The lookup stands apart from the check, so a missing function turns the result false while the
// rest of the table is still filled.
#define PLATFORM_GL_LOAD(type, name)                                                  \
    gl->name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));             \
    ok = ok && gl->name != nullptr;
    PLATFORM_GL_FUNCTIONS(PLATFORM_GL_LOAD)
#undef PLATFORM_GL_LOAD
    return ok;
}

// The record's address serves as the texture's identity in framebuffer keys, and its GL name as
// the identity in the texture unit cache; a release has to clear both.
struct DeviceTexture {
    DeviceTextureDesc desc;
    GLuint name = 0;
    // Becomes the multisample target when more than one sample is asked for. Uploads, reads and
    // region copies accept only the plain 2D target.
    GLenum target = GL_TEXTURE_2D;
};

// Holds no GL object: blending is context state in GL, so the description is kept and compared
// with the applied one at draw time. The depth-stencil and rasterizer records work the same way.
struct DeviceBlendState {
    DeviceBlendDesc desc;
};
struct DeviceDepthStencilState {
    DeviceDepthStencilDesc desc;
};
struct DeviceRasterizerState {
    DeviceRasterizerDesc desc;
};
struct DeviceSamplerState {
    GLuint name = 0;
};

struct DeviceBuffer {
    GLuint name = 0;
    GLenum target = GL_ARRAY_BUFFER;
    // Bounds updates and maps, and gives the size of the new storage when a discarding map
    // replaces the old one.
    int64_t size = 0;
    bool dynamic = false;
};

// Constant blocks by name and slot; samplers by name and stage.
using DeviceNamedSlots = std::vector<std::pair<std::string, int>>;

// A compiled stage plus the slots its blocks should use. Version 3.30 shaders cannot state a
// block's binding in the source, so the names are kept until ProgramFor has a linked program in
// which to look them up.
struct DeviceVertexShader {
    GLuint name = 0;
    DeviceNamedSlots blocks;
};
struct DevicePixelShader {
    GLuint name = 0;
    DeviceNamedSlots blocks;
    DeviceNamedSlots samplers;
};

// Attributes are kept by name because their locations are known only once a program is linked;
// PointAttributes looks them up for each program the layout meets.
struct DeviceInputLayout {
    struct Element {
        std::string attribute;
        DeviceElementFormat format;
        int offset;
    };
    std::vector<Element> elements;
};

namespace {

// Block binding of the device's own constants (the clip-space y flip).
constexpr GLuint kFrameBlockBinding = 31;
// Keeps the two stages apart in GL's one list of block bindings: vertex slots 0 to 15 stay as they
// are, pixel slots 0 to 13 become 16 to 29, and the device's own block sits above both.
constexpr GLuint kPixelBlockBase = 16;

// Offers device_Position to shaders that call it themselves. The depth term turns 0..1 into GL's
// -1..1: with w of 1, z of 0 gives -1 and z of 1 gives 1. The closing line directive makes compile
// errors count lines from the start of the caller's source.
const char* const kVertexPrelude =
    "#version 330 core\n"
    "layout(std140) uniform device_Frame { vec4 device_Flip; };\n"
    "vec4 device_Position(vec4 p) { return vec4(p.x, p.y * device_Flip.x, 2.0 * p.z - p.w, p.w); }\n"
    "#line 1\n";
// A game's vertex stage writes gl_Position in the renderer's conventions
// (depth 0..1, y up on every target); its main is wrapped so that the flip
// and the depth remap apply to whatever it wrote.
const char* const kGameVertexPrelude =
    "#version 330 core\n"
    "layout(std140) uniform device_Frame { vec4 device_Flip; };\n"
    "#define main device_GameMain\n"
    "#line 1\n";
// The macro has to be undefined before the real main is written, or this function would be renamed
// as well and the program would have no entry point.
const char* const kGameVertexEpilogue =
    "\n#undef main\n"
    "void main() { device_GameMain(); gl_Position = vec4(gl_Position.x, gl_Position.y * device_Flip.x, "
    "2.0 * gl_Position.z - gl_Position.w, gl_Position.w); }\n";
const char* const kPixelPrelude =
    "#version 330 core\n"
    "#line 1\n";

// How one device format is stored and transferred. The byte count converts row pitches, which
// callers give in bytes, into the pixel counts that GL's row length settings expect.
struct FormatInfo {
    GLint internal;
    GLenum format;
    GLenum type;
    int bytes;
};

FormatInfo Info(DeviceFormat f)
{
    switch (f) {
    case DeviceFormat::RGBA8: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4};
    case DeviceFormat::R16F: return {GL_R16F, GL_RED, GL_HALF_FLOAT, 2};
    case DeviceFormat::R32F: return {GL_R32F, GL_RED, GL_FLOAT, 4};
    case DeviceFormat::BGRA4: return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2};
    case DeviceFormat::R8: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1};
    case DeviceFormat::RG8: return {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2};
    case DeviceFormat::RGBA16F: return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8};
    case DeviceFormat::RGBA32F: return {GL_RGBA32F, GL_RGBA, GL_FLOAT, 16};
    case DeviceFormat::D24S8: return {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4};
    // An internal format of zero marks a format as unsupported; the creation and query functions
    // test for it.
    default: return {0, 0, 0, 0};
    }
}

// Translates the descriptor's factor numbers. Factors 14 and 15 read GL's constant colour, which
// ResetGLState sets to zero, so they act as zero and one. A number outside the listed cases, 1
// among them, gives GL_ZERO.
GLenum BlendFactor(int f)
{
    switch (f) {
    case 2: return GL_ONE;
    case 3: return GL_SRC_COLOR;
    case 4: return GL_ONE_MINUS_SRC_COLOR;
    case 5: return GL_SRC_ALPHA;
    case 6: return GL_ONE_MINUS_SRC_ALPHA;
    case 7: return GL_DST_ALPHA;
    case 8: return GL_ONE_MINUS_DST_ALPHA;
    case 9: return GL_DST_COLOR;
    case 10: return GL_ONE_MINUS_DST_COLOR;
    case 11: return GL_SRC_ALPHA_SATURATE;
    case 14: return GL_CONSTANT_COLOR;
    case 15: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ZERO;
    }
}

// Relies on GL's eight comparison constants being consecutive, from GL_NEVER to GL_ALWAYS: 1 gives
// GL_NEVER, 2 gives GL_LESS and 8 gives GL_ALWAYS. A number outside 1 to 8 passes everything.
GLenum Compare(int f) { return (f >= 1 && f <= 8) ? GLenum(GL_NEVER + f - 1) : GL_ALWAYS; }

GLenum StencilOp(int op)
{
    // The order is the descriptor's numbering, starting at 1. The plain increment and decrement
    // stop at the ends of the range, while the last two wrap around.
    static const GLenum kOps[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return (op >= 1 && op <= 8) ? kOps[op - 1] : GL_KEEP;
}

// Names a set of render targets by the addresses of its textures. The place of a texture matters,
// so the same two textures in swapped colour slots make another key. An address can be reused
// after a delete, so keys that name a texture must be dropped before its record is freed.
struct RenderTargetKey {
    std::array<DeviceTexture*, 4> colours{};
    DeviceTexture* depth = nullptr;
    bool operator<(const RenderTargetKey& o) const
    {
        return std::tie(colours, depth) < std::tie(o.colours, o.depth);
    }
    bool Uses(const DeviceTexture* t) const
    {
        return depth == t || std::find(colours.begin(), colours.end(), t) != colours.end();
    }
    // The empty set stands for the window's back buffer, GL's framebuffer 0.
    bool Empty() const { return !depth && !colours[0] && !colours[1] && !colours[2] && !colours[3]; }
};

// Remembers which buffer and stride the attribute pointers were last set for. The starting stride
// of -1 matches no usual stride, so a new array gets its pointers on first use.
struct VertexArray {
    GLuint name = 0;
    GLuint buffer = 0;
    int stride = -1;
};

// What the context has asked for (Direct3D's bindings) and what GL has
// (the cache that keeps unchanged state from costing calls).
struct DeviceContext {
    // Guards the calls into GL. It is set as the last step of Device_Create, so a half-built
    // device is still treated as absent.
    bool exists = false;
    bool injectRemoved = false;
    // Starts at -1 so that the first present with an interval of 0 or 1 is passed on to SDL.
    int swapInterval = -1;  // the context's, once set
    PlatformGL gl;
    int maxTextureSize = 2048;
    int maxSamples = 0;
    float maxAnisotropy = 1.0f;  // 1: no anisotropic filtering on offer
    bool resetDetection = false;
    std::string adapter;  // the renderer's name, for the OS information map
    // The uniform buffer behind device_Flip; ApplyTargets rewrites it when drawing moves between
    // the back buffer and textures.
    GLuint frameBlock = 0;
    GLuint readFramebuffer = 0, drawFramebuffer = 0;  // scratch, for copies and clears
    DeviceCounters counters;

    // A pair that failed to link stays here as 0, so drawing with it again fails at once instead
    // of linking again.
    std::map<std::pair<DeviceVertexShader*, DevicePixelShader*>, GLuint> programs;
    // The program is part of the key because attribute locations can differ from one program to
    // the next.
    std::map<std::pair<GLuint, DeviceInputLayout*>, VertexArray> vertexArrays;
    std::map<RenderTargetKey, GLuint> framebuffers;

    // Requested.
    DeviceBlendState* blend = nullptr;
    DeviceDepthStencilState* depth = nullptr;
    uint32_t stencilRef = 0;
    DeviceRasterizerState* raster = nullptr;
    DeviceVertexShader* vs = nullptr;
    DevicePixelShader* ps = nullptr;
    DeviceInputLayout* layout = nullptr;
    DeviceBuffer* vertexBuffer = nullptr;
    int stride = 0;
    int64_t vertexOffset = 0;
    DeviceTopology topology = DeviceTopology::TriangleList;
    // The targets last asked for; an empty key means the back buffer.
    RenderTargetKey targets;
    // Kept as x, y, width and height with y measured from the top; ApplyRect converts it once the
    // target's height is known.
    int viewport[4] = {0, 0, 1, 1};
    int scissor[4] = {0, 0, 1, 1};
    // Set whenever the targets, the back buffer's size or GL's own framebuffer binding may have
    // changed, so that ApplyTargets works everything out again.
    bool targetsDirty = true;

    // Applied to GL.
    GLuint boundFramebuffer = ~0u;
    // True while drawing into textures, whose row 0 holds the top of the picture. It decides the y
    // flip, the rectangle conversion and the front face, so it must be current before those are
    // applied.
    bool flipped = false;
    // Zero is neither of the two real values, 1 and -1, so the first ApplyTargets always writes
    // the block.
    float appliedFlip = 0.0f;
    int targetHeight = 0;
    bool targetHasDepth = false;
    GLuint program = 0;
    GLuint vertexArray = 0;
    DeviceBlendDesc appliedBlend;
    DeviceDepthStencilDesc appliedDepth;
    uint32_t appliedStencilRef = 0;
    // Kept apart from appliedDepth because GL's switch also depends on whether the current target
    // has a depth texture.
    bool appliedDepthTest = true;
    DeviceRasterizerDesc appliedRaster;
    // The winding as GL has it, after the flip is taken into account, so it can differ from the
    // descriptor's own flag.
    bool appliedFrontCCW = false;
    GLuint samplers[8] = {};
    GLuint textures[8] = {};
    GLenum textureTargets[8] = {};
    GLuint uniformBuffers[32] = {};
    int appliedViewport[4] = {-1, -1, -1, -1};
    int appliedScissor[4] = {-1, -1, -1, -1};
};

DeviceContext g_dev;

PlatformGL& GL() { return g_dev.gl; }

// Puts all GL state the cache tracks into a known condition.
void ResetGLState()
{
    // The GL calls here and the default descriptors assigned further down must describe the same
    // state. The Apply functions send only differences, so a mismatch would leave GL wrong until
    // some later descriptor happened to change that field.
    PlatformGL& gl = GL();
    // Rows are taken as tightly packed bytes; GL's default of 4 would misread a 3-pixel row of a
    // one-byte format.
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.BlendColor(0, 0, 0, 0);
    gl.Disable(GL_BLEND);
    gl.BlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthMask(GL_TRUE);
    gl.DepthFunc(GL_LESS);
    gl.Disable(GL_STENCIL_TEST);
    gl.StencilMask(0xFF);
    gl.StencilFunc(GL_ALWAYS, 0, 0xFF);
    gl.StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    gl.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    gl.Enable(GL_CULL_FACE);
    gl.CullFace(GL_BACK);
    gl.FrontFace(GL_CW);
    gl.Disable(GL_SCISSOR_TEST);
    g_dev.appliedBlend = DeviceBlendDesc{};
    g_dev.appliedDepth = DeviceDepthStencilDesc{};
    g_dev.appliedDepthTest = true;
    g_dev.appliedStencilRef = 0;
    g_dev.appliedRaster = DeviceRasterizerDesc{};
    g_dev.appliedFrontCCW = false;
    g_dev.boundFramebuffer = ~0u;
    // The all-ones value stands for an unknown binding. It equals no name in use, so the next
    // request always reaches GL.
    g_dev.program = ~0u;
    g_dev.vertexArray = ~0u;
    std::fill(std::begin(g_dev.samplers), std::end(g_dev.samplers), ~0u);
    std::fill(std::begin(g_dev.textures), std::end(g_dev.textures), ~0u);
    std::fill(std::begin(g_dev.uniformBuffers), std::end(g_dev.uniformBuffers), ~0u);
    std::fill(std::begin(g_dev.appliedViewport), std::end(g_dev.appliedViewport), -1);
    std::fill(std::begin(g_dev.appliedScissor), std::end(g_dev.appliedScissor), -1);
    g_dev.appliedFlip = 0.0f;
    g_dev.targetsDirty = true;
}

void BindUniformBuffer(GLuint binding, GLuint buffer)
{
    // Skips a binding that GL already has. Code that deletes a buffer must therefore clear its
    // entry here, since GL may hand the same name to a new buffer.
    if (binding >= 32 || g_dev.uniformBuffers[binding] == buffer) return;
    g_dev.uniformBuffers[binding] = buffer;
    GL().BindBufferBase(GL_UNIFORM_BUFFER, binding, buffer);
}

void BindTextureUnit(int unit, GLenum target, GLuint name)
{
    if (g_dev.textures[unit] == name && g_dev.textureTargets[unit] == target) return;
    PlatformGL& gl = GL();
    gl.ActiveTexture(GL_TEXTURE0 + unit);
    // A unit has a separate binding point for each target, so when a unit moves from a multisample
    // texture to a plain one the old binding is cleared instead of lingering beside the new one.
    if (g_dev.textureTargets[unit] && g_dev.textureTargets[unit] != target && g_dev.textures[unit] != ~0u) {
        gl.BindTexture(g_dev.textureTargets[unit], 0);
    }
    gl.BindTexture(target, name);
    g_dev.textures[unit] = name;
    g_dev.textureTargets[unit] = target;
}

// Uploads need a unit to bind on; unit 7's binding is put back by the next
// draw that samples it.
void BindForUpload(DeviceTexture* t) { BindTextureUnit(7, t->target, t->name); }

GLuint FramebufferFor(const RenderTargetKey& key)
{
    // No texture at all means drawing to the window, which needs no object of its own.
    if (key.Empty()) return 0;
    auto found = g_dev.framebuffers.find(key);
    if (found != g_dev.framebuffers.end()) return found->second;
    PlatformGL& gl = GL();
    GLuint fbo = 0;
    gl.GenFramebuffers(1, &fbo);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    // Slots without a texture stay GL_NONE, so a shader output aimed at a missing target is
    // discarded and later outputs keep their numbers.
    GLenum buffers[4] = {GL_NONE, GL_NONE, GL_NONE, GL_NONE};
    for (int i = 0; i < 4; ++i) {
        DeviceTexture* t = key.colours[i];
        if (!t) continue;
        gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, t->target, t->name, 0);
        buffers[i] = GL_COLOR_ATTACHMENT0 + i;
    }
    // The draw buffer list belongs to the framebuffer object, so setting it once at creation is
    // enough for each later bind.
    gl.DrawBuffers(4, buffers);
    if (key.depth) {
        gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, key.depth->target,
                                key.depth->name, 0);
    }
    // Creating the object also bound it; recording that saves ApplyTargets a second bind.
    g_dev.boundFramebuffer = fbo;
    g_dev.framebuffers.emplace(key, fbo);
    return fbo;
}

void ForgetFramebuffersOf(const DeviceTexture* t)
{
    for (auto it = g_dev.framebuffers.begin(); it != g_dev.framebuffers.end();) {
        if (it->first.Uses(t)) {
            // GL falls back to framebuffer 0 when the bound one is deleted, so the cached name no
            // longer holds and could even be given out again.
            if (g_dev.boundFramebuffer == it->second) g_dev.boundFramebuffer = ~0u;
            GL().DeleteFramebuffers(1, &it->second);
            it = g_dev.framebuffers.erase(it);
        } else {
            ++it;
        }
    }
    // Drawing must not go on into a texture that is being freed, so the request falls back to the
    // back buffer.
    if (g_dev.targets.Uses(t)) {
        g_dev.targets = RenderTargetKey{};
        g_dev.targetsDirty = true;
    }
}

void ApplyRect(const int rect[4], int applied[4], bool scissor)
{
    // rect: x, y, width, height from the top of the target; GL counts rows
    // from the bottom of the back buffer, and from the top of a flipped
    // target.
    int y = g_dev.flipped ? rect[1] : g_dev.targetHeight - rect[1] - rect[3];
    // On a back buffer 600 rows high, a rectangle at y 100 with height 200 starts at GL row 600 -
    // 100 - 200 = 300; on a texture it stays at 100.
    int r[4] = {rect[0], y, rect[2], rect[3]};
    if (std::equal(r, r + 4, applied)) return;
    std::copy(r, r + 4, applied);
    // GL raises an error for a negative width or height, so an inverted rectangle is sent as an
    // empty one.
    if (scissor) GL().Scissor(r[0], r[1], std::max(r[2], 0), std::max(r[3], 0));
    else GL().Viewport(r[0], r[1], std::max(r[2], 0), std::max(r[3], 0));
}

// Binds the framebuffer for the requested targets and derives what the rest of the draw state
// needs from it: the flip, the target height and whether depth exists. It must run before
// ApplyDepthStencil, ApplyRaster and ApplyRect, which read those values.
void ApplyTargets()
{
    if (!g_dev.targetsDirty) return;
    g_dev.targetsDirty = false;
    GLuint fbo = FramebufferFor(g_dev.targets);
    if (g_dev.boundFramebuffer != fbo) {
        GL().BindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
        g_dev.boundFramebuffer = fbo;
    }
    g_dev.flipped = fbo != 0;
    g_dev.targetHasDepth = g_dev.targets.depth != nullptr;
    // The first colour texture in the set gives the height, or the depth texture when there is no
    // colour.
    int h = 0;
    if (fbo) {
        for (DeviceTexture* t : g_dev.targets.colours) {
            if (t) {
                h = t->desc.height;
                break;
            }
        }
        if (!h && g_dev.targets.depth) h = g_dev.targets.depth->desc.height;
    } else {
        int w = 0;
        Device_BackBufferSize(&w, &h);
    }
    g_dev.targetHeight = h;
    // Forces both rectangles to be sent again for the new target, whatever the cache held.
    std::fill(std::begin(g_dev.appliedViewport), std::end(g_dev.appliedViewport), -1);
    std::fill(std::begin(g_dev.appliedScissor), std::end(g_dev.appliedScissor), -1);
    // Textures are drawn upside down in GL's terms, so that their row 0 ends up as the top of the
    // picture; the back buffer is drawn as it is.
    float flip = g_dev.flipped ? -1.0f : 1.0f;
    if (flip != g_dev.appliedFlip) {
        const float data[4] = {flip, 0, 0, 0};
        GL().BindBuffer(GL_UNIFORM_BUFFER, g_dev.frameBlock);
        GL().BufferSubData(GL_UNIFORM_BUFFER, 0, sizeof data, data);
        g_dev.appliedFlip = flip;
    }
    // Sampling shaders aside, the flip is read by the vertex stage through this fixed binding, so
    // it has to be in place before the draw.
    BindUniformBuffer(kFrameBlockBinding, g_dev.frameBlock);
}

void ApplyBlend()
{
    PlatformGL& gl = GL();
    // With no state set, the default description applies, just as ResetGLState assumed.
    DeviceBlendDesc want = g_dev.blend ? g_dev.blend->desc : DeviceBlendDesc{};
    DeviceBlendDesc& have = g_dev.appliedBlend;
    if (want.enable != have.enable) (want.enable ? gl.Enable : gl.Disable)(GL_BLEND);
    if (want.srcColour != have.srcColour || want.destColour != have.destColour ||
        want.srcAlpha != have.srcAlpha || want.destAlpha != have.destAlpha) {
        gl.BlendFuncSeparate(BlendFactor(want.srcColour), BlendFactor(want.destColour),
                             BlendFactor(want.srcAlpha), BlendFactor(want.destAlpha));
    }
    // The mask's bits 1, 2, 4 and 8 stand for red, green, blue and alpha: a mask of 7 writes
    // colour and leaves alpha alone.
    if (want.writeMask != have.writeMask) {
        gl.ColorMask((want.writeMask & 1) != 0, (want.writeMask & 2) != 0, (want.writeMask & 4) != 0,
                     (want.writeMask & 8) != 0);
    }
    // Clears and blits restore GL from this copy, so it must hold what was really sent.
    have = want;
}

void ApplyDepthStencil()
{
    PlatformGL& gl = GL();
    DeviceDepthStencilDesc want = g_dev.depth ? g_dev.depth->desc : DeviceDepthStencilDesc{};
    DeviceDepthStencilDesc& have = g_dev.appliedDepth;
    // Without a depth target nothing is tested, as on a target set without
    // a depth view.
    bool depthTest = want.depthEnable && g_dev.targetHasDepth;
    if (depthTest != g_dev.appliedDepthTest) {
        (depthTest ? gl.Enable : gl.Disable)(GL_DEPTH_TEST);
        g_dev.appliedDepthTest = depthTest;
    }
    // Matters only while the depth test is on, since GL writes no depth when the test is disabled.
    if (want.depthWrite != have.depthWrite) gl.DepthMask(want.depthWrite ? GL_TRUE : GL_FALSE);
    if (want.depthFunc != have.depthFunc) gl.DepthFunc(Compare(want.depthFunc));
    if (want.stencilEnable != have.stencilEnable) (want.stencilEnable ? gl.Enable : gl.Disable)(GL_STENCIL_TEST);
    if (want.writeMask != have.writeMask) gl.StencilMask(want.writeMask);
    // GL takes the function, the reference and the read mask in one call, so a change in one of
    // them sends all three. The reference is compared apart from the descriptor because it is set
    // beside the state object, not inside it.
    if (want.stencilFunc != have.stencilFunc || want.readMask != have.readMask ||
        g_dev.stencilRef != g_dev.appliedStencilRef) {
        gl.StencilFunc(Compare(want.stencilFunc), GLint(g_dev.stencilRef & 0xFF), want.readMask);
        g_dev.appliedStencilRef = g_dev.stencilRef;
    }
    if (want.failOp != have.failOp || want.depthFailOp != have.depthFailOp || want.passOp != have.passOp) {
        gl.StencilOp(StencilOp(want.failOp), StencilOp(want.depthFailOp), StencilOp(want.passOp));
    }
    have = want;
}

void ApplyRaster()
{
    PlatformGL& gl = GL();
    DeviceRasterizerDesc want = g_dev.raster ? g_dev.raster->desc : DeviceRasterizerDesc{};
    DeviceRasterizerDesc& have = g_dev.appliedRaster;
    if (want.wireframe != have.wireframe) gl.PolygonMode(GL_FRONT_AND_BACK, want.wireframe ? GL_LINE : GL_FILL);
    bool cullOn = want.cull == 2 || want.cull == 3;
    bool hadCull = have.cull == 2 || have.cull == 3;
    if (cullOn != hadCull) (cullOn ? gl.Enable : gl.Disable)(GL_CULL_FACE);
    // Only 2 and 3 cull, 2 the front faces and 3 the back ones. The side is sent only while
    // culling is on; going from 2 to no culling and then to 3 still sends it, because the applied
    // value has changed in between.
    if (cullOn && want.cull != have.cull) gl.CullFace(want.cull == 2 ? GL_FRONT : GL_BACK);
    // The flip of a render target mirrors the picture in GL's window
    // coordinates, and with it the winding.
    bool ccw = want.frontCounterClockwise != g_dev.flipped;
    // The two flags combine as an exclusive or: clockwise fronts stay clockwise on the back buffer
    // and become counter-clockwise on a texture. The result can change with the target alone, so
    // it is compared separately from the descriptor.
    if (ccw != g_dev.appliedFrontCCW) {
        gl.FrontFace(ccw ? GL_CCW : GL_CW);
        g_dev.appliedFrontCCW = ccw;
    }
    if (want.scissor != have.scissor) (want.scissor ? gl.Enable : gl.Disable)(GL_SCISSOR_TEST);
    have = want;
}

// The info log of a shader or a program, by the pair of calls that reads it.
std::string InfoLog(GLuint name, PFNGLGETSHADERIVPROC getiv, PFNGLGETSHADERINFOLOGPROC getLog)
{
    GLint length = 0;
    getiv(name, GL_INFO_LOG_LENGTH, &length);
    // At least one byte is reserved, so an empty log still gives a valid buffer; the string is
    // then cut at the terminator GL wrote.
    std::string log(size_t(std::max(length, 1)), '\0');
    getLog(name, length, nullptr, log.data());
    log.resize(std::strlen(log.c_str()));
    return log;
}

GLuint CompileStage(GLenum stage, const char* prelude, const char* source, std::string* log,
                    const char* epilogue = nullptr)
{
    PlatformGL& gl = GL();
    GLuint shader = gl.CreateShader(stage);
    const char* parts[3] = {prelude, source, epilogue};
    // GL joins the parts in order as one source. Without lengths each part must end in a zero
    // byte.
    gl.ShaderSource(shader, epilogue ? 3 : 2, parts, nullptr);
    gl.CompileShader(shader);
    GLint ok = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        if (log) *log = InfoLog(shader, gl.GetShaderiv, gl.GetShaderInfoLog);
        // A failed stage leaves nothing behind: callers get 0 and, if they passed a string, the
        // reason in it.
        gl.DeleteShader(shader);
        return 0;
    }
    return shader;
}

// Returns the linked program for a shader pair, linking it on the first request. The bindings made
// here are stored in the program, so later draws need only make it current.
GLuint ProgramFor(DeviceVertexShader* vs, DevicePixelShader* ps)
{
    auto key = std::make_pair(vs, ps);
    auto found = g_dev.programs.find(key);
    if (found != g_dev.programs.end()) return found->second;
    PlatformGL& gl = GL();
    GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vs->name);
    gl.AttachShader(program, ps->name);
    gl.LinkProgram(program);
    // Detached shaders can be freed as soon as their own record is released; while attached, GL
    // would keep them alive with the program.
    gl.DetachShader(program, vs->name);
    gl.DetachShader(program, ps->name);
    GLint linked = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        gl.DeleteProgram(program);
        program = 0;
    } else {
        ++g_dev.counters.programsLinked;
        GLuint frame = gl.GetUniformBlockIndex(program, "device_Frame");
        // The linker may drop a block that nothing uses, in which case there is no index to bind.
        if (frame != GL_INVALID_INDEX) gl.UniformBlockBinding(program, frame, kFrameBlockBinding);
        for (auto& [name, slot] : vs->blocks) {
            GLuint index = gl.GetUniformBlockIndex(program, name.c_str());
            if (index != GL_INVALID_INDEX) gl.UniformBlockBinding(program, index, GLuint(slot));
        }
        for (auto& [name, slot] : ps->blocks) {
            GLuint index = gl.GetUniformBlockIndex(program, name.c_str());
            if (index != GL_INVALID_INDEX) gl.UniformBlockBinding(program, index, kPixelBlockBase + GLuint(slot));
        }
        // Sampler uniforms are set on the current program, so it has to be made current first, and
        // the cache is told.
        gl.UseProgram(program);
        g_dev.program = program;
        for (auto& [name, stage] : ps->samplers) {
            GLint location = gl.GetUniformLocation(program, name.c_str());
            if (location >= 0) gl.Uniform1i(location, stage);
        }
    }
    // Failures are stored too, as 0.
    g_dev.programs.emplace(key, program);
    return program;
}

// Points the bound vertex array at a buffer. The caller must have bound the array that va
// describes, because GL writes the pointers into whichever array is current.
void PointAttributes(VertexArray& va, GLuint program, DeviceInputLayout* layout, DeviceBuffer* buffer, int stride)
{
    PlatformGL& gl = GL();
    // Each pointer call captures the buffer bound at that moment, so the bind must come first.
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer->name);
    for (auto& e : layout->elements) {
        GLint location = gl.GetAttribLocation(program, e.attribute.c_str());
        // An element the program does not read has no location and is passed over, so one layout
        // can serve shaders that use only part of it.
        if (location < 0) continue;
        const void* offset = reinterpret_cast<const void*>(intptr_t(e.offset));
        switch (e.format) {
        case DeviceElementFormat::Float1: gl.VertexAttribPointer(location, 1, GL_FLOAT, GL_FALSE, stride, offset); break;
        case DeviceElementFormat::Float2: gl.VertexAttribPointer(location, 2, GL_FLOAT, GL_FALSE, stride, offset); break;
        case DeviceElementFormat::Float3: gl.VertexAttribPointer(location, 3, GL_FLOAT, GL_FALSE, stride, offset); break;
        case DeviceElementFormat::Float4: gl.VertexAttribPointer(location, 4, GL_FLOAT, GL_FALSE, stride, offset); break;
        case DeviceElementFormat::UNorm4x8:
            // Normalised bytes reach the shader as floats, 255 becoming 1.0.
            gl.VertexAttribPointer(location, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, offset);
            break;
        // The integer form keeps the bytes whole, as indices need; the ordinary call would turn
        // them into floats.
        case DeviceElementFormat::UInt4x8: gl.VertexAttribIPointer(location, 4, GL_UNSIGNED_BYTE, stride, offset); break;
        }
        gl.EnableVertexAttribArray(GLuint(location));
    }
    va.buffer = buffer->name;
    va.stride = stride;
}

// Brings GL in line with everything requested, just before a draw. False means that nothing may be
// drawn: a shader, the layout or the vertex buffer is missing, or the pair does not link.
bool ApplyDrawState()
{
    if (!g_dev.vs || !g_dev.ps || !g_dev.layout || !g_dev.vertexBuffer) return false;
    PlatformGL& gl = GL();
    // Comes first, since the depth, raster and rectangle steps use the flip and the height worked
    // out here.
    ApplyTargets();
    GLuint program = ProgramFor(g_dev.vs, g_dev.ps);
    if (!program) return false;
    if (g_dev.program != program) {
        gl.UseProgram(program);
        g_dev.program = program;
    }
    auto key = std::make_pair(program, g_dev.layout);
    auto found = g_dev.vertexArrays.find(key);
    if (found == g_dev.vertexArrays.end()) {
        VertexArray va;
        gl.GenVertexArrays(1, &va.name);
        ++g_dev.counters.vertexArrays;
        found = g_dev.vertexArrays.emplace(key, va).first;
    }
    VertexArray& va = found->second;
    if (g_dev.vertexArray != va.name) {
        gl.BindVertexArray(va.name);
        g_dev.vertexArray = va.name;
    }
    // An array serves one program and layout but any buffer: drawing from another buffer, or with
    // another stride, re-points it instead of making a second array.
    if (va.buffer != g_dev.vertexBuffer->name || va.stride != g_dev.stride) {
        PointAttributes(va, program, g_dev.layout, g_dev.vertexBuffer, g_dev.stride);
    }
    ApplyBlend();
    ApplyDepthStencil();
    ApplyRaster();
    // Viewport and scissor come after the targets because their y depends on the target's height.
    ApplyRect(g_dev.viewport, g_dev.appliedViewport, false);
    ApplyRect(g_dev.scissor, g_dev.appliedScissor, true);
    return true;
}

GLenum Mode(DeviceTopology t)
{
    switch (t) {
    case DeviceTopology::LineList: return GL_LINES;
    case DeviceTopology::LineStrip: return GL_LINE_STRIP;
    case DeviceTopology::TriangleList: return GL_TRIANGLES;
    case DeviceTopology::TriangleStrip: return GL_TRIANGLE_STRIP;
    default: return GL_POINTS;
    }
}

// Binds a texture alone to the scratch framebuffer of the given target.
bool AttachScratch(GLenum which, GLuint fbo, DeviceTexture* t)
{
    PlatformGL& gl = GL();
    gl.BindFramebuffer(which, fbo);
    // The bind went around the cache, so its entry is marked unknown; otherwise the next draw
    // could take the scratch framebuffer for its own.
    if (which == GL_DRAW_FRAMEBUFFER) g_dev.boundFramebuffer = ~0u;
    bool depth = t->desc.format == DeviceFormat::D24S8;
    // The scratch object is reused, so one attachment is set and the other is cleared, or a
    // texture from the previous use would remain attached.
    gl.FramebufferTexture2D(which, GL_COLOR_ATTACHMENT0, t->target, depth ? 0 : t->name, 0);
    gl.FramebufferTexture2D(which, GL_DEPTH_STENCIL_ATTACHMENT, t->target, depth ? t->name : 0, 0);
    return gl.CheckFramebufferStatus(which) == GL_FRAMEBUFFER_COMPLETE;
}

// Both flags live outside g_dev on purpose of lifetime: Device_Release and Device_Create replace
// g_dev, and these have to outlast that.
bool g_contextLost = false;
bool g_injectReset = false;

bool HasExtension(const char* name)
{
    PlatformGL& gl = GL();
    GLint count = 0;
    // A core profile lists its extensions one by one instead of in a single string.
    gl.GetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const auto* e = reinterpret_cast<const char*>(gl.GetStringi(GL_EXTENSIONS, GLuint(i)));
        if (e && std::strcmp(e, name) == 0) return true;
    }
    return false;
}

// Anisotropic filtering (core from 4.6, an extension before) and reset
// detection (a robust context whose strategy is to lose itself on reset).
void ReadOptionalFeatures()
{
    PlatformGL& gl = GL();
    GLint major = 0, minor = 0;
    gl.GetIntegerv(GL_MAJOR_VERSION, &major);
    gl.GetIntegerv(GL_MINOR_VERSION, &minor);
    const bool gl46 = major > 4 || (major == 4 && minor >= 6);
    if (gl46 || HasExtension("GL_EXT_texture_filter_anisotropic") ||
        HasExtension("GL_ARB_texture_filter_anisotropic")) {
        GLfloat most = 1.0f;
        gl.GetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &most);
        // Values below 1 are raised to 1, which the rest of the code reads as no anisotropy.
        g_dev.maxAnisotropy = most >= 1.0f ? most : 1.0f;
    }
    // Drops errors the query may have raised, so that a later check does not blame another call
    // for them.
    while (gl.GetError() != GL_NO_ERROR) {
    }
    const bool gl45 = major > 4 || (major == 4 && minor >= 5);
    const char* query = gl45 ? "glGetGraphicsResetStatus"
                        : HasExtension("GL_KHR_robustness") ? "glGetGraphicsResetStatusKHR"
                        : HasExtension("GL_ARB_robustness") ? "glGetGraphicsResetStatusARB"
                                                            : nullptr;
    if (query) {
        // Fetched apart from the required functions, because a context without it is still usable.
        gl.GetGraphicsResetStatus = reinterpret_cast<PFNGLGETGRAPHICSRESETSTATUSPROC>(SDL_GL_GetProcAddress(query));
    }
    GLint strategy = 0;
    if (gl.GetGraphicsResetStatus) gl.GetIntegerv(GL_RESET_NOTIFICATION_STRATEGY, &strategy);
    while (gl.GetError() != GL_NO_ERROR) {
    }
    // Having the function is not enough: the context must also have been made to report resets.
    g_dev.resetDetection = gl.GetGraphicsResetStatus && strategy == GL_LOSE_CONTEXT_ON_RESET;
}

// Whether the context was reset since the last look (the test hook stands
// for a reset that no test can cause).
bool ContextWasReset()
{
    if (g_injectReset) {
        // The hook fires once; the next look goes to GL again.
        g_injectReset = false;
        return true;
    }
    return g_dev.resetDetection && GL().GetGraphicsResetStatus() != GL_NO_ERROR;
}

}  // namespace

// ---- Device -------------------------------------------------------------------

DeviceResult Device_Create()
{
    if (g_dev.exists) return kDeviceOk;
    // A context lost to a GPU reset answers nothing again: a fresh one
    // replaces it before the device's objects are made anew.
    if (g_contextLost) {
        // The lost flag is cleared only after this succeeds, so a failed attempt can be repeated
        // by calling Device_Create again.
        if (!PlatformSDL_RecreateContext()) return kDeviceFail;
        g_contextLost = false;
    }
    if (!PlatformSDL_Window() || !SDL_GL_GetCurrentContext()) return kDeviceFail;
    // The counters are carried across, so they run on over several devices while everything else
    // starts from its defaults.
    DeviceCounters counters = g_dev.counters;
    g_dev = DeviceContext{};
    g_dev.counters = counters;
    // A missing function ends creation with the device still marked absent.
    if (!PlatformGL_Load(&g_dev.gl)) return kDeviceFail;
    PlatformGL& gl = GL();
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &g_dev.maxTextureSize);
    gl.GetIntegerv(GL_MAX_SAMPLES, &g_dev.maxSamples);
    const GLubyte* renderer = gl.GetString(GL_RENDERER);
    g_dev.adapter = renderer ? reinterpret_cast<const char*>(renderer) : "";
    ReadOptionalFeatures();
    gl.GenFramebuffers(1, &g_dev.readFramebuffer);
    gl.GenFramebuffers(1, &g_dev.drawFramebuffer);
    gl.GenBuffers(1, &g_dev.frameBlock);
    gl.BindBuffer(GL_UNIFORM_BUFFER, g_dev.frameBlock);
    const float flip[4] = {1, 0, 0, 0};
    // Gives the block its storage before anything binds it. ApplyTargets writes the real flip
    // later, because ResetGLState leaves the applied value at zero.
    gl.BufferData(GL_UNIFORM_BUFFER, sizeof flip, flip, GL_DYNAMIC_DRAW);
    // Needs the loaded functions, and must come before the first cached call, since the cache is
    // meaningful only from this point.
    ResetGLState();
    g_dev.exists = true;
    return kDeviceOk;
}

void Device_Release()
{
    if (!g_dev.exists) return;
    PlatformGL& gl = GL();
    // Without a current context the delete calls would have nothing to act on, so only the records
    // are dropped.
    if (SDL_GL_GetCurrentContext()) {
        // Unbinds first, so that no object is still in use when it is deleted.
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.BindVertexArray(0);
        gl.UseProgram(0);
        for (auto& [key, program] : g_dev.programs) {
            // Failed pairs are stored as 0 and own nothing.
            if (program) gl.DeleteProgram(program);
        }
        for (auto& [key, va] : g_dev.vertexArrays) gl.DeleteVertexArrays(1, &va.name);
        for (auto& [key, fbo] : g_dev.framebuffers) gl.DeleteFramebuffers(1, &fbo);
        gl.DeleteFramebuffers(1, &g_dev.readFramebuffer);
        gl.DeleteFramebuffers(1, &g_dev.drawFramebuffer);
        gl.DeleteBuffers(1, &g_dev.frameBlock);
    }
    DeviceCounters counters = g_dev.counters;
    // Textures, buffers, shaders and samplers made by callers are not freed here; if they are
    // released while no device exists, just their records are deleted.
    g_dev = DeviceContext{};
    g_dev.counters = counters;
}

void PlatformSDL_ForgetGLObjects() { Device_Release(); }

bool Device_Exists() { return g_dev.exists; }
int Device_MaxTextureSize() { return g_dev.maxTextureSize; }
// Lives in g_dev, so creating or releasing the device cancels it, unlike the context reset hook
// below.
void Device_InjectRemovedOnNextPresent() { g_dev.injectRemoved = true; }
void Device_InjectContextResetOnNextPresent() { g_injectReset = true; }
float Device_MaxAnisotropy() { return g_dev.maxAnisotropy; }
bool Device_HasResetDetection() { return g_dev.resetDetection; }
const char* Device_AdapterDescription() { return g_dev.exists ? g_dev.adapter.c_str() : ""; }

float Device_SamplerAnisotropy(const DeviceSamplerState* sampler)
{
    GLfloat level = 1.0f;
    // Reads the level back from GL instead of from a stored copy, so it shows what the sampler
    // really uses; 1 is the answer when there is no device, sampler or anisotropy.
    if (g_dev.exists && sampler && g_dev.maxAnisotropy > 1.0f) {
        GL().GetSamplerParameterfv(sampler->name, GL_TEXTURE_MAX_ANISOTROPY, &level);
    }
    return level;
}
DeviceCounters& Device_Counters() { return g_dev.counters; }

int Device_FormatBytesPerPixel(DeviceFormat format) { return Info(format).bytes; }

// ---- Textures -----------------------------------------------------------------

DeviceResult Device_CreateTexture2D(const DeviceTextureDesc& desc, const DeviceSubresource* initial,
                                    DeviceTexture** out)
{
    *out = nullptr;
    if (!g_dev.exists) return kDeviceRemoved;
    FormatInfo info = Info(desc.format);
    if (!info.internal || desc.width <= 0 || desc.height <= 0 || desc.mipLevels < 1 ||
        desc.width > g_dev.maxTextureSize || desc.height > g_dev.maxTextureSize) {
        return kDeviceInvalidArg;
    }
    PlatformGL& gl = GL();
    auto* t = new DeviceTexture;
    t->desc = desc;
    gl.GenTextures(1, &t->name);
    // Clears older errors, so that the check after the uploads reports on this texture alone.
    while (gl.GetError() != GL_NO_ERROR) {
    }
    // Multisample textures have no mip levels and take no initial data, so both are ignored on
    // this path.
    if (desc.samples > 1) {
        t->target = GL_TEXTURE_2D_MULTISAMPLE;
        BindForUpload(t);
        gl.TexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, desc.samples, GLenum(info.internal), desc.width,
                                 desc.height, GL_TRUE);
    } else {
        BindForUpload(t);
        int w = desc.width, h = desc.height;
        for (int level = 0; level < desc.mipLevels; ++level) {
            const void* data = nullptr;
            // The array is indexed by level, so when given it must have an entry for each mip
            // level; an entry without data leaves that level allocated but undefined.
            if (initial && initial[level].data) {
                data = initial[level].data;
                // GL wants the row length in pixels: a pitch of 1024 bytes in a 4-byte format
                // gives 256.
                gl.PixelStorei(GL_UNPACK_ROW_LENGTH, GLint(initial[level].rowPitch / info.bytes));
            }
            gl.TexImage2D(GL_TEXTURE_2D, level, info.internal, w, h, 0, info.format, info.type, data);
            // Each side halves, rounding down, and stops at 1: a 5 by 2 texture goes 5x2, 2x1,
            // 1x1.
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
        }
        // Zero means rows as wide as the image; a leftover value would skew uploads that rely on
        // that.
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        // Without this GL expects a full chain down to 1x1 and treats a texture with fewer levels
        // as incomplete.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, desc.mipLevels - 1);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    GLenum error = gl.GetError();
    if (error != GL_NO_ERROR) {
        // The normal release also removes the new name from the unit cache.
        Device_ReleaseTexture(t);
        return error == GL_OUT_OF_MEMORY ? kDeviceOutOfMemory : kDeviceInvalidArg;
    }
    ++g_dev.counters.texturesCreated;
    *out = t;
    return kDeviceOk;
}

void Device_ReleaseTexture(DeviceTexture* t)
{
    if (!t) return;
    if (g_dev.exists) {
        // Must run while the record is still alive, because the cached framebuffers are keyed by
        // its address and a later texture could be given the same one.
        ForgetFramebuffersOf(t);
        for (int unit = 0; unit < 8; ++unit) {
            // GL drops a deleted texture from its units by itself; the cache entry is marked
            // unknown so that a new texture with the same name is bound properly.
            if (g_dev.textures[unit] == t->name) g_dev.textures[unit] = ~0u;
        }
        GL().DeleteTextures(1, &t->name);
    }
    delete t;
}

const DeviceTextureDesc& Device_TextureDesc(const DeviceTexture* texture) { return texture->desc; }

void Device_UpdateTexture(DeviceTexture* t, int level, int x, int y, int width, int height, const void* data,
                          int64_t rowPitch)
{
    // Multisample textures and empty areas are ignored without a report. The area is not compared
    // with the level's size here, so that stays the caller's duty.
    if (!g_dev.exists || !t || t->target != GL_TEXTURE_2D || width <= 0 || height <= 0) return;
    FormatInfo info = Info(t->desc.format);
    PlatformGL& gl = GL();
    BindForUpload(t);
    // A pitch of 0 means tightly packed rows of the given width.
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, GLint(rowPitch / info.bytes));
    gl.TexSubImage2D(GL_TEXTURE_2D, level, x, y, width, height, info.format, info.type, data);
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

DeviceResult Device_ReadTexture(DeviceTexture* t, int x, int y, int width, int height, void* out, int64_t rowPitch)
{
    if (!g_dev.exists) return kDeviceRemoved;
    // The sums are made in 64 bits so that a large offset plus a large size cannot overflow and
    // slip past the check.
    if (!t || t->target != GL_TEXTURE_2D || x < 0 || y < 0 || width <= 0 || height <= 0 ||
        x + int64_t(width) > t->desc.width || y + int64_t(height) > t->desc.height) {
        return kDeviceInvalidArg;
    }
    PlatformGL& gl = GL();
    FormatInfo info = Info(t->desc.format);
    if (!AttachScratch(GL_READ_FRAMEBUFFER, g_dev.readFramebuffer, t)) return kDeviceFail;
    // A depth texture leaves the scratch framebuffer without a colour attachment, so the colour
    // source is switched off.
    gl.ReadBuffer(t->desc.format == DeviceFormat::D24S8 ? GL_NONE : GL_COLOR_ATTACHMENT0);
    gl.PixelStorei(GL_PACK_ROW_LENGTH, GLint(rowPitch / info.bytes));
    // Row 0 of a texture is the top of its picture, and GL reads upwards
    // from row y: the rows come out top first.
    gl.ReadPixels(x, y, width, height, info.format, info.type, out);
    // The pack row length would otherwise carry over into ReadBackBuffer, which sets none.
    gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return kDeviceOk;
}

DeviceResult Device_ReadBackBuffer(int x, int y, int width, int height, void* out, int64_t rowPitch)
{
    if (!g_dev.exists) return kDeviceRemoved;
    int bw = 0, bh = 0;
    Device_BackBufferSize(&bw, &bh);
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + int64_t(width) > bw || y + int64_t(height) > bh) {
        return kDeviceInvalidArg;
    }
    PlatformGL& gl = GL();
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.ReadBuffer(GL_BACK);
    // The back buffer's rows run bottom up: read row by row from the top.
    auto* bytes = static_cast<unsigned char*>(out);
    for (int row = 0; row < height; ++row) {
        // In a buffer 600 rows high, the picture's row 0 is GL's row 599. Pixels come out as 4
        // bytes each, so the pitch must be at least 4 times the width.
        gl.ReadPixels(x, bh - 1 - (y + row), width, 1, GL_RGBA, GL_UNSIGNED_BYTE, bytes + row * rowPitch);
    }
    return kDeviceOk;
}

void Device_ResolveTexture(DeviceTexture* destination, DeviceTexture* source)
{
    if (!g_dev.exists || !destination || !source) return;
    PlatformGL& gl = GL();
    AttachScratch(GL_READ_FRAMEBUFFER, g_dev.readFramebuffer, source);
    AttachScratch(GL_DRAW_FRAMEBUFFER, g_dev.drawFramebuffer, destination);
    gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
    GLenum colour = GL_COLOR_ATTACHMENT0;
    gl.DrawBuffers(1, &colour);
    bool depth = source->desc.format == DeviceFormat::D24S8;
    // The scissor cuts blits too. It is turned off here and put back from the applied state, which
    // is what the cache believes GL has.
    gl.Disable(GL_SCISSOR_TEST);
    gl.BlitFramebuffer(0, 0, source->desc.width, source->desc.height, 0, 0, destination->desc.width,
                       destination->desc.height, depth ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : GL_COLOR_BUFFER_BIT,
                       GL_NEAREST);
    if (g_dev.appliedRaster.scissor) gl.Enable(GL_SCISSOR_TEST);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // The draw framebuffer now belongs to the copy; this makes the next draw bind its own targets
    // again.
    g_dev.targetsDirty = true;
}

bool Device_CopyTextureRegion(DeviceTexture* destination, int dx, int dy, DeviceTexture* source, int sx, int sy,
                              int width, int height)
{
    if (!g_dev.exists || !destination || !source || width <= 0 || height <= 0) return false;
    const DeviceTextureDesc &d = destination->desc, &s = source->desc;
    if (d.format != s.format || d.format == DeviceFormat::D24S8 || destination->target != GL_TEXTURE_2D ||
        source->target != GL_TEXTURE_2D || sx < 0 || sy < 0 || dx < 0 || dy < 0 ||
        sx + int64_t(width) > s.width || sy + int64_t(height) > s.height || dx + int64_t(width) > d.width ||
        dy + int64_t(height) > d.height) {
        return false;
    }
    // A texture copied onto itself over an overlapping box is undefined for
    // the blit: such a copy goes through a temporary of the box's size.
    if (destination == source && dx < sx + width && sx < dx + width && dy < sy + height && sy < dy + height) {
        // The box goes out to the temporary and back. In both of those calls source and
        // destination differ, so this branch is not entered a second time.
        DeviceTextureDesc td;
        td.width = width;
        td.height = height;
        td.format = s.format;
        td.bind = kDeviceBindShaderResource | kDeviceBindRenderTarget;
        DeviceTexture* temporary = nullptr;
        if (Device_CreateTexture2D(td, nullptr, &temporary) != kDeviceOk || !temporary) return false;
        const bool ok = Device_CopyTextureRegion(temporary, 0, 0, source, sx, sy, width, height) &&
                        Device_CopyTextureRegion(destination, dx, dy, temporary, 0, 0, width, height);
        Device_ReleaseTexture(temporary);
        return ok;
    }
    PlatformGL& gl = GL();
    bool ok = AttachScratch(GL_READ_FRAMEBUFFER, g_dev.readFramebuffer, source) &&
              AttachScratch(GL_DRAW_FRAMEBUFFER, g_dev.drawFramebuffer, destination);
    if (ok) {
        gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
        GLenum colour = GL_COLOR_ATTACHMENT0;
        gl.DrawBuffers(1, &colour);
        // As in the resolve, a scissor left on would cut the copied box.
        gl.Disable(GL_SCISSOR_TEST);
        gl.BlitFramebuffer(sx, sy, sx + width, sy + height, dx, dy, dx + width, dy + height, GL_COLOR_BUFFER_BIT,
                           GL_NEAREST);
        if (g_dev.appliedRaster.scissor) gl.Enable(GL_SCISSOR_TEST);
    }
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // Set even when the attachment failed, since the draw framebuffer may have been changed by
    // then.
    g_dev.targetsDirty = true;
    return ok;
}

int Device_MultisampleQualityLevels(DeviceFormat format, int samples)
{
    if (!g_dev.exists || !Info(format).internal) return 0;
    // Answers with a single quality level for each sample count up to the context's limit and 0
    // beyond it, so a caller can probe counts by testing for zero.
    return (samples >= 1 && samples <= g_dev.maxSamples) ? 1 : 0;
}

bool Device_FormatSupported(DeviceFormat format)
{
    // The core profile requires every colour format here to be renderable
    // and filterable.
    return Info(format).internal != 0 && format != DeviceFormat::D24S8;
}

// ---- State objects --------------------------------------------------------------

DeviceResult Device_CreateBlendState(const DeviceBlendDesc& desc, DeviceBlendState** out)
{
    *out = new DeviceBlendState{desc};
    // Counts creations only; a release does not lower it.
    ++g_dev.counters.blendStates;
    return kDeviceOk;
}
DeviceResult Device_CreateDepthStencilState(const DeviceDepthStencilDesc& desc, DeviceDepthStencilState** out)
{
    *out = new DeviceDepthStencilState{desc};
    ++g_dev.counters.depthStencilStates;
    return kDeviceOk;
}
DeviceResult Device_CreateRasterizerState(const DeviceRasterizerDesc& desc, DeviceRasterizerState** out)
{
    *out = new DeviceRasterizerState{desc};
    ++g_dev.counters.rasterizerStates;
    return kDeviceOk;
}

DeviceResult Device_CreateSamplerState(const DeviceSamplerDesc& desc, DeviceSamplerState** out)
{
    *out = nullptr;
    if (!g_dev.exists) return kDeviceRemoved;
    PlatformGL& gl = GL();
    auto* s = new DeviceSamplerState;
    gl.GenSamplers(1, &s->name);
    // Anisotropic filtering implies linear filtering in each direction, whatever the separate
    // flags say.
    bool minLinear = desc.minLinear || desc.anisotropic;
    bool mipLinear = desc.mipLinear || desc.anisotropic;
    GLenum minFilter = minLinear ? (mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                                 : (mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
    gl.SamplerParameteri(s->name, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
    gl.SamplerParameteri(s->name, GL_TEXTURE_MAG_FILTER, (desc.magLinear || desc.anisotropic) ? GL_LINEAR : GL_NEAREST);
    gl.SamplerParameteri(s->name, GL_TEXTURE_WRAP_S, desc.wrapU ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    gl.SamplerParameteri(s->name, GL_TEXTURE_WRAP_T, desc.wrapV ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    gl.SamplerParameteri(s->name, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    gl.SamplerParameterf(s->name, GL_TEXTURE_LOD_BIAS, desc.mipBias);
    gl.SamplerParameterf(s->name, GL_TEXTURE_MIN_LOD, desc.minLod);
    gl.SamplerParameterf(s->name, GL_TEXTURE_MAX_LOD, desc.maxLod);
    // Where the context offers no anisotropy the filter stays linear.
    if (desc.anisotropic && g_dev.maxAnisotropy > 1.0f) {
        // A request for 16 where the context offers 8 is set to 8, and a request below 1 becomes
        // 1.
        const float level = std::clamp(float(desc.maxAnisotropy), 1.0f, g_dev.maxAnisotropy);
        gl.SamplerParameterf(s->name, GL_TEXTURE_MAX_ANISOTROPY, level);
    }
    ++g_dev.counters.samplerStates;
    *out = s;
    return kDeviceOk;
}

void Device_ReleaseBlendState(DeviceBlendState* state)
{
    // The request is dropped, so the next draw uses the default state. The applied copy is held by
    // value and stays valid after the delete.
    if (g_dev.blend == state) g_dev.blend = nullptr;
    delete state;
}
void Device_ReleaseDepthStencilState(DeviceDepthStencilState* state)
{
    if (g_dev.depth == state) g_dev.depth = nullptr;
    delete state;
}
void Device_ReleaseRasterizerState(DeviceRasterizerState* state)
{
    if (g_dev.raster == state) g_dev.raster = nullptr;
    delete state;
}
void Device_ReleaseSamplerState(DeviceSamplerState* state)
{
    if (!state) return;
    if (g_dev.exists) {
        for (int unit = 0; unit < 8; ++unit) {
            if (g_dev.samplers[unit] == state->name) {
                // Unit 0 of the cache and GL agree on no sampler after this, so the name can be
                // deleted and reused without a stale match.
                GL().BindSampler(GLuint(unit), 0);
                g_dev.samplers[unit] = 0;
            }
        }
        GL().DeleteSamplers(1, &state->name);
    }
    delete state;
}

// Stored only; ApplyBlend compares it at the next draw, so switching back and forth between draws
// costs no GL calls.
void Device_SetBlendState(DeviceBlendState* state) { g_dev.blend = state; }
void Device_SetDepthStencilState(DeviceDepthStencilState* state, uint32_t stencilRef)
{
    g_dev.depth = state;
    g_dev.stencilRef = stencilRef;
}
void Device_SetRasterizerState(DeviceRasterizerState* state) { g_dev.raster = state; }

void Device_SetSamplers(int first, int count, DeviceSamplerState* const* samplers)
{
    if (!g_dev.exists) return;
    for (int i = 0; i < count; ++i) {
        int unit = first + i;
        // Units outside 0 to 7 are passed over while the rest of the run is still bound: a first
        // of 6 with a count of 4 sets units 6 and 7.
        if (unit < 0 || unit >= 8) continue;
        // Without a sampler object GL falls back on the texture's own parameters, which creation
        // set to nearest filtering.
        GLuint name = samplers[i] ? samplers[i]->name : 0;
        if (g_dev.samplers[unit] == name) continue;
        GL().BindSampler(GLuint(unit), name);
        g_dev.samplers[unit] = name;
    }
}

void Device_SetShaderResource(int stage, DeviceTexture* texture)
{
    if (!g_dev.exists || stage < 0 || stage >= 8) return;
    // Counts requests, including those the cache then finds unchanged.
    ++g_dev.counters.textureBinds;
    if (texture) BindTextureUnit(stage, texture->target, texture->name);
    else BindTextureUnit(stage, GL_TEXTURE_2D, 0);
}

// ---- Buffers --------------------------------------------------------------------

namespace {
DeviceResult MakeBuffer(GLenum target, int64_t bytes, GLenum usage, const void* initial, bool dynamic,
                        DeviceBuffer** out)
{
    *out = nullptr;
    if (!g_dev.exists) return kDeviceRemoved;
    if (bytes <= 0) return kDeviceInvalidArg;
    PlatformGL& gl = GL();
    // Older errors are cleared, so an out-of-memory report below belongs to this buffer.
    while (gl.GetError() != GL_NO_ERROR) {
    }
    auto* b = new DeviceBuffer;
    b->target = target;
    b->size = bytes;
    b->dynamic = dynamic;
    gl.GenBuffers(1, &b->name);
    gl.BindBuffer(target, b->name);
    // Without initial data the storage is allocated but its contents are undefined until written.
    gl.BufferData(target, GLsizeiptr(bytes), initial, usage);
    if (gl.GetError() == GL_OUT_OF_MEMORY) {
        gl.DeleteBuffers(1, &b->name);
        delete b;
        return kDeviceOutOfMemory;
    }
    ++g_dev.counters.buffersCreated;
    *out = b;
    return kDeviceOk;
}
}  // namespace

DeviceResult Device_CreateConstantBuffer(int64_t bytes, DeviceBuffer** out)
{
    return MakeBuffer(GL_UNIFORM_BUFFER, bytes, GL_DYNAMIC_DRAW, nullptr, false, out);
}

DeviceResult Device_CreateVertexBuffer(int64_t bytes, bool dynamic, const void* initial, DeviceBuffer** out)
{
    // A dynamic buffer is announced to GL as one that is rewritten often, a static one as filled
    // once; this is a hint and limits no later call.
    return MakeBuffer(GL_ARRAY_BUFFER, bytes, dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW, initial, dynamic, out);
}

void Device_ReleaseBuffer(DeviceBuffer* buffer)
{
    if (!buffer) return;
    if (g_dev.exists) {
        for (auto& bound : g_dev.uniformBuffers) {
            // GL may give the deleted name to the next buffer, and a stale entry would then make
            // BindUniformBuffer skip a bind that is needed.
            if (bound == buffer->name) bound = ~0u;
        }
        for (auto& [key, va] : g_dev.vertexArrays) {
            // Makes any array that pointed here be set up again on its next use, even if a new
            // buffer receives the same name.
            if (va.buffer == buffer->name) va.buffer = 0, va.stride = -1;
        }
        GL().DeleteBuffers(1, &buffer->name);
    }
    if (g_dev.vertexBuffer == buffer) g_dev.vertexBuffer = nullptr;
    delete buffer;
}

int64_t Device_BufferSize(const DeviceBuffer* buffer) { return buffer ? buffer->size : 0; }

void Device_UpdateBuffer(DeviceBuffer* buffer, const void* data, int64_t bytes)
{
    if (!g_dev.exists || !buffer) return;
    ++g_dev.counters.constantUpdates;
    GL().BindBuffer(buffer->target, buffer->name);
    // Writes from the buffer's start and cuts the length to its size; a shorter update leaves the
    // tail as it was.
    GL().BufferSubData(buffer->target, 0, GLsizeiptr(std::min(bytes, buffer->size)), data);
}

void* Device_Map(DeviceBuffer* buffer, DeviceMap mode, int64_t offset, int64_t bytes)
{
    // A range that is empty or reaches outside the buffer gives null, so the result has to be
    // checked before writing.
    if (!g_dev.exists || !buffer || offset < 0 || bytes <= 0 || offset + bytes > buffer->size) return nullptr;
    ++g_dev.counters.maps;
    PlatformGL& gl = GL();
    gl.BindBuffer(buffer->target, buffer->name);
    GLbitfield access = GL_MAP_WRITE_BIT;
    if (mode == DeviceMap::Discard) {
        ++g_dev.counters.discards;
        // The whole store is dropped and given new storage (orphaned), so a
        // device still reading the old contents is never waited for; mapping
        // with the invalidate bit alone makes software drivers wait.
        gl.BufferData(buffer->target, GLsizeiptr(buffer->size), nullptr, GL_STREAM_DRAW);
        access |= GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
    } else {
        // Nothing is waited for in this mode: the caller must write only to ranges that no earlier
        // draw still reads.
        access |= GL_MAP_UNSYNCHRONIZED_BIT;
    }
    return gl.MapBufferRange(buffer->target, GLintptr(offset), GLsizeiptr(bytes), access);
}

void Device_Unmap(DeviceBuffer* buffer)
{
    if (!g_dev.exists || !buffer) return;
    // Another buffer may have been bound to this target since the map, so the right one is bound
    // again first.
    GL().BindBuffer(buffer->target, buffer->name);
    GL().UnmapBuffer(buffer->target);
}

void Device_SetVSConstantBuffer(int slot, DeviceBuffer* buffer)
{
    if (!g_dev.exists || slot < 0 || slot >= 16) return;
    // Vertex slots map straight onto bindings 0 to 15. A null buffer clears the slot.
    BindUniformBuffer(GLuint(slot), buffer ? buffer->name : 0);
}

void Device_SetPSConstantBuffer(int slot, DeviceBuffer* buffer)
{
    if (!g_dev.exists || slot < 0 || slot >= 14) return;
    // The limit of 14 keeps pixel slots at 16 to 29, clear of the device's own binding at 31.
    BindUniformBuffer(kPixelBlockBase + GLuint(slot), buffer ? buffer->name : 0);
}

// ---- Shaders --------------------------------------------------------------------

DeviceResult Device_CreateVertexShader(const char* source, const DeviceBlockSlot* blocks, int blockCount,
                                       DeviceVertexShader** out, std::string* log, bool wrapMain)
{
    *out = nullptr;
    if (!g_dev.exists) return kDeviceRemoved;
    if (!source) return kDeviceInvalidArg;
    // With wrapMain the source writes gl_Position as it likes and the appended main converts it;
    // without it the source is expected to use device_Position where it wants the conversion.
    GLuint name = wrapMain ? CompileStage(GL_VERTEX_SHADER, kGameVertexPrelude, source, log, kGameVertexEpilogue)
                           : CompileStage(GL_VERTEX_SHADER, kVertexPrelude, source, log);
    if (!name) return kDeviceInvalidArg;
    auto* s = new DeviceVertexShader;
    s->name = name;
    // The names are copied, so the caller's table is needed only during this call.
    for (int i = 0; i < blockCount; ++i) s->blocks.emplace_back(blocks[i].name, blocks[i].slot);
    *out = s;
    return kDeviceOk;
}

DeviceResult Device_CreatePixelShader(const char* source, const DeviceBlockSlot* blocks, int blockCount,
                                      const DeviceSamplerSlot* samplers, int samplerCount, DevicePixelShader** out,
                                      std::string* log)
{
    *out = nullptr;
    if (!g_dev.exists) return kDeviceRemoved;
    if (!source) return kDeviceInvalidArg;
    GLuint name = CompileStage(GL_FRAGMENT_SHADER, kPixelPrelude, source, log);
    if (!name) return kDeviceInvalidArg;
    auto* s = new DevicePixelShader;
    s->name = name;
    for (int i = 0; i < blockCount; ++i) s->blocks.emplace_back(blocks[i].name, blocks[i].slot);
    // The names wait here for ProgramFor, which ties each sampler uniform to its texture unit
    // after linking.
    for (int i = 0; i < samplerCount; ++i) s->samplers.emplace_back(samplers[i].name, samplers[i].stage);
    *out = s;
    return kDeviceOk;
}

DeviceResult Device_LinkShaders(DeviceVertexShader* vertex, DevicePixelShader* pixel, std::string* log)
{
    if (!g_dev.exists) return kDeviceRemoved;
    if (!vertex || !pixel) return kDeviceInvalidArg;
    // Links ahead of the first draw. A success stays in the cache, so Device_Draw finds it ready.
    GLuint program = ProgramFor(vertex, pixel);
    if (program) return kDeviceOk;
    if (log) {
        // Link once more for the log: the failed program is not kept.
        PlatformGL& gl = GL();
        GLuint p = gl.CreateProgram();
        gl.AttachShader(p, vertex->name);
        gl.AttachShader(p, pixel->name);
        gl.LinkProgram(p);
        *log = InfoLog(p, gl.GetProgramiv, gl.GetProgramInfoLog);
        gl.DetachShader(p, vertex->name);
        gl.DetachShader(p, pixel->name);
        gl.DeleteProgram(p);
    }
    return kDeviceInvalidArg;
}

namespace {
// Deletes the vertex arrays whose (program, layout) key the predicate picks.
template <class Picks>
void ForgetVertexArrays(Picks picks)
{
    for (auto va = g_dev.vertexArrays.begin(); va != g_dev.vertexArrays.end();) {
        if (picks(va->first)) {
            // The bound array is about to go, and its name may come back for a new one, so the
            // cache must not claim it is current.
            if (g_dev.vertexArray == va->second.name) g_dev.vertexArray = ~0u;
            if (g_dev.exists) GL().DeleteVertexArrays(1, &va->second.name);
            va = g_dev.vertexArrays.erase(va);
        } else {
            ++va;
        }
    }
}

template <class Shader>
void ForgetProgramsOf(Shader* shader)
{
    for (auto it = g_dev.programs.begin(); it != g_dev.programs.end();) {
        bool uses;
        if constexpr (std::is_same_v<Shader, DeviceVertexShader>) uses = it->first.first == shader;
        else uses = it->first.second == shader;
        if (!uses) {
            ++it;
            continue;
        }
        GLuint program = it->second;
        // Vertex arrays are keyed by the program's name, which GL may reuse, so they must go
        // together with the program.
        ForgetVertexArrays([program](const auto& key) { return key.first == program; });
        if (program) GL().DeleteProgram(program);
        // Marked unknown so that a new program with the same name is made current properly.
        if (g_dev.program == program) g_dev.program = ~0u;
        it = g_dev.programs.erase(it);
    }
}
}  // namespace

void Device_ReleaseVertexShader(DeviceVertexShader* shader)
{
    if (!shader) return;
    if (g_dev.exists) {
        // Programs are keyed by the shader's address and go first; a later shader at the same
        // address would otherwise find an old program.
        ForgetProgramsOf(shader);
        GL().DeleteShader(shader->name);
    }
    // With no vertex shader set, ApplyDrawState refuses to draw, so the freed record is not read.
    if (g_dev.vs == shader) g_dev.vs = nullptr;
    delete shader;
}

void Device_ReleasePixelShader(DevicePixelShader* shader)
{
    if (!shader) return;
    if (g_dev.exists) {
        ForgetProgramsOf(shader);
        GL().DeleteShader(shader->name);
    }
    if (g_dev.ps == shader) g_dev.ps = nullptr;
    delete shader;
}

DeviceResult Device_CreateInputLayout(const DeviceInputElement* elements, int count, DeviceVertexShader* shader,
                                      DeviceInputLayout** out)
{
    *out = nullptr;
    if (!g_dev.exists) return kDeviceRemoved;
    if (!elements || count <= 0 || count > 32 || !shader) return kDeviceInvalidArg;
    auto* layout = new DeviceInputLayout;
    for (int i = 0; i < count; ++i) {
        // An element's attribute name is its semantic followed by its index: POSITION with index 0
        // looks for an attribute called POSITION0 in the shader.
        layout->elements.push_back(
            {std::string(elements[i].semantic) + std::to_string(elements[i].semanticIndex), elements[i].format,
             elements[i].offset});
    }
    *out = layout;
    return kDeviceOk;
}

void Device_ReleaseInputLayout(DeviceInputLayout* layout)
{
    if (!layout) return;
    // Arrays keyed by this layout's address must go before the record does, since a new layout
    // could take the same address.
    ForgetVertexArrays([layout](const auto& key) { return key.second == layout; });
    if (g_dev.layout == layout) g_dev.layout = nullptr;
    delete layout;
}

// ---- Drawing --------------------------------------------------------------------

void Device_SetShaders(DeviceVertexShader* vertex, DevicePixelShader* pixel)
{
    // Only the pair is recorded; the program for it is found or linked at the next draw.
    g_dev.vs = vertex;
    g_dev.ps = pixel;
}
void Device_SetInputLayout(DeviceInputLayout* layout) { g_dev.layout = layout; }
void Device_SetVertexBuffer(DeviceBuffer* buffer, int stride, int64_t offset)
{
    g_dev.vertexBuffer = buffer;
    g_dev.stride = stride;
    g_dev.vertexOffset = offset;
}
void Device_SetTopology(DeviceTopology topology) { g_dev.topology = topology; }

void Device_Draw(int vertexCount, int firstVertex)
{
    // With no device, no vertices or an incomplete state the call does nothing and is not counted
    // as a draw.
    if (!g_dev.exists || vertexCount <= 0 || !ApplyDrawState()) return;
    // Attributes point at the buffer's start; byte offsets the batch uses
    // are whole vertices, which become the first vertex.
    int64_t first = firstVertex;
    // An offset of 96 with a stride of 32 simply adds 3 to the first vertex. An offset of 100
    // leaves a remainder of 4 and cannot be expressed that way, so the attributes themselves are
    // moved.
    if (g_dev.stride > 0) {
        if (g_dev.vertexOffset % g_dev.stride != 0) {
            // Point the attributes at the offset itself.
            VertexArray& va = g_dev.vertexArrays[std::make_pair(g_dev.program, g_dev.layout)];
            DeviceInputLayout shifted = *g_dev.layout;
            for (auto& e : shifted.elements) e.offset += int(g_dev.vertexOffset);
            PointAttributes(va, g_dev.program, &shifted, g_dev.vertexBuffer, g_dev.stride);
            // The array now points at shifted offsets. The stride of -1 makes the next
            // ApplyDrawState set it up again instead of taking it for the plain layout.
            va.stride = -1;
        } else {
            first += g_dev.vertexOffset / g_dev.stride;
        }
    }
    ++g_dev.counters.draws;
    GL().DrawArrays(Mode(g_dev.topology), GLint(first), vertexCount);
}

void Device_SetRenderTargets(DeviceTexture* const* colours, int count, DeviceTexture* depth)
{
    RenderTargetKey key;
    // Colours past the fourth are ignored, and slots beyond the count stay empty.
    for (int i = 0; i < count && i < 4; ++i) key.colours[size_t(i)] = colours[i];
    key.depth = depth;
    // The key offers only an ordering, so two keys are equal when neither comes before the other.
    bool same = !(key < g_dev.targets) && !(g_dev.targets < key);
    // An unchanged set still goes through when it is marked dirty, as a clear or a present may
    // have moved GL's binding or the size.
    if (same && !g_dev.targetsDirty) return;
    g_dev.targets = key;
    g_dev.targetsDirty = true;
    if (g_dev.exists) ApplyTargets();
}

void Device_SetViewport(int x, int y, int width, int height)
{
    g_dev.viewport[0] = x;
    g_dev.viewport[1] = y;
    g_dev.viewport[2] = width;
    g_dev.viewport[3] = height;
}

void Device_SetScissor(int left, int top, int right, int bottom)
{
    g_dev.scissor[0] = left;
    g_dev.scissor[1] = top;
    // Edges become a size, the form ApplyRect takes: 10, 20, 110, 70 turns into 100 by 50 at 10,
    // 20.
    g_dev.scissor[2] = right - left;
    g_dev.scissor[3] = bottom - top;
}

void Device_ClearRenderTarget(DeviceTexture* target, const float rgba[4])
{
    if (!g_dev.exists) return;
    PlatformGL& gl = GL();
    if (target) {
        if (!AttachScratch(GL_DRAW_FRAMEBUFFER, g_dev.drawFramebuffer, target)) return;
        GLenum colour = GL_COLOR_ATTACHMENT0;
        gl.DrawBuffers(1, &colour);
    } else {
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        g_dev.boundFramebuffer = 0;
    }
    // A GL clear obeys both the scissor and the colour mask. Both are opened up here so that the
    // whole target is cleared in each channel.
    gl.Disable(GL_SCISSOR_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.ClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    // Restored from the applied state, not the requested one: the cache must still match GL when
    // the next draw compares against it.
    const uint8_t mask = g_dev.appliedBlend.writeMask;
    gl.ColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
    if (g_dev.appliedRaster.scissor) gl.Enable(GL_SCISSOR_TEST);
    // The clear may have bound another framebuffer, so the next draw has to settle its targets
    // again.
    g_dev.targetsDirty = true;
}

void Device_ClearDepthStencil(DeviceTexture* target, float depth, uint8_t stencil)
{
    if (!g_dev.exists) return;
    PlatformGL& gl = GL();
    if (target) {
        if (!AttachScratch(GL_DRAW_FRAMEBUFFER, g_dev.drawFramebuffer, target)) return;
    } else {
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        g_dev.boundFramebuffer = 0;
    }
    gl.Disable(GL_SCISSOR_TEST);
    // The write masks limit depth and stencil clears as well, so both are opened first and put
    // back from the applied state afterwards.
    gl.DepthMask(GL_TRUE);
    gl.StencilMask(0xFF);
    gl.ClearDepth(depth);
    gl.ClearStencil(stencil);
    gl.Clear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gl.DepthMask(g_dev.appliedDepth.depthWrite ? GL_TRUE : GL_FALSE);
    gl.StencilMask(g_dev.appliedDepth.writeMask);
    if (g_dev.appliedRaster.scissor) gl.Enable(GL_SCISSOR_TEST);
    g_dev.targetsDirty = true;
}

void Device_BackBufferSize(int* width, int* height)
{
    *width = *height = 0;
    // Asks for the drawable size in pixels, which can exceed the window's size on a high-density
    // display. Without a window both values stay 0.
    if (SDL_Window* window = PlatformSDL_Window()) SDL_GL_GetDrawableSize(window, width, height);
}

DeviceResult Device_Present(int syncInterval)
{
    if (!g_dev.exists) return kDeviceRemoved;
    if (g_dev.injectRemoved) {
        // The hook reports one removal and then lets presents through again.
        g_dev.injectRemoved = false;
        return kDeviceRemoved;
    }
    SDL_Window* window = PlatformSDL_Window();
    if (!window) return kDeviceRemoved;
    if (ContextWasReset()) {
        // Tells the next Device_Create to replace the context. That happens only after the device
        // has been released, because creation returns early while one exists.
        g_contextLost = true;
        return kDeviceRemoved;
    }
    // The interval is a property of the context and stays in force, so it is sent only when it
    // changes.
    if (syncInterval != g_dev.swapInterval) {
        SDL_GL_SetSwapInterval(syncInterval);
        g_dev.swapInterval = syncInterval;
    }
    SDL_GL_SwapWindow(window);
    ++g_dev.counters.presents;
    // The back buffer's size may have followed the window.
    g_dev.targetsDirty = true;
    return kDeviceOk;
}

void Device_Finish()
{
    // Blocks until GL has completed the commands issued so far.
    if (g_dev.exists) GL().Finish();
}
