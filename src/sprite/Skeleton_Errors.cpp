// Skeleton-kit error record: every skeleton sprite that fails to load
// reports here while the game data is read (main thread).
#include "sprite/Skeleton_Errors.h"

#include <string>

namespace {
int g_count = 0;
std::string& LastError()
{
    static std::string text;
    return text;
}
}  // namespace

int Skeleton_GetErrorCount() { return g_count; }

const char* Skeleton_GetLastError() { return LastError().c_str(); }

void Skeleton_ReportError(const char* text)
{
    ++g_count;
    LastError() = text ? text : "";
}

void Skeleton_ClearErrors()
{
    g_count = 0;
    LastError().clear();
}
