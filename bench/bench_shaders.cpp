// Script vertex buffers and shader uniforms.
//
// BM_GlyphBake: 10,000 glyph quads (six vertices of position and colour,
// stride 12) baked each frame through the unchecked writers the text
// renderer calls (VertexBuffer_AddFloat2, VertexBuffer_AddColour), ended,
// submitted into the batch and drawn; against BM_DirectGL, a hand-written
// OpenGL loop that writes the same vertices into an array and draws them
// with one call. Both wait for the device at the end of each frame.
//
// BM_SetUniformF: shader_set_uniform_f with four values through the
// builtin table on a current writer-made shader; against BM_EchoBuiltin, a
// builtin of the same argument count that returns its first argument.
// Run under SDL_VIDEODRIVER=offscreen.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#define GL_GLEXT_PROTOTYPES 0
#include <GL/glcorearb.h>

#include "GameData_Builder.h"
#include "data/Game_File.h"
#include "graphics/D3DTexture.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Builtins.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Shader.h"
#include "graphics/VertexBuffer.h"
#include "graphics/VertexFormat.h"
#include "platform/Platform_Device.h"
#include "platform/Platform_Window.h"
#include "script/Builtin_Table.h"

namespace {

// One frame is 60,000 vertices of 12 bytes, 720,000 bytes in all.
constexpr int kQuads = 10000;

// Uploaded as it lies in memory: two floats and then the colour at byte 8, 12 bytes in total. The
// attribute pointers set in DirectGL repeat these numbers and have to change with it.
struct Vertex {
    float x, y;
    uint32_t colour;
};

// Everything the benchmarks share, built in order of need: window and device first, then target,
// vertex format and buffer, and last the shader from a game file made in memory.
struct Setup {
    D3DTexture* target = nullptr;
    int32_t format = -1;
    int32_t buffer = -1;
    std::vector<uint8_t> image;
    Setup()
    {
        // Leaves a driver chosen by the caller alone, and has to come before the window is created
        // to have an effect.
        if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
        PlatformWindowDesc desc;
        desc.width = 64;
        desc.height = 64;
        // Without a window and a device there is nothing to measure, so the run ends here. The
        // device is not tried when the window fails.
        if (!Platform_WindowCreate(desc) || !Graphics_Init(64, 64, 0)) std::abort();
        target = D3DTexture_Create(16, 16, 0, kTexCreateRenderTarget, kTexFormatRGBA8);
        Graphics_SetRenderTarget(0, target);
        Graphics_SetViewPort(0, 0, 16, 16);
        Graphics_SetViewArea(0, 0, 16, 16, 0);
        VertexFormat_Begin();
        // The order of the elements is the order in which BM_GlyphBake writes them: position
        // first, then colour.
        VertexFormat_Add("vertex_format_add_position", 2, 1);
        VertexFormat_Add("vertex_format_add_colour", 5, 2);
        VertexFormat_End(&format);
        buffer = VertexBuffer_Create(32768);
        Shader_RegisterBuiltins();

        GameDataBuilder game;
        GameDataShader& s = game.shaders.emplace_back();
        s.name = "sh_bench";
        s.vertex.buffers = {{"Matrices", {{"dv_Matrices", "mat4", 5}}}};
        s.vertex.inputs = {{"POSITION", 0, "vec2"}, {"COLOR", 0, "vec4"}};
        s.vertex.source = "void main() { gl_Position = dv_Matrices[4] * vec4(POSITION0, 0.0, 1.0); }\n";
        s.pixel.buffers = {{"Tint", {{"u_tint", "vec4", 0}}}};
        // The tint is the output colour, so the uniform is really used and the GLSL compiler has
        // no ground to remove it.
        s.pixel.source = "out vec4 colour;\nvoid main() { colour = u_tint; }\n";
        image = game.Build();
        // The game file points into image instead of owning the bytes. That is why image is a
        // member, and why it must not be resized or freed while the shader data is in use.
        g_GameFile.formBase = image.data();
        g_GameFile.formSize = uint32_t(image.size());
        // Steps from chunk to chunk by 8 plus the content size and loads the shader chunk alone;
        // the others are passed over.
        for (size_t at = 8; at + 8 <= image.size();) {
            uint32_t tag, size;
            std::memcpy(&tag, &image[at], 4);
            std::memcpy(&size, &image[at + 4], 4);
            if (tag == GameFile_Tag("SHDR")) SHDR_Load(&image[at + 8], size, image.data());
            at += 8 + size;
        }
    }
};

// Built on first use and kept until the process ends, so the benchmarks share one window and one
// device.
Setup& TheSetup()
{
    static Setup s;
    return s;
}

void BM_GlyphBake(benchmark::State& state)
{
    Setup& s = TheSetup();
    Graphics_SetRenderTarget(0, s.target);
    for (auto _ : state) {
        VertexBuffer_Begin(s.buffer, s.format);
        for (int i = 0; i < kQuads; ++i) {
            // The quads fill a 16 by 16 grid again and again: quad 17 lies at (1, 1) and quad 256
            // is back at (0, 0). All stay inside the 16 by 16 target, each cell being covered
            // about 39 times.
            const float x = float(i % 16), y = float((i / 16) % 16);
            // Two triangles that share the diagonal from (x + 1, y) to (x, y + 1).
            const float corners[6][2] = {{x, y}, {x + 1, y}, {x, y + 1}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}};
            for (auto& c : corners) {
                VertexBuffer_AddFloat2(s.buffer, c[0], c[1]);
                VertexBuffer_AddColour(s.buffer, 0xFFFFFF, 1.0);
            }
        }
        VertexBuffer_End(s.buffer);
        VertexBuffer_Submit(s.buffer, kPrimTriangleList, nullptr);
        // Submitting only puts the vertices into the batch; the flush makes sure they are drawn
        // within this iteration.
        Graphics_Flush();
        Graphics_StartFrame();
        // Selected again after the new frame is started, so that the next iteration draws into the
        // small target as the first one did.
        Graphics_SetRenderTarget(0, s.target);
        Graphics_EndDeviceFrame();
        // Without this wait the loop would time only the handing over of commands. glFinish does
        // the same on the other side.
        Device_Finish();
    }
}
BENCHMARK(BM_GlyphBake)->Unit(benchmark::kMicrosecond);

