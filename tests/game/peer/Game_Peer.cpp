// The game's servers for tests (Game_Peer.h).
#include "game/peer/Game_Peer.h"

#include <json-c/json.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <utility>

namespace {

// Plays the game's servers for a test: an HTTP peer that answers from a route table, and one
// WebSocket connection on which a thread started by Play works through a list of steps. The test
// thread counts frames in Frame, while the peer thread publishes in m_wait what it is waiting for;
// they meet on m_mutex and two condition variables, one for a new frame count and one for a
// changed wait. Messages, opcodes and failures gather under the same mutex and are copied out on
// request. A test calls Play, then Frame as the game runs, then Join.
constexpr uint8_t kText = 1;
constexpr uint8_t kBinary = 2;
constexpr uint8_t kCloseFrame = 8;
constexpr uint8_t kPingFrame = 9;
constexpr uint8_t kPongFrame = 10;

// Gives an empty string for text that does not parse, is no object, or has no string under "Type",
// so callers can compare the result without checking first.
std::string TypeOf(const std::string& text)
{
    json_object* o = json_tokener_parse(text.c_str());
    json_object* type = nullptr;
    std::string out;
    if (o && json_object_object_get_ex(o, "Type", &type) && json_object_is_type(type, json_type_string))
        out = json_object_get_string(type);
    // The text was copied above because the string belongs to o and goes with it. A null o, from a
    // failed parse, is accepted here.
    json_object_put(o);
    return out;
}

}  // namespace

PeerStep Peer_Expect(std::string pattern)
{
    PeerStep s;
    s.kind = PeerStep::Expect;
    s.json = std::move(pattern);
    return s;
}

PeerStep Peer_Send(std::string message)
{
    PeerStep s;
    s.kind = PeerStep::Send;
    s.json = std::move(message);
    return s;
}

// Nothing is split or compressed yet; Run does both when the step's turn comes.
PeerStep Peer_SendChunked(std::string key, std::string message, int parts, bool compressed)
{
    PeerStep s;
    s.kind = PeerStep::SendChunked;
    s.key = std::move(key);
    s.json = std::move(message);
    s.parts = parts;
    s.compressed = compressed;
    return s;
}

PeerStep Peer_Close()
{
    PeerStep s;
    s.kind = PeerStep::Close;
    return s;
}

PeerStep Peer_WaitFrames(int frames)
{
    PeerStep s;
    s.kind = PeerStep::WaitFrames;
    s.frames = frames;
    return s;
}

PeerStep Peer_Listen(std::string pattern, int frames)
{
    PeerStep s;
    s.kind = PeerStep::Listen;
    s.json = std::move(pattern);
    s.frames = frames;
    return s;
}

PeerStep Peer_Drip(std::string bytes, int frames)
{
    PeerStep s;
    s.kind = PeerStep::Drip;
    s.json = std::move(bytes);
    s.frames = frames;
    return s;
}

GamePeer::GamePeer(std::vector<PeerRoute> routes, bool tls)
{
    m_http = std::make_unique<HttpPeer>(
        [routes = std::move(routes)](const HttpPeerRequest& request, HttpPeerConn& conn) {
            // The first route whose method and target both equal the request's wins, so a later
            // duplicate is never reached. The target is compared whole, without patterns.
            for (const PeerRoute& r : routes) {
                if (r.method != request.method || r.path != request.target) continue;
                if (r.status != 0) conn.Reply(r.status, r.body, {"Content-Type: application/json"});
                return;
            }
            conn.Reply(404, "{\"Type\":\"NoRoute\"}");
        },
        tls);
}

// The inner scope gives the mutex back before the join: the peer thread needs it to record its
// end, and joining while holding it would hang. After a Join, or without a Play, there is no
// thread left to join.
GamePeer::~GamePeer()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Stop();
    }
    if (m_thread.joinable()) m_thread.join();
}

// Covers each place the peer thread can wait: the huge count satisfies a wait for a frame, the
// shutdown wakes a read on the connection, and m_stopped ends the accept loop.
void GamePeer::Stop()
{
    m_stopped = true;
    m_frames = 1L << 40;  // lets a waiting step go
    // Shut down but not closed: the descriptor stays with the peer thread, which closes it when it
    // has finished using it.
    if (m_connFd >= 0) shutdown(m_connFd, SHUT_RDWR);
    m_frameChanged.notify_all();
}

bool GamePeer::Idle() const
{
    switch (m_wait) {
    case Wait::Done:
        return true;
    case Wait::Frame:
        // Once the count reaches the mark, the thread is due to run even if it has not woken yet
        // and m_wait still says Frame. With m_until 7, count 6 is idle and count 7 is not.
        return m_frames < m_until;
    case Wait::Socket: {
        // Nothing there yet that would wake it: the game sends only within
        // a frame, and Frame is called between frames.
        pollfd p{m_waitFd, m_waitEvents, 0};
        // With a zero timeout, poll returns 0 when nothing is ready; a ready socket or an error
        // counts as busy.
        return poll(&p, 1, 0) == 0;
    }
    case Wait::Running:
        break;
    }
    return false;
}

