// Test peer: a small HTTP/1.1 server on 127.0.0.1 (port chosen by the
// system), plain or over TLS with a CA made at run time, that answers each
// connection's one request through a scripted handler on a thread of its
// own. Its request parsing and reply writing are its own, apart from the
// client's. Reads have time limits and the destructor stops everything, so
// a test that goes wrong ends instead of hanging.
#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct HttpPeerRequest {
    std::string method, target;
    std::vector<std::pair<std::string, std::string>> headers;  // as sent, in order
    std::string body;
    // The first header of that name (any case), or "" (found false).
    std::string Header(const std::string& name, bool* found = nullptr) const;
    int Count(const std::string& name) const;
};

class HttpPeer;

// One accepted connection, plain or TLS.
class HttpPeerConn {
public:
    bool Send(const std::string& bytes);
    // A complete reply: status line, Content-Length (unless given in
    // `headers`, "Name: value" lines) and Connection: close.
    bool Reply(int status, const std::string& body, const std::vector<std::string>& headers = {});
    // Waits until the peer's Release (or its end).
    void Hold();

private:
    friend class HttpPeer;
    int m_fd = -1;
    void* m_ssl = nullptr;
    HttpPeer* m_peer = nullptr;
};

using HttpPeerHandler = std::function<void(const HttpPeerRequest&, HttpPeerConn&)>;

// The files of a CA made at run time and of a second, unrelated CA.
struct HttpPeerCa {
    std::string caFile;     // PEM of the CA that signed the peers' certificate
    std::string otherFile;  // PEM of a CA that signed nothing here
};
const HttpPeerCa& HttpPeer_Ca();

class HttpPeer {
public:
    explicit HttpPeer(HttpPeerHandler handler, bool tls = false);
    ~HttpPeer();
    HttpPeer(const HttpPeer&) = delete;
    HttpPeer& operator=(const HttpPeer&) = delete;

    int Port() const { return m_port; }
    // "http://127.0.0.1:<port><path>" or "https://localhost:<port><path>".
    std::string Url(const std::string& path) const;
    // Every request read so far, in arrival order.
    std::vector<HttpPeerRequest> Requests();
    // Lets every held reply go (and those held later).
    void Release();
    // Waits (at most ms) until n handlers are holding; false on time-out.
    bool WaitHeld(int n, int ms);

private:
    friend class HttpPeerConn;
    void AcceptLoop();
    void Serve(int fd);

    HttpPeerHandler m_handler;
    bool m_tls;
    void* m_ctx = nullptr;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::thread> m_connections;
    std::vector<HttpPeerRequest> m_requests;
    bool m_released = false;
    int m_held = 0;
};
