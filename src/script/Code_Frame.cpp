// Compiled-code frames: the stack-trace list, the prologue and epilogue
// object, the shared undefined value and argument blocks.
#include "script/Code_Frame.h"

#include <algorithm>
#include <new>

#include "host/Error.h"
#include "host/Memory_Manager.h"
#include "script/Builtin_Table.h"
#include "script/Script_Owner.h"

// Holds the global head that each SStackTraceFrame links into and unlinks from, next to the
// out-of-line helpers of compiled calls. SScriptArgs::Init builds an argument block that Free
// takes apart again. ErrorSuppressScope changes two flags of the shared error state and puts them
// back in its destructor, so nested scopes must end in reverse order.
constinit SStackTraceFrame* g_stackTraceHead = nullptr;

namespace {

constinit const RValue g_sharedUndefined{{0.0}, 0, VALUE_UNDEFINED};

}  // namespace

void CurrentOwner_Save(VXObjectBase** slot) { *slot = Script_CurrentOwner(); }
void CurrentOwner_Restore(VXObjectBase* const* slot) { Script_SetCurrentOwner(*slot); }

SStackTraceFrame** StackTrace_HeadAddress() { return &g_stackTraceHead; }

int StackTrace_Depth()
{
    int n = 0;
    for (const SStackTraceFrame* f = g_stackTraceHead; f; f = f->previous) ++n;
    return n;
}

const RValue* Code_SharedUndefined() { return &g_sharedUndefined; }

void SScriptArgs::Init(int given, int parameters, RValue** argv)
{
    Free();
    if (given < 0) given = 0;
    // Given 1 and parameters 3, n is 3 and slots 1 and 2 stay undefined; given 3 and parameters 1,
    // all 3 are kept.
    const int n = std::max(given, parameters);
    if (n <= 0) return;
    // Pointers first, then the values; RValue needs no more alignment than
    // a pointer, so the values may follow directly.
    static_assert(alignof(RValue) <= alignof(RValue*));
    void* block = MemAlloc(uint64_t(n) * (sizeof(RValue*) + sizeof(RValue)), false);
    // Free has already emptied the object, so the destructor finds nothing to release after this
    // throw.
    if (!block) throw std::bad_alloc();
    auto** pointers = static_cast<RValue**>(block);
    auto* values = reinterpret_cast<RValue*>(pointers + n);
    for (int i = 0; i < n; ++i) {
        values[i] = RValue_Undefined();
        // A null argv or a null entry leaves the slot undefined.
        if (i < given && argv && argv[i]) RValue_CopyInit(&values[i], argv[i]);
        pointers[i] = &values[i];
    }
    args = pointers;
    count = n;
}

void SScriptArgs::Free()
{
    if (!args) return;
    // The values lie in the block itself, so their references must go before it does.
    for (int i = 0; i < count; ++i) RValue_ReleaseRefs(args[i]);
    MemoryManager::Free(args);
    // Makes a second Free, such as the destructor's, return at once.
    args = nullptr;
    count = 0;
}

void Error_RaiseText(const char* text) { Error_Raise("%s", text ? text : ""); }

ErrorSuppressScope::ErrorSuppressScope()
    : m_savedSuppressed(Error_State().suppressed), m_savedOccurred(Error_State().errorOccurred)
{
    // The initialisers above have already saved both flags.
    Error_State().suppressed = true;
    Error_State().errorOccurred = false;
}

ErrorSuppressScope::~ErrorSuppressScope()
{
    Error_State().suppressed = m_savedSuppressed;
    Error_State().errorOccurred = m_savedOccurred;
}

bool ErrorSuppressScope::Failed() const { return Error_State().errorOccurred; }
