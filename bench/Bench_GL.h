// What the drawing benchmarks share: a 16 x 16 target on the offscreen
// renderer, the quads they draw, and the anchor they are measured against:
// a hand-written OpenGL loop that writes the same vertices into one array
// and draws them with one call of a minimal program.
#pragma once
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#define GL_GLEXT_PROTOTYPES 0
#include <GL/glcorearb.h>

#include "graphics/D3DTexture.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_RenderState.h"
#include "platform/Platform_Device.h"
#include "platform/Platform_Window.h"

namespace bench_gl {

// One iteration therefore covers 60000 vertices, at 24 bytes each 1440000 bytes of vertex data.
constexpr int kQuads = 10000;

// The attribute pointers in DirectGL hard-code this layout: u, v at byte 0, colour at 8, x, y, z
// at 12, stride 24. Reordering or adding a field means changing those numbers too.
struct Vertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

// Writes six vertices starting at v, so the caller must provide room for all six. The cell depends
// only on i and wraps every 256 quads, which means 10000 quads cover the target 39 times and then
// fill one more row.
inline void WriteQuad(Vertex* v, int i)
{
    // Quad 37 lands at x = 5, y = 2; quad 256 is back at (0, 0).
    const float x = float(i % 16), y = float((i / 16) % 16);
    const uint32_t c = 0xFFFFFFFF;
    // Two triangles share the diagonal from (x + 1, y) to (x, y + 1), whose two corners are
    // written twice because the draw uses no index buffer.
    v[0] = {0, 0, c, x, y, 0};
    v[1] = {1, 0, c, x + 1, y, 0};
    v[2] = {0, 1, c, x, y + 1, 0};
    v[3] = {1, 0, c, x + 1, y, 0};
    v[4] = {1, 1, c, x + 1, y + 1, 0};
    v[5] = {0, 1, c, x, y + 1, 0};
}

struct Renderer {
    D3DTexture* target = nullptr;
    D3DTexture* texture = nullptr;
    Renderer()
    {
        // SDL picks its video driver when video starts, so this has to precede the window's
        // creation. A driver already set in the environment is kept.
        if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
        PlatformWindowDesc desc;
        desc.width = 64;
        desc.height = 64;
        // Graphics_Init runs only once the window exists. A failure ends the process, since no
        // drawing benchmark can run without a renderer.
        if (!Platform_WindowCreate(desc) || !Graphics_Init(64, 64, 0)) std::abort();
        target = D3DTexture_Create(16, 16, 0, kTexCreateRenderTarget, kTexFormatRGBA8);
        texture = D3DTexture_Create(8, 8, 0, 0, kTexFormatRGBA8);
        // Opaque white texels leave the vertex colour unchanged when the two are multiplied.
        std::memset(texture->pixels, 0xFF, 8 * 8 * 4);
        Graphics_SetRenderTarget(0, target);
        Graphics_SetViewPort(0, 0, 16, 16);
        Graphics_SetViewArea(0, 0, 16, 16, 0);
    }
};

inline Renderer& TheRenderer()
{
    // Built on the first call and shared from then on, so the process sets up one window and one
    // device however many benchmarks ask.
    static Renderer r;
    return r;
}

// The anchor: the same vertices written into one array and drawn with one
// call of a minimal program, straight on OpenGL.
struct DirectGL {
    PFNGLBINDBUFFERPROC BindBuffer;
    PFNGLBUFFERDATAPROC BufferData;
    PFNGLDRAWARRAYSPROC DrawArrays;
    PFNGLUSEPROGRAMPROC UseProgram;
    PFNGLBINDVERTEXARRAYPROC BindVertexArray;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer;
    PFNGLFINISHPROC Finish;
    PFNGLENABLEPROC Enable;
    PFNGLDISABLEPROC Disable;
    GLuint program = 0, vao = 0, vbo = 0, fbo = 0;
    // Sized once at construction, so the timed loop overwrites the vertices without allocating.
    std::vector<Vertex> vertices = std::vector<Vertex>(size_t(kQuads) * 6);

    template <class F>
    static F Get(const char* name)
    {
        return reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
    }

