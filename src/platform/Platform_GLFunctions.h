// The OpenGL 3.3 core entry points the device layer calls, loaded through
// SDL for the current context. Shared by the device's own files only.
#pragma once
// Keeps the device layer's OpenGL entry points in one list macro, from which other code is
// generated by expansion. PlatformGL expands the list into one function pointer per row, all null
// at first, and PlatformGL_Load is declared to fill them. The order of use is to make a context
// current, load the table, check the result, and then call OpenGL through its members. One further
// pointer stands outside the list because a context may lack it, so its users have to test it
// before calling.
#define GL_GLEXT_PROTOTYPES 0
#include <GL/glcorearb.h>

// Each row hands X a pointer type and a function name without its gl prefix, so GetError stands
// for glGetError. Rows carry no separators; the macro passed as X has to supply its own semicolon,
// comma or operator. A new entry point needs just one row here to reach each expansion of the
// list, and row order becomes member order in PlatformGL. All rows but the last need the trailing
// backslash, and a // comment inside the list would swallow the rows after it, because lines are
// joined before comments are removed.
#define PLATFORM_GL_FUNCTIONS(X)                                                           \
    X(PFNGLGETERRORPROC, GetError)                                                         \
    X(PFNGLGETINTEGERVPROC, GetIntegerv)                                                   \
    X(PFNGLENABLEPROC, Enable)                                                             \
    X(PFNGLDISABLEPROC, Disable)                                                           \
    X(PFNGLVIEWPORTPROC, Viewport)                                                         \
    X(PFNGLSCISSORPROC, Scissor)                                                           \
    X(PFNGLCOLORMASKPROC, ColorMask)                                                       \
    X(PFNGLDEPTHMASKPROC, DepthMask)                                                       \
    X(PFNGLDEPTHFUNCPROC, DepthFunc)                                                       \
    X(PFNGLSTENCILMASKPROC, StencilMask)                                                   \
    X(PFNGLSTENCILFUNCPROC, StencilFunc)                                                   \
    X(PFNGLSTENCILOPPROC, StencilOp)                                                       \
    X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)                                       \
    X(PFNGLBLENDCOLORPROC, BlendColor)                                                     \
    X(PFNGLCULLFACEPROC, CullFace)                                                         \
    X(PFNGLFRONTFACEPROC, FrontFace)                                                       \
    X(PFNGLPOLYGONMODEPROC, PolygonMode)                                                   \
    X(PFNGLPIXELSTOREIPROC, PixelStorei)                                                   \
    X(PFNGLGENTEXTURESPROC, GenTextures)                                                   \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures)                                             \
    X(PFNGLBINDTEXTUREPROC, BindTexture)                                                   \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                               \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                                     \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                                               \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri)                                               \
    X(PFNGLTEXIMAGE2DMULTISAMPLEPROC, TexImage2DMultisample)                               \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                                           \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                                     \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                                           \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                                 \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)                             \
    X(PFNGLDRAWBUFFERSPROC, DrawBuffers)                                                   \
    X(PFNGLREADBUFFERPROC, ReadBuffer)                                                     \
    X(PFNGLREADPIXELSPROC, ReadPixels)                                                     \
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                                           \
    X(PFNGLCLEARBUFFERFVPROC, ClearBufferfv)                                               \
    X(PFNGLCLEARBUFFERFIPROC, ClearBufferfi)                                               \
    X(PFNGLCLEARCOLORPROC, ClearColor)                                                     \
    X(PFNGLCLEARDEPTHPROC, ClearDepth)                                                     \
    X(PFNGLCLEARSTENCILPROC, ClearStencil)                                                 \
    X(PFNGLCLEARPROC, Clear)                                                               \
    X(PFNGLGENBUFFERSPROC, GenBuffers)                                                     \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                                               \
    X(PFNGLBINDBUFFERPROC, BindBuffer)                                                     \
    X(PFNGLBUFFERDATAPROC, BufferData)                                                     \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                                               \
    X(PFNGLMAPBUFFERRANGEPROC, MapBufferRange)                                             \
    X(PFNGLUNMAPBUFFERPROC, UnmapBuffer)                                                   \
    X(PFNGLBINDBUFFERBASEPROC, BindBufferBase)                                             \
    X(PFNGLCREATESHADERPROC, CreateShader)                                                 \
    X(PFNGLSHADERSOURCEPROC, ShaderSource)                                                 \
    X(PFNGLCOMPILESHADERPROC, CompileShader)                                               \
    X(PFNGLGETSHADERIVPROC, GetShaderiv)                                                   \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                                         \
    X(PFNGLDELETESHADERPROC, DeleteShader)                                                 \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                               \
    X(PFNGLATTACHSHADERPROC, AttachShader)                                                 \
    X(PFNGLDETACHSHADERPROC, DetachShader)                                                 \
    X(PFNGLLINKPROGRAMPROC, LinkProgram)                                                   \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                                 \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                                       \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                               \
    X(PFNGLUSEPROGRAMPROC, UseProgram)                                                     \
    X(PFNGLGETUNIFORMBLOCKINDEXPROC, GetUniformBlockIndex)                                 \
    X(PFNGLUNIFORMBLOCKBINDINGPROC, UniformBlockBinding)                                   \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                                     \
    X(PFNGLUNIFORM1IPROC, Uniform1i)                                                       \
    X(PFNGLGETATTRIBLOCATIONPROC, GetAttribLocation)                                       \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                                           \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                                     \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                                           \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                                   \
    X(PFNGLVERTEXATTRIBIPOINTERPROC, VertexAttribIPointer)                                 \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                           \
    X(PFNGLDRAWARRAYSPROC, DrawArrays)                                                     \
    X(PFNGLGENSAMPLERSPROC, GenSamplers)                                                   \
    X(PFNGLDELETESAMPLERSPROC, DeleteSamplers)                                             \
    X(PFNGLBINDSAMPLERPROC, BindSampler)                                                   \
    X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)                                       \
    X(PFNGLSAMPLERPARAMETERFPROC, SamplerParameterf)                                       \
    X(PFNGLFINISHPROC, Finish)                                                             \
    X(PFNGLGETFLOATVPROC, GetFloatv)                                                       \
    X(PFNGLGETSTRINGIPROC, GetStringi)                                                     \
    X(PFNGLGETSTRINGPROC, GetString)                                                       \
    X(PFNGLGETSAMPLERPARAMETERFVPROC, GetSamplerParameterfv)