void GamePeer::WaitOnSocket(int fd, short events)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_wait = events ? Wait::Socket : Wait::Running;
        m_waitFd = fd;
        m_waitEvents = events;
    }
    // Frame and Join test Idle again on this signal; without it they could sleep on after the peer
    // has settled.
    m_waitChanged.notify_all();
}

// A second Play needs a Join before it, since assigning over a thread that is still joinable
// terminates the program.
void GamePeer::Play(std::vector<PeerStep> steps)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set before the thread starts: m_wait begins as Done, and a Frame called right after Play
        // would otherwise take the peer for finished and return.
        m_wait = Wait::Running;
    }
    m_thread = std::thread([this, steps = std::move(steps)] {
        // The game's connection: looked for again every tenth of a second
        // only so that a stop is seen.
        PeerConn conn;
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_stopped) break;
            }
            WaitOnSocket(m_ws.ListenFd(), POLLIN);
            conn = m_ws.Accept(100);
            WaitOnSocket(-1, 0);
            if (conn.fd >= 0) break;
        }
        if (conn.fd >= 0) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_connFd = conn.fd;
                // A Stop that came while m_connFd was still -1 had no connection to shut down, so
                // that is made up for here, under the lock that publishes the descriptor.
                if (m_stopped) shutdown(conn.fd, SHUT_RDWR);
            }
            conn.timeoutMs = -1;
            conn.waiting = [this, fd = conn.fd](short events) { WaitOnSocket(fd, events); };
            std::string request;
            if (!conn.AcceptUpgrade(&request)) Fail("no WebSocket upgrade");
            else Run(conn, steps);
            m_finished = true;
            std::lock_guard<std::mutex> lock(m_mutex);
            // Cleared and closed under one lock, so that Stop cannot shut down a number the system
            // has since given to another descriptor.
            m_connFd = -1;
            close(conn.fd);
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_wait = Wait::Done;
        }
        m_waitChanged.notify_all();
    });
}

void GamePeer::Frame()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // What the game sent since the last frame is read first (steps the test
    // ran without telling the peer among them), so a wait counts from here.
    m_waitChanged.wait(lock, [this] { return Idle(); });
    // Example: a WaitFrames of 2 begun at count 5 waits for 7. The first call makes it 6 and
    // returns with the peer still waiting; the second makes it 7 and returns only after the peer
    // has moved on to its next wait or its end.
    ++m_frames;
    m_frameChanged.notify_all();
    m_waitChanged.wait(lock, [this] { return Idle(); });
}

void GamePeer::Join()
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_waitChanged.wait(lock, [this] { return Idle(); });
        // Idle but not Done means the peer needs a frame or a message that the test, now in here,
        // will not bring.
        if (m_wait != Wait::Done) Stop();
    }
    if (m_thread.joinable()) m_thread.join();
}

bool GamePeer::RecordPending(PeerConn& conn)
{
    for (;;) {
        // Buffered bytes have already left the socket, where poll cannot see them, so the socket
        // is asked only when the buffer is empty.
        if (conn.pending.empty()) {
            pollfd p{conn.fd, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0) return true;
        }
        PeerConn::Frame f;
        if (!conn.ReadFrame(&f) || f.opcode == kCloseFrame) return false;
        if (f.opcode == kPingFrame) {
            conn.SendFrame(kPongFrame, f.payload);
            continue;
        }
        if (f.opcode != kText && f.opcode != kBinary) continue;
        // Payload and opcode are added under one lock, which keeps the two lists matched index for
        // index.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_received.push_back(f.payload);
        m_opcodes.push_back(f.opcode);
    }
}

std::vector<std::string> GamePeer::Failures()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failures;
}

std::vector<std::string> GamePeer::Received()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

std::vector<int> GamePeer::Opcodes()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_opcodes;
}

void GamePeer::Fail(const std::string& why)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failures.push_back(why);
}

