// What the session with the servers shares: the session object's index,
// the rooms it moves between, the engine constants its scripts pass, the
// client's version and the caps on what a server may send.
#pragma once
#include <cstddef>
#include <cstdint>

#include "script/Code_Table.h"

constexpr int32_t kObjClient = 138;    // oClient
constexpr int32_t kObjBtnLogin = 65;   // btnLogin
constexpr int32_t kObjOnline = 79;     // objOnline
constexpr double kNoone = -4;
constexpr double kRoomLogin = 1;
constexpr double kRoomCharacters = 26;

constexpr double kBufferGrow = 1;
constexpr double kBufferString = 11;
constexpr double kBufferText = 13;
constexpr double kBufferSeekStart = 0;

// Async networking event kinds.
constexpr double kNetConnected = 4;
constexpr double kNetData = 3;
constexpr double kNetDisconnected = 2;

constexpr const char* kClientVersion = "4.1.11";

// Server input is refused past these: a message's bytes, the text a split
// message joins to (and the JSON it inflates to), the parts of one split
// message, and the split messages in flight at once.
constexpr double kMaxMessageBytes = 4 << 20;
constexpr double kMaxJoinedBytes = 4 << 20;
constexpr double kMaxChunkParts = 4096;
constexpr double kMaxChunkKeys = 64;

// The receive queue: whole messages wait there in order and are handled at
// most kReceivePerFrame a frame, for at most kReceiveMicrosPerFrame of the
// game's clock (get_timer); past kMaxQueuedMessages or kMaxQueuedBytes
// waiting, the session ends with the disconnect notice.
constexpr int kReceivePerFrame = 1000;
constexpr double kReceiveMicrosPerFrame = 8000;
constexpr size_t kMaxQueuedMessages = 200000;
constexpr size_t kMaxQueuedBytes = size_t(64) << 20;

// A server that keeps the connection but stops answering: after
// global.SERVER_SILENT_SECONDS (game.ini [world] server_silent_seconds,
// kSilentSeconds by default; seconds of the game's clock, the steps'
// delta_time, whatever the frame rate) in the world without a whole message
// on the game socket the session sends one more Ping, and when
// kProbeSeconds pass without an answer either, the session ends as a lost
// connection does. The game pings every second meanwhile, so a live server
// is never that quiet.
constexpr double kSilentSeconds = 10;
constexpr double kProbeSeconds = 5;

#define SESSION_SCRIPT(fn) RValue& fn(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc, RValue** args)
SESSION_SCRIPT(dvl_Script_scrSend);
SESSION_SCRIPT(dvl_Script_scrHttpSend);
SESSION_SCRIPT(dvl_Script_scrClientNew);
SESSION_SCRIPT(dvl_Script_scrClientJson);
SESSION_SCRIPT(dvl_GlobalScript_scrSend);
SESSION_SCRIPT(dvl_GlobalScript_scrClient);
SESSION_SCRIPT(dvl_GlobalScript_scrSettings);
#undef SESSION_SCRIPT
