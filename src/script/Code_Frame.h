// Compiled-code frames: the state every compiled function sets up when it
// starts and puts back when it ends, however it ends.
//
// A compiled function (see CompiledFunction in Code_Table.h) runs with:
// - a stack-trace frame linked at the head of the runner-wide list, naming
//   the function and the source line of the statement it runs; the error
//   report, the exception stack traces and the call-stack builtins read the
//   list from the head (innermost) outwards;
// - its self as the current owner (Script_Owner.h);
// - no current builtin (errors it raises are its own, not the builtin's
//   that may have called it).
//
// Invariant: the list, the current owner, the root-stack depth and the
// current builtin follow the machine stack exactly. CodeFrame puts all four
// back in its destructor, so a script exception passing through a function
// leaves them as they were when the function was entered; a catch block
// finds its own function's frame at the head again.
//
// Main thread only: the list head and the owner are plain globals.
#pragma once
#include <cstdint>

#include "script/Builtin_Table.h"
#include "script/GC_Barrier.h"
#include "script/RValue.h"
#include "script/Script_Owner.h"

class VXObjectBase;

// --- Current owner, in the slot form the prologue and epilogue use.
void CurrentOwner_Save(VXObjectBase** slot);
void CurrentOwner_Restore(VXObjectBase* const* slot);

// --- The stack-trace list.
//
// A frame lives on the machine stack of the function it describes and must
// be destroyed in reverse order of construction (automatic storage ensures
// it). The name is not copied: it is the compiled name, a text of the
// program.
struct SStackTraceFrame {
    SStackTraceFrame* previous;
    const char* name;
    int line;

    // Links the frame at the head of the list.
    SStackTraceFrame(const char* frameName, int frameLine);
    // Makes the frame's predecessor the head again.
    ~SStackTraceFrame();
    SStackTraceFrame(const SStackTraceFrame&) = delete;
    SStackTraceFrame& operator=(const SStackTraceFrame&) = delete;
};

// The list head. Visible here only so that linking and unlinking a frame
// compile to two stores; everything else reads it through StackTrace_Head.
extern constinit SStackTraceFrame* g_stackTraceHead;

inline SStackTraceFrame::SStackTraceFrame(const char* frameName, int frameLine)
    : previous(g_stackTraceHead), name(frameName), line(frameLine)
{
    g_stackTraceHead = this;
}

inline SStackTraceFrame::~SStackTraceFrame() { g_stackTraceHead = previous; }

// The innermost running frame, or null outside compiled code.
inline SStackTraceFrame* StackTrace_Head() { return g_stackTraceHead; }
// The address of the head pointer, for the code-link record (the runner
// reads the chain through it).
SStackTraceFrame** StackTrace_HeadAddress();
// The number of linked frames.
int StackTrace_Depth();

// --- The prologue and epilogue in one object.
//
// Construction: save the current owner, link the trace frame (line 0), make
// self the current owner, remember the root-stack depth and the current
// builtin, and clear the latter. Destruction (normal return and unwinding
// alike): pop the root stack back to the remembered depth (pushes whose pop
// an exception skipped), restore the builtin and the owner, unlink the
// trace frame.
class CodeFrame {
public:
    CodeFrame(const char* name, VXObjectBase* self);
    ~CodeFrame();
    CodeFrame(const CodeFrame&) = delete;
    CodeFrame& operator=(const CodeFrame&) = delete;

    // The source line of the statement about to run.
    void SetLine(int line) { m_trace.line = line; }
    int Line() const { return m_trace.line; }
    const char* Name() const { return m_trace.name; }

private:
    SStackTraceFrame m_trace;
    VXObjectBase* m_savedOwner;
    int m_rootDepth;
    int m_savedBuiltin;
};

// Inline: every compiled call runs both.
inline CodeFrame::CodeFrame(const char* name, VXObjectBase* self)
    : m_trace(name, 0), m_savedOwner(Script_CurrentOwner()), m_rootDepth(GCRootStack_Depth()),
      m_savedBuiltin(Builtin_CurrentIndex())
{
    Script_SetCurrentOwner(self);
    Builtin_SetCurrentIndex(-1);
}

inline CodeFrame::~CodeFrame()
{
    // Balanced code leaves the depth as it found it; only an exception that
    // skipped a pop leaves more.
    const int extra = GCRootStack_Depth() - m_rootDepth;
    if (extra > 0) GCRootStack_Pop(extra);
    Builtin_SetCurrentIndex(m_savedBuiltin);
    Script_SetCurrentOwner(m_savedOwner);
    // m_trace unlinks itself after this body.
}

// --- Arguments.

// The shared undefined value: what compiled code reads in place of an
// argument the caller did not pass. Read-only; never release or write it.
const RValue* Code_SharedUndefined();

// Argument i of a compiled call: the caller's value in place, or the shared
// undefined value when the caller passed fewer.
inline const RValue& Code_Argument(int argc, RValue** args, int i)
{
    return (i >= 0 && i < argc && args && args[i]) ? *args[i] : *Code_SharedUndefined();
}

// The argument block of a function that indexes its arguments: max(given,
// parameters) values, counted copies of the given ones and undefined for the
// rest, in one allocation (the pointer array followed by the values).
// Ownership: the block owns its values; Free (or the destructor) releases
// each, leaving it undefined, and frees the block.
struct SScriptArgs {
    int count = 0;
    RValue** args = nullptr;

    SScriptArgs() = default;
    ~SScriptArgs() { Free(); }
    SScriptArgs(const SScriptArgs&) = delete;
    SScriptArgs& operator=(const SScriptArgs&) = delete;

    // Frees a block it already holds first.
    void Init(int given, int parameters, RValue** argv);
    void Free();
};

// --- Runtime errors.

// Error_Raise with the text as the message. The text is passed as an
// argument, never used as the format, so a '%' in it is printed as is.
void Error_RaiseText(const char* text);

// Error suppression for the length of a scope (a read whose failure the
// code handles itself). The error-occurred flag is cleared on entry so that
// Failed() tells of the scope's own failures only. Both flags are put back
// as they were on every exit, an exception included.
class ErrorSuppressScope {
public:
    ErrorSuppressScope();
    ~ErrorSuppressScope();
    ErrorSuppressScope(const ErrorSuppressScope&) = delete;
    ErrorSuppressScope& operator=(const ErrorSuppressScope&) = delete;

    bool Failed() const;

private:
    bool m_savedSuppressed;
    bool m_savedOccurred;
};