    DirectGL()
    {
        // Must come before the first Get: the entry points are looked up for the OpenGL context
        // that the renderer's set-up creates. The reference itself is not otherwise used.
        Renderer& r = TheRenderer();
        BindBuffer = Get<PFNGLBINDBUFFERPROC>("glBindBuffer");
        BufferData = Get<PFNGLBUFFERDATAPROC>("glBufferData");
        DrawArrays = Get<PFNGLDRAWARRAYSPROC>("glDrawArrays");
        UseProgram = Get<PFNGLUSEPROGRAMPROC>("glUseProgram");
        BindVertexArray = Get<PFNGLBINDVERTEXARRAYPROC>("glBindVertexArray");
        BindFramebuffer = Get<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
        Finish = Get<PFNGLFINISHPROC>("glFinish");
        Enable = Get<PFNGLENABLEPROC>("glEnable");
        Disable = Get<PFNGLDISABLEPROC>("glDisable");
        // Set once here, while RunDirectGL only switches GL_BLEND. With white texels and white
        // vertices the source alpha is 1, so blending yields source * 1 + target * 0: the same
        // picture, with the blending work added.
        Get<PFNGLBLENDFUNCSEPARATEPROC>("glBlendFuncSeparate")(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA,
                                                              GL_ONE_MINUS_SRC_ALPHA);
        auto createShader = Get<PFNGLCREATESHADERPROC>("glCreateShader");
        auto shaderSource = Get<PFNGLSHADERSOURCEPROC>("glShaderSource");
        auto compile = Get<PFNGLCOMPILESHADERPROC>("glCompileShader");
        auto createProgram = Get<PFNGLCREATEPROGRAMPROC>("glCreateProgram");
        auto attach = Get<PFNGLATTACHSHADERPROC>("glAttachShader");
        auto bindAttrib = Get<PFNGLBINDATTRIBLOCATIONPROC>("glBindAttribLocation");
        auto link = Get<PFNGLLINKPROGRAMPROC>("glLinkProgram");
        auto genVertexArrays = Get<PFNGLGENVERTEXARRAYSPROC>("glGenVertexArrays");
        auto genBuffers = Get<PFNGLGENBUFFERSPROC>("glGenBuffers");
        auto pointer = Get<PFNGLVERTEXATTRIBPOINTERPROC>("glVertexAttribPointer");
        auto enable = Get<PFNGLENABLEVERTEXATTRIBARRAYPROC>("glEnableVertexAttribArray");
        auto genFramebuffers = Get<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers");
        auto attachTexture = Get<PFNGLFRAMEBUFFERTEXTURE2DPROC>("glFramebufferTexture2D");
        auto genTextures = Get<PFNGLGENTEXTURESPROC>("glGenTextures");
        auto bindTexture = Get<PFNGLBINDTEXTUREPROC>("glBindTexture");
        auto texImage = Get<PFNGLTEXIMAGE2DPROC>("glTexImage2D");
        auto texParameter = Get<PFNGLTEXPARAMETERIPROC>("glTexParameteri");
        auto viewport = Get<PFNGLVIEWPORTPROC>("glViewport");
        // Maps the target's 0 to 16 onto clip space: 0 / 8 - 1 = -1, and 16 / 8 - 1 = 1. The
        // vertex z is ignored.
        const char* vs =
            "#version 330 core\n"
            "in vec3 p; in vec4 c; in vec2 t; out vec4 vc; out vec2 vt;\n"
            "void main() { vc = c; vt = t; gl_Position = vec4(p.xy / 8.0 - 1.0, 0.0, 1.0); }\n";
        const char* fs =
            "#version 330 core\n"
            "uniform sampler2D s; in vec4 vc; in vec2 vt; out vec4 o;\n"
            "void main() { o = texture(s, vt) * vc; }\n";
        GLuint v = createShader(GL_VERTEX_SHADER), f = createShader(GL_FRAGMENT_SHADER);
        shaderSource(v, 1, &vs, nullptr);
        shaderSource(f, 1, &fs, nullptr);
        compile(v);
        compile(f);
        program = createProgram();
        attach(program, v);
        attach(program, f);
        // Locations take effect at the next link, so they are bound before it. They must match the
        // indices 0, 1 and 2 given to the attribute pointers below.
        bindAttrib(program, 0, "p");
        bindAttrib(program, 1, "c");
        bindAttrib(program, 2, "t");
        link(program);
        genVertexArrays(1, &vao);
        genBuffers(1, &vbo);
        // The vertex array records the pointers and enables that follow, and each pointer call
        // captures the buffer bound at that moment. Both binds must therefore come first;
        // afterwards binding vao alone restores the whole layout.
        BindVertexArray(vao);
        BindBuffer(GL_ARRAY_BUFFER, vbo);
        pointer(0, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<void*>(12));
        // GL_TRUE normalises the bytes, so 0xFF reaches the shader as 1.0.
        pointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 24, reinterpret_cast<void*>(8));
        pointer(2, 2, GL_FLOAT, GL_FALSE, 24, nullptr);
        enable(0);
        enable(1);
        enable(2);
        GLuint texture = 0, colour = 0;
        genTextures(1, &texture);
        bindTexture(GL_TEXTURE_2D, texture);
        std::vector<uint8_t> white(8 * 8 * 4, 0xFF);
        texImage(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, white.data());
        // The default minifying filter expects mipmaps. Only level 0 is supplied, so without this
        // the texture would be incomplete and not sample as white.
        texParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        genTextures(1, &colour);
        bindTexture(GL_TEXTURE_2D, colour);
        texImage(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // Binds the white texture again, because the colour texture becomes the draw target and
        // must not be sampled while it is drawn to.
        bindTexture(GL_TEXTURE_2D, texture);
        genFramebuffers(1, &fbo);
        BindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
        attachTexture(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        viewport(0, 0, 16, 16);
        (void)r;
    }
};

// The anchor's frame loop; blend: GL blending on or off.
inline void RunDirectGL(benchmark::State& state, bool blend)
{
    TheRenderer();
    // The renderer's device keeps its own bindings; this loop changes them
    // behind its back and does not draw through it afterwards.
    static DirectGL gl;
    // The constructor runs only for the first benchmark, so each run binds these again. Viewport,
    // texture and blend function are not repeated and still rest on the constructor's calls.
    gl.UseProgram(gl.program);
    gl.BindVertexArray(gl.vao);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, gl.fbo);
    (blend ? gl.Enable : gl.Disable)(GL_BLEND);
    for (auto _ : state) {
        // Filling the array is timed on purpose, as part of the cost of submitting quads. Quad 2
        // starts at vertex 12.
        for (int i = 0; i < kQuads; ++i) WriteQuad(&gl.vertices[size_t(i) * 6], i);
        gl.BindBuffer(GL_ARRAY_BUFFER, gl.vbo);
        // Respecifying the whole store lets the driver hand out fresh memory instead of waiting
        // for a draw that still reads the old contents.
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(gl.vertices.size() * sizeof(Vertex)), gl.vertices.data(),
                      GL_STREAM_DRAW);
        gl.DrawArrays(GL_TRIANGLES, 0, GLsizei(gl.vertices.size()));
        // Waits until the drawing is done, so an iteration's time includes the rendering and not
        // just the queuing of commands.
        gl.Finish();
    }
}

}  // namespace bench_gl