// A plain table of pointers that owns no GL objects, so copying it copies addresses and destroying
// it releases nothing. Every member starts null, which makes an unloaded table recognisable;
// calling through it before a successful load would be a call through a null pointer. The
// addresses were looked up for one context, and on some platforms they differ between contexts, so
// a table should be loaded again when the context is replaced rather than carried over.
struct PlatformGL {
// Turns a row into a member declaration: X(PFNGLENABLEPROC, Enable) becomes "PFNGLENABLEPROC
// Enable = nullptr;". The semicolon belongs to this macro because the rows have none. It is
// undefined straight after use, so the helper does not reach the files that include this header,
// while the list macro stays defined for further expansions. The type and name of a row are not
// checked against each other here: a row with a mismatched type still declares a valid member,
// with the wrong signature for its function.
#define PLATFORM_GL_SLOT(type, name) type name = nullptr;
    // Declares the whole list in row order, without a semicolon of its own. The members therefore
    // follow the list by themselves, and nothing is to be added by hand here for a required
    // function. An optional one belongs below instead, as a separate member: in the list it would
    // count among the entry points whose absence makes loading fail.
    PLATFORM_GL_FUNCTIONS(PLATFORM_GL_SLOT)
#undef PLATFORM_GL_SLOT
    // Offered by some contexts only (robustness): null where missing.
    PFNGLGETGRAPHICSRESETSTATUSPROC GetGraphicsResetStatus = nullptr;
};

// Loads every entry point for the current context; false when one is
// missing (no context, or not a 3.3 core context).
bool PlatformGL_Load(PlatformGL* gl);
