// Drawing one texture over a viewport of the back buffer: the last step of a
// frame that was rendered into its own target.
//
// OpenGL keeps an image's first row at the bottom (texture coordinate t = 0
// is the bottom of what was rendered into a framebuffer texture), where
// Direct3D keeps it at the top. The quad therefore gives its bottom corners
// t = 0; with Direct3D's coordinates the picture would come out upside down.
#define GL_GLEXT_PROTOTYPES 0
#include <GL/glcorearb.h>
#include <SDL.h>

#include "platform/Platform_SDL.h"
#include "platform/Platform_Window.h"

namespace {

// Table of OpenGL entry points used by this blit alone. A new member needs its own line in
// LoadFunctions as well; without it the pointer keeps the null that BlitObjects gives it, and
// Prepare would still report success.
struct GlFunctions {
    PFNGLGETINTEGERVPROC GetIntegerv;
    PFNGLGETBOOLEANVPROC GetBooleanv;
    PFNGLISENABLEDPROC IsEnabled;
    PFNGLENABLEPROC Enable;
    PFNGLDISABLEPROC Disable;
    PFNGLVIEWPORTPROC Viewport;
    PFNGLSCISSORPROC Scissor;
    PFNGLCOLORMASKPROC ColorMask;
    PFNGLCREATESHADERPROC CreateShader;
    PFNGLSHADERSOURCEPROC ShaderSource;
    PFNGLCOMPILESHADERPROC CompileShader;
    PFNGLGETSHADERIVPROC GetShaderiv;
    PFNGLDELETESHADERPROC DeleteShader;
    PFNGLCREATEPROGRAMPROC CreateProgram;
    PFNGLATTACHSHADERPROC AttachShader;
    PFNGLBINDATTRIBLOCATIONPROC BindAttribLocation;
    PFNGLLINKPROGRAMPROC LinkProgram;
    PFNGLGETPROGRAMIVPROC GetProgramiv;
    PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation;
    PFNGLUNIFORM1IPROC Uniform1i;
    PFNGLUSEPROGRAMPROC UseProgram;
    PFNGLGENVERTEXARRAYSPROC GenVertexArrays;
    PFNGLBINDVERTEXARRAYPROC BindVertexArray;
    PFNGLGENBUFFERSPROC GenBuffers;
    PFNGLBINDBUFFERPROC BindBuffer;
    PFNGLBUFFERDATAPROC BufferData;
    PFNGLVERTEXATTRIBPOINTERPROC VertexAttribPointer;
    PFNGLENABLEVERTEXATTRIBARRAYPROC EnableVertexAttribArray;
    PFNGLACTIVETEXTUREPROC ActiveTexture;
    PFNGLBINDTEXTUREPROC BindTexture;
    PFNGLBINDSAMPLERPROC BindSampler;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer;
    PFNGLDRAWARRAYSPROC DrawArrays;
};

// The objects belong to the context they were made in; a new window brings
// a new context and they are made again.
struct BlitObjects {
    // The cache key: Prepare compares it with the current context handle. It is set even when the
    // rest of the setup fails, so a context with program still 0 means that setup was tried and
    // did not succeed.
    void* context = nullptr;
    GlFunctions gl{};
    GLuint program = 0;
    GLuint vao = 0;
    GLuint vbo = 0;
};
BlitObjects g_blit;

// F is deduced from the slot, so the untyped address SDL returns is cast to exactly the member's
// function type. The slot is written even on failure and then holds null.
template <class F>
bool Load(F* slot, const char* name)
{
    *slot = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
    return *slot != nullptr;
}

// The && chain stops at the first name that cannot be found, so after a false result the later
// members are still null and none of the table should be called through.
bool LoadFunctions(GlFunctions& f)
{
    return Load(&f.GetIntegerv, "glGetIntegerv") && Load(&f.GetBooleanv, "glGetBooleanv") && Load(&f.IsEnabled, "glIsEnabled") &&
           Load(&f.Enable, "glEnable") && Load(&f.Disable, "glDisable") &&
           Load(&f.Viewport, "glViewport") && Load(&f.Scissor, "glScissor") &&
           Load(&f.ColorMask, "glColorMask") && Load(&f.CreateShader, "glCreateShader") &&
           Load(&f.ShaderSource, "glShaderSource") && Load(&f.CompileShader, "glCompileShader") &&
           Load(&f.GetShaderiv, "glGetShaderiv") && Load(&f.DeleteShader, "glDeleteShader") &&
           Load(&f.CreateProgram, "glCreateProgram") && Load(&f.AttachShader, "glAttachShader") &&
           Load(&f.BindAttribLocation, "glBindAttribLocation") && Load(&f.LinkProgram, "glLinkProgram") &&
           Load(&f.GetProgramiv, "glGetProgramiv") && Load(&f.GetUniformLocation, "glGetUniformLocation") &&
           Load(&f.Uniform1i, "glUniform1i") && Load(&f.UseProgram, "glUseProgram") &&
           Load(&f.GenVertexArrays, "glGenVertexArrays") && Load(&f.BindVertexArray, "glBindVertexArray") &&
           Load(&f.GenBuffers, "glGenBuffers") && Load(&f.BindBuffer, "glBindBuffer") &&
           Load(&f.BufferData, "glBufferData") && Load(&f.VertexAttribPointer, "glVertexAttribPointer") &&
           Load(&f.EnableVertexAttribArray, "glEnableVertexAttribArray") &&
           Load(&f.ActiveTexture, "glActiveTexture") && Load(&f.BindTexture, "glBindTexture") &&
           Load(&f.BindSampler, "glBindSampler") && Load(&f.BindFramebuffer, "glBindFramebuffer") &&
           Load(&f.DrawArrays, "glDrawArrays");
}

// Returns the shader name, or 0 when compiling fails; the failed shader is deleted here, so the
// caller has nothing to release for it. The null length array tells GL that the source ends at its
// terminating zero.
GLuint Compile(const GlFunctions& gl, GLenum stage, const char* source)
{
    GLuint shader = gl.CreateShader(stage);
    gl.ShaderSource(shader, 1, &source, nullptr);
    gl.CompileShader(shader);
    GLint ok = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        gl.DeleteShader(shader);
        return 0;
    }
    return shader;
}

