#include "session/oClient/oClient_WebStatus.h"

#include <utility>

namespace {
int64_t g_frames = 0;
// The outage of a lost connection, carried over a restart of the game.
bool g_outageCarried = false;
}  // namespace

WebStatus& oClient_WebStatus()
{
    static WebStatus status;
    return status;
}

int64_t oClient_Frames() { return g_frames; }
void oClient_CountFrame() { ++g_frames; }

void oClient_NewSession()
{
    WebStatus& status = oClient_WebStatus();
    status = WebStatus{};
    status.outage = std::exchange(g_outageCarried, false);
}

void oClient_LostInWorld(bool restarting)
{
    oClient_WebStatus().outage = true;
    g_outageCarried = restarting;
}
