// What the game last knew of the web API, kept across rooms (the status
// panels of the account rooms come and go with their rooms) and through a
// lost connection: the last answer to the status request, when it was
// asked, and whether the notice of the present outage has been shown.
// A new session object (game start and restart) forgets it all.
#pragma once
#include <cstdint>
#include <string>

struct WebStatus {
    bool known = false;   // some status request has completed
    bool online = false;  // the last one was answered
    double onlines = 0;   // its player count
    std::string version;  // its client version
    // The session's frame (oClient_Frames) of the last status request.
    int64_t askedAt = -1000000;
    // The "No response from server" notice of this outage is up; the next
    // answer of the web API ends the outage.
    bool outage = false;
};
WebStatus& oClient_WebStatus();
// A new session object begins: what was known is forgotten, but for the
// outage of a connection that was lost in the world (below).
void oClient_NewSession();
// The world's session ended on a lost connection with a notice of its own
// ("Failed to send data ...", "The connection to the server was lost."):
// one outage shows one notice, so the login screen's status requests that
// fail next show none. `restarting`: the game restarts, and the session
// object it makes begins in that outage.
void oClient_LostInWorld(bool restarting);
// Frames the session object has begun since the game started: the game's
// clock for the retry of the status request.
int64_t oClient_Frames();
void oClient_CountFrame();
// Status requests are retried at most this often (seconds of frames).
constexpr double kStatusRetrySeconds = 5;