// The members are the entry points called in every frame; those needed only to set up are locals
// of the constructor. A current OpenGL context must exist before one of these is made.
struct DirectGL {
    PFNGLBINDBUFFERPROC BindBuffer;
    PFNGLBUFFERDATAPROC BufferData;
    PFNGLDRAWARRAYSPROC DrawArrays;
    PFNGLUSEPROGRAMPROC UseProgram;
    PFNGLBINDVERTEXARRAYPROC BindVertexArray;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer;
    PFNGLFINISHPROC Finish;
    GLuint program = 0, vao = 0, vbo = 0, fbo = 0;
    std::vector<Vertex> vertices = std::vector<Vertex>(size_t(kQuads) * 6);

    // F has to be the exact type of the named function, because the cast accepts any.
    template <class F>
    static F Get(const char* name)
    {
        return reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
    }

    DirectGL()
    {
        BindBuffer = Get<PFNGLBINDBUFFERPROC>("glBindBuffer");
        BufferData = Get<PFNGLBUFFERDATAPROC>("glBufferData");
        DrawArrays = Get<PFNGLDRAWARRAYSPROC>("glDrawArrays");
        UseProgram = Get<PFNGLUSEPROGRAMPROC>("glUseProgram");
        BindVertexArray = Get<PFNGLBINDVERTEXARRAYPROC>("glBindVertexArray");
        BindFramebuffer = Get<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
        Finish = Get<PFNGLFINISHPROC>("glFinish");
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
        auto viewport = Get<PFNGLVIEWPORTPROC>("glViewport");
        // Maps 0..16 to the clip range -1..1, so p = 0 gives -1, 8 gives 0 and 16 gives 1, and the
        // quads fill the target.
        const char* vs =
            "#version 330 core\n"
            "in vec2 p; in vec4 c; out vec4 vc;\n"
            "void main() { vc = c; gl_Position = vec4(p / 8.0 - 1.0, 0.0, 1.0); }\n";
        const char* fs = "#version 330 core\nin vec4 vc; out vec4 o;\nvoid main() { o = vc; }\n";
        GLuint v = createShader(GL_VERTEX_SHADER), f = createShader(GL_FRAGMENT_SHADER);
        shaderSource(v, 1, &vs, nullptr);
        shaderSource(f, 1, &fs, nullptr);
        compile(v);
        compile(f);
        program = createProgram();
        attach(program, v);
        attach(program, f);
        // Locations take effect at link time only, so they are bound before it. 0 and 1 are the
        // indices used for the attribute pointers below.
        bindAttrib(program, 0, "p");
        bindAttrib(program, 1, "c");
        link(program);
        genVertexArrays(1, &vao);
        genBuffers(1, &vbo);
        BindVertexArray(vao);
        // The attribute calls below record whichever buffer is bound at that moment, so the buffer
        // and the vertex array have to be bound first.
        BindBuffer(GL_ARRAY_BUFFER, vbo);
        pointer(0, 2, GL_FLOAT, GL_FALSE, 12, nullptr);
        // Four bytes from offset 8, normalised so that 255 reads as 1.0.
        pointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 12, reinterpret_cast<void*>(8));
        enable(0);
        enable(1);
        GLuint colour = 0;
        genTextures(1, &colour);
        bindTexture(GL_TEXTURE_2D, colour);
        // The same size as the runner's target, so both sides fill equally many pixels.
        texImage(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        genFramebuffers(1, &fbo);
        BindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
        attachTexture(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        viewport(0, 0, 16, 16);
    }
};

// Registered after the runner's benchmarks: it changes the device's
// bindings behind its back.
void BM_DirectGL(benchmark::State& state)
{
    // Called for its side effect: it creates the context in which DirectGL looks up its functions.
    TheSetup();
    static DirectGL gl;
    gl.UseProgram(gl.program);
    gl.BindVertexArray(gl.vao);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, gl.fbo);
    for (auto _ : state) {
        Vertex* v = gl.vertices.data();
        for (int i = 0; i < kQuads; ++i) {
            const float x = float(i % 16), y = float((i / 16) % 16);
            const float corners[6][2] = {{x, y}, {x + 1, y}, {x, y + 1}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}};
            for (auto& c : corners) *v++ = {c[0], c[1], 0xFFFFFFFFu};
        }
        gl.BindBuffer(GL_ARRAY_BUFFER, gl.vbo);
        // Gives the buffer a new store each frame, so the driver need not wait for a draw that
        // still reads the old one.
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(gl.vertices.size() * sizeof(Vertex)), gl.vertices.data(),
                      GL_STREAM_DRAW);
        gl.DrawArrays(GL_TRIANGLES, 0, GLsizei(gl.vertices.size()));
        gl.Finish();
    }
}

