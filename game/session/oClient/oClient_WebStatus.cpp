#include "session/oClient/oClient_WebStatus.h"

namespace {
int64_t g_frames = 0;
}  // namespace

WebStatus& oClient_WebStatus()
{
    static WebStatus status;
    return status;
}

int64_t oClient_Frames() { return g_frames; }
void oClient_CountFrame() { ++g_frames; }
