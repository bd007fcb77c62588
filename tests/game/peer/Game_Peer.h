// The game's servers, played locally for a test: the web API over HTTP
// (or HTTPS with the test CA) answering each route with a scripted status
// and body, and the game server's WebSocket running a scripted list of
// steps on the peer library's connection. JSON is built and checked with
// json-c, apart from the engine's reader and writer, so each is checked by
// another. Everything listens on 127.0.0.1 with ports the system chooses.
//
// The test steps the game's frames and tells the peer each one (Frame), so
// that "wait N frames" follows the game and not the clock. The peer keeps
// step with the frames: Frame returns once the peer has done all that frame
// lets it do (sent what falls due, read what the game sent) and waits again
// for a later frame, for the game, or is done; so a message goes out, and
// the game's reply is read, in the same frame however busy the machine is.
// Reads have no time limit: a peer that can get no further when the test
// joins it, or ends, fails the step it is on.
#pragma once
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "game/peer/Peer_Messages.h"
#include "net/peer/Http_Peer.h"
#include "net/peer/Peer.h"

struct PeerRoute {
    std::string method, path;
    // 0: the connection is closed without a reply.
    int status = 200;
    std::string body;
};

struct PeerStep {
    enum Kind { Expect, Send, SendChunked, Close, WaitFrames, Listen, Drip } kind = Send;
    // Expect: a JSON pattern (an object's members must be present and
    // equal, recursively; other values equal). Listen: the pattern that
    // ends the listening. Send: the message text. Drip: the raw bytes.
    // SendChunked: the message text split into `parts` parts under `key`.
    std::string json;
    std::string key;
    int parts = 2;
    bool compressed = false;
    int frames = 0;
};
PeerStep Peer_Expect(std::string pattern);
PeerStep Peer_Send(std::string message);
// The message's text, flagged 0 (plain) or 1 (Base64 of its zlib stream),
// in `parts` pieces of about equal size, as "Chunked" parts with i 1..parts.
PeerStep Peer_SendChunked(std::string key, std::string message, int parts, bool compressed);
PeerStep Peer_Close();
PeerStep Peer_WaitFrames(int frames);
// Records every message the game sends, whatever it is, until one matches
// `pattern` (recorded too); silence is no failure, only `frames` game
// frames without the match are. A test counts what came between two such
// steps in Received(): what the game sent while the test held it in one
// state, the matching messages marking where the states change.
PeerStep Peer_Listen(std::string pattern, int frames = 3000);
// Writes the raw bytes one at a time, the first at once and each next
// `frames` game frames after the one before, recording meanwhile what the
// game sends; the connection ending first is a failure. Frame() returns
// once every byte due by then is in.
PeerStep Peer_Drip(std::string bytes, int frames);

class GamePeer {
public:
    explicit GamePeer(std::vector<PeerRoute> routes, bool tls = false);
    ~GamePeer();
    GamePeer(const GamePeer&) = delete;
    GamePeer& operator=(const GamePeer&) = delete;

    int HttpPort() const { return m_http->Port(); }
    int WsPort() const { return m_ws.Port(); }
    std::vector<HttpPeerRequest> HttpRequests() { return m_http->Requests(); }

    // Accepts the game's WebSocket and runs the steps on the peer thread.
    void Play(std::vector<PeerStep> steps);
    // The game ran one more frame: returns once the peer waits again.
    void Frame();
    // Every step ran (or one failed).
    bool Finished() const { return m_finished; }
    // Waits for the peer thread: once it waits again, a peer that is not
    // done is stopped (the test gives up on it).
    void Join();
    std::vector<std::string> Failures();
    // The game's messages in arrival order (pings among them), and the
    // WebSocket opcode each came in.
    std::vector<std::string> Received();
    std::vector<int> Opcodes();

private:
    // What the peer thread waits for (under m_mutex).
    enum class Wait { Running, Frame, Socket, Done };

    void Run(PeerConn& conn, const std::vector<PeerStep>& steps);
    void Fail(const std::string& why);
    // Records the game's messages already there (its pings answered);
    // false when the connection ended.
    bool RecordPending(PeerConn& conn);
    // The peer waits for the events on the socket, or (0) runs again.
    void WaitOnSocket(int fd, short events);
    // Under m_mutex: the peer thread waits for what only a later frame or
    // the game can give it, or is done.
    bool Idle() const;
    // Under m_mutex: the peer goes no further; its waits end and its reads
    // and writes fail.
    void Stop();

    std::unique_ptr<HttpPeer> m_http;
    PeerServer m_ws;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_frameChanged;
    std::condition_variable m_waitChanged;
    long m_frames = 0;
    // The frame a drip step's next byte is due at; -1 while none runs.
    long m_dripAt = -1;
    Wait m_wait = Wait::Done;
    long m_until = 0;       // Wait::Frame: the frame it waits for
    int m_waitFd = -1;      // Wait::Socket: the socket and its events
    short m_waitEvents = 0;
    int m_connFd = -1;      // the game's connection while open
    bool m_stopped = false;
    std::atomic<bool> m_finished{false};
    std::vector<std::string> m_failures;
    std::vector<std::string> m_received;
    std::vector<int> m_opcodes;
};