// Does next to nothing, so its time is the price of the call through the builtin table alone.
void Echo(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    if (argc > 0) result.AssignReal(args[0].val);
}

void CallBuiltin(benchmark::State& state, const char* name)
{
    Setup& s = TheSetup();
    (void)s;
    int id = -1;
    // Registered only when the lookup fails, so a repeated run does not add it twice. The id is
    // then overwritten by the lookup of the requested name.
    if (!Function_Find("bench_echo", &id)) Function_Add("bench_echo", Echo, -1, 0);
    if (!Function_Find(name, &id)) std::abort();
    // Makes the shader from Setup current, as it is the only one in the built file; the uniform
    // call acts on the current shader.
    Shader_SetDirect(0);
    RValue values[5];
    // The values are 0, 0.25, 0.5, 0.75 and 1. The first names the uniform and the other four are
    // its components; the echo gets the same five, so both calls pass equal arguments.
    for (int i = 0; i < 5; ++i) values[i].InitReal(i == 0 ? 0.0 : 0.25 * i);
    RValue* args[5] = {&values[0], &values[1], &values[2], &values[3], &values[4]};
    RValue result = RValue_Undefined();
    for (auto _ : state) {
        Builtin_Call(nullptr, nullptr, result, 5, id, args);
        benchmark::DoNotOptimize(result);
    }
}

void BM_SetUniformF(benchmark::State& state) { CallBuiltin(state, "shader_set_uniform_f"); }
void BM_EchoBuiltin(benchmark::State& state) { CallBuiltin(state, "bench_echo"); }

BENCHMARK(BM_SetUniformF);
BENCHMARK(BM_EchoBuiltin);
BENCHMARK(BM_DirectGL)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