// A step that fails returns, so the steps after it do not run. No lock is held between steps,
// because Fail and RecordPending take m_mutex themselves.
void GamePeer::Run(PeerConn& conn, const std::vector<PeerStep>& steps)
{
    for (const PeerStep& step : steps) {
        switch (step.kind) {
        case PeerStep::Expect: {
            // The game's pings come between the messages a test expects.
            const bool wantPing = TypeOf(step.json) == "Ping";
            for (;;) {
                PeerConn::Frame f;
                if (!conn.ReadFrame(&f)) return Fail("no message matching " + step.json);
                if (f.opcode == kPingFrame) {
                    conn.SendFrame(kPongFrame, f.payload);
                    continue;
                }
                if (f.opcode == kCloseFrame) return Fail("closed before " + step.json);
                if (f.opcode != kText && f.opcode != kBinary) continue;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_received.push_back(f.payload);
                    m_opcodes.push_back(f.opcode);
                }
                // Tested before the Ping rule, so a Ping that fits the pattern ends the step. A
                // Ping that does not fit is recorded and passed over, unless the pattern itself
                // asks for type Ping; then it fails the step like any other message.
                if (Peer_JsonMatches(step.json, f.payload)) break;
                if (!wantPing && TypeOf(f.payload) == "Ping") continue;
                return Fail("expected " + step.json + ", got " + f.payload);
            }
            break;
        }
        case PeerStep::Send:
            if (!conn.SendFrame(kText, step.json)) return Fail("cannot send " + step.json);
            break;
        case PeerStep::SendChunked:
            for (const std::string& part :
                 Peer_ChunkParts(step.key, Peer_ChunkText(step.json, step.compressed), step.parts))
                if (!conn.SendFrame(kText, part)) return Fail("cannot send a part of " + step.key);
            break;
        case PeerStep::Close:
            // The two bytes are 0x03E8, 1000 in network byte order, the WebSocket status for a
            // normal closure. Steps listed after a Close do not run.
            conn.SendFrame(kCloseFrame, std::string("\x03\xe8", 2));
            return;
        case PeerStep::Listen: {
            long until;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                until = m_frames + step.frames;
            }
            for (;;) {
                // Short polls, so that the frame limit is looked at while
                // the game is quiet; bytes already read come first.
                if (conn.pending.empty()) {
                    pollfd p{conn.fd, POLLIN, 0};
                    // Marks the peer as waiting on the socket during the poll. Left as Running, it
                    // would hold up Frame for as long as the game is quiet, and the frame limit
                    // could never be reached.
                    WaitOnSocket(conn.fd, POLLIN);
                    const int ready = poll(&p, 1, 20);
                    WaitOnSocket(-1, 0);
                    if (ready <= 0) {
                        std::lock_guard<std::mutex> lock(m_mutex);
                        if (m_frames < until) continue;
                        m_failures.push_back("no message matching " + step.json + " while listening");
                        return;
                    }
                }
                PeerConn::Frame f;
                if (!conn.ReadFrame(&f)) return Fail("the connection ended while listening for " + step.json);
                if (f.opcode == kPingFrame) {
                    conn.SendFrame(kPongFrame, f.payload);
                    continue;
                }
                if (f.opcode == kCloseFrame) return Fail("closed before " + step.json);
                if (f.opcode != kText && f.opcode != kBinary) continue;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_received.push_back(f.payload);
                    m_opcodes.push_back(f.opcode);
                }
                if (Peer_JsonMatches(step.json, f.payload)) break;
            }
            break;
        }
        case PeerStep::Drip: {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // The first byte is due at the current count, so its wait below ends at once.
                m_dripAt = m_frames;
            }
            for (const char byte : step.json) {
                long at;
                {
                    std::unique_lock<std::mutex> lock(m_mutex);
                    m_wait = Wait::Frame;
                    m_until = m_dripAt;
                    m_waitChanged.notify_all();
                    m_frameChanged.wait(lock, [&] { return m_frames >= m_dripAt; });
                    m_wait = Wait::Running;
                    at = m_dripAt;
                }
                // What the game has sent is recorded before the byte goes out. This runs outside
                // the lock because RecordPending takes the same mutex, which is not recursive.
                const bool open = RecordPending(conn) && conn.WriteAll(&byte, 1);
                std::lock_guard<std::mutex> lock(m_mutex);
                // Counted from the frame the byte was due, not from when it was written, so delays
                // do not add up. Begun at count 10 with frames 3, the bytes are due at 10, 13 and
                // 16.
                m_dripAt = open ? at + step.frames : -1;
                if (!open) {
                    m_failures.push_back("the connection ended while dripping");
                    return;
                }
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            m_dripAt = -1;
            break;
        }
        case PeerStep::WaitFrames: {
            std::unique_lock<std::mutex> lock(m_mutex);
            const long until = m_frames + step.frames;
            // Counted in the frames the test hands on, never in wall time:
            // a test busy between frames on a loaded machine still gets its
            // connection. The peer's end lets a wait go.
            m_wait = Wait::Frame;
            m_until = until;
            m_waitChanged.notify_all();
            m_frameChanged.wait(lock, [&] { return m_frames >= until; });
            m_wait = Wait::Running;
            break;
        }
        }
    }
}