// Makes the blit's objects once per context and afterwards answers from g_blit. The context is
// recorded before the work and the program only at the very end, so a failure part-way is
// remembered: later calls for the same context return false at once instead of compiling again
// every frame.
bool Prepare()
{
    void* context = Platform_GLContextHandle();
    if (!context) return false;
    if (g_blit.context == context) return g_blit.program != 0;
    // Starts from empty without any GL delete calls: the old names belong to the earlier context,
    // and in the current one the same numbers could refer to unrelated objects.
    g_blit = BlitObjects{};
    g_blit.context = context;
    GlFunctions& gl = g_blit.gl;
    if (!LoadFunctions(gl)) return false;

    static const char* const kVertex =
        "#version 330 core\n"
        "in vec2 position;\n"
        "in vec2 uv;\n"
        "out vec2 texCoord;\n"
        "void main() { texCoord = uv; gl_Position = vec4(position, 0.0, 1.0); }\n";
    static const char* const kFragment =
        "#version 330 core\n"
        "uniform sampler2D image;\n"
        "in vec2 texCoord;\n"
        "out vec4 colour;\n"
        "void main() { colour = texture(image, texCoord); }\n";
    GLuint vs = Compile(gl, GL_VERTEX_SHADER, kVertex);
    GLuint fs = Compile(gl, GL_FRAGMENT_SHADER, kFragment);
    if (!vs || !fs) return false;
    GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vs);
    gl.AttachShader(program, fs);
    // Attribute locations take effect at link time, so they are bound before LinkProgram. They
    // must match the indices 0 and 1 given to VertexAttribPointer below.
    gl.BindAttribLocation(program, 0, "position");
    gl.BindAttribLocation(program, 1, "uv");
    gl.LinkProgram(program);
    // The program has been linked, so the shaders are no longer needed by name. While attached
    // they are only marked for deletion, and GL frees them along with the program.
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    GLint linked = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) return false;

    // A triangle strip over the whole viewport: x, y, s, t per corner, the
    // bottom corners at t = 0 (see the top of this file).
    static const float kQuad[] = {
        -1.0f, -1.0f, 0.0f, 0.0f,
        -1.0f, 1.0f,  0.0f, 1.0f,
        1.0f,  -1.0f, 1.0f, 0.0f,
        1.0f,  1.0f,  1.0f, 1.0f,
    };
    // Setup runs in the middle of the caller's frame, so its vertex array and array buffer are put
    // back afterwards. The array buffer binding is not part of vertex array state and needs its
    // own save.
    GLint oldVao = 0, oldBuffer = 0;
    gl.GetIntegerv(GL_VERTEX_ARRAY_BINDING, &oldVao);
    gl.GetIntegerv(GL_ARRAY_BUFFER_BINDING, &oldBuffer);
    gl.GenVertexArrays(1, &g_blit.vao);
    gl.GenBuffers(1, &g_blit.vbo);
    gl.BindVertexArray(g_blit.vao);
    gl.BindBuffer(GL_ARRAY_BUFFER, g_blit.vbo);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STATIC_DRAW);
    // Each corner is four floats, a stride of 16 bytes: position starts at byte 0 and uv at byte
    // 8. The call stores the currently bound array buffer in the vertex array, so both binds must
    // come first; drawing later needs only the vertex array.
    gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float),
                           reinterpret_cast<const void*>(2 * sizeof(float)));
    gl.EnableVertexAttribArray(0);
    gl.EnableVertexAttribArray(1);
    gl.BindVertexArray(GLuint(oldVao));
    gl.BindBuffer(GL_ARRAY_BUFFER, GLuint(oldBuffer));
    // Set last, because a nonzero program is what Prepare takes as proof that the quad is ready
    // too.
    g_blit.program = program;
    return true;
}

}  // namespace

// Drops the cached names and function pointers without calling GL, so it needs no current context.
// The next draw then sets everything up again, even if a new context happens to have the same
// handle as the old one, which the comparison in Prepare could not tell apart.
void PlatformSDL_ForgetGLObjects() { g_blit = BlitObjects{}; }

// Draws the texture stretched over the given rectangle of the default framebuffer, with x and y
// counted from the lower left corner as glViewport does. A zero texture, an empty or negative
// size, or a failed Prepare leaves GL's drawing state alone and draws nothing.
void Platform_GLDrawTextureToViewport(unsigned texture, int x, int y, int width, int height)
{
    if (!texture || width <= 0 || height <= 0 || !Prepare()) return;
    const GlFunctions& gl = g_blit.gl;

    // What this draw changes, to be put back after it.
    GLint program = 0, vao = 0, framebuffer = 0, activeUnit = 0, boundTexture = 0, sampler = 0;
    GLint viewport[4] = {}, scissor[4] = {};
    GLboolean colourMask[4] = {};
    gl.GetIntegerv(GL_CURRENT_PROGRAM, &program);
    gl.GetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    gl.GetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
    // Texture and sampler bindings are kept per unit, and the queries below report the active one.
    // Unit 0 is selected after the caller's unit has been saved and before its bindings are read.
    gl.ActiveTexture(GL_TEXTURE0);
    gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
    gl.GetIntegerv(GL_SAMPLER_BINDING, &sampler);
    gl.GetIntegerv(GL_VIEWPORT, viewport);
    gl.GetIntegerv(GL_SCISSOR_BOX, scissor);
    gl.GetBooleanv(GL_COLOR_WRITEMASK, colourMask);
    // GL_SCISSOR_TEST must stay last: the loop that disables switches covers only the first four,
    // while the save and restore loops cover all five.
    const GLenum switches[] = {GL_BLEND, GL_DEPTH_TEST, GL_CULL_FACE, GL_STENCIL_TEST, GL_SCISSOR_TEST};
    GLboolean wasOn[5];
    for (int i = 0; i < 5; ++i) wasOn[i] = gl.IsEnabled(switches[i]);

    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    for (int i = 0; i < 4; ++i) gl.Disable(switches[i]);
    gl.Enable(GL_SCISSOR_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.Viewport(x, y, width, height);
    gl.Scissor(x, y, width, height);
    gl.UseProgram(g_blit.program);
    gl.Uniform1i(gl.GetUniformLocation(g_blit.program, "image"), 0);
    // A bound sampler object overrides the texture's own filtering and wrapping; binding 0 lets
    // the texture's parameters apply.
    gl.BindSampler(0, 0);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.BindVertexArray(g_blit.vao);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    // Texture and sampler go back while unit 0 is still active; only then is the caller's unit
    // selected again. The other way round, they would land on the wrong unit.
    gl.BindVertexArray(GLuint(vao));
    gl.BindTexture(GL_TEXTURE_2D, GLuint(boundTexture));
    gl.BindSampler(0, GLuint(sampler));
    gl.ActiveTexture(GLenum(activeUnit));
    gl.UseProgram(GLuint(program));
    gl.Viewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    gl.Scissor(scissor[0], scissor[1], scissor[2], scissor[3]);
    gl.ColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
    for (int i = 0; i < 5; ++i) (wasOn[i] ? gl.Enable : gl.Disable)(switches[i]);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(framebuffer));
}
