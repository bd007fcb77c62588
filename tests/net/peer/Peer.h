// Test peers: a small server on 127.0.0.1 (port chosen by the system) that
// runs a scripted conversation on its own thread, with its own minimal
// WebSocket frame and handshake code, written apart from the engine's so
// that a shared misreading of the protocol cannot hide. Every read has a
// time limit so that a test that goes wrong ends instead of hanging.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

struct PeerConn {
    int fd = -1;
    // Over TLS when set (a PeerServer::ServeTls connection).
    SSL* ssl = nullptr;
    // The name the client sent by SNI (empty: none).
    std::string serverName;
    // Bytes read past what a call consumed.
    std::string pending;
    bool failed = false;
    // How long a read (or a write waiting for room) waits at most, in
    // milliseconds (-1: for ever).
    int timeoutMs = 5000;
    // When set, told the poll events (POLLIN or POLLOUT) the connection
    // starts waiting for from the other end, and 0 as it stops; writes then
    // wait for room (a plain connection's) instead of blocking in a send.
    std::function<void(short events)> waiting;

    bool WriteAll(const void* bytes, size_t length);
    bool WriteAll(const std::string& text) { return WriteAll(text.data(), text.size()); }
    // Reads exactly n bytes (false on time-out or end of stream).
    bool ReadExact(size_t n, std::string* out);
    // Reads up to and including `marker`.
    bool ReadUntil(const std::string& marker, std::string* out);
    // True when the other end closed (reads time out otherwise).
    bool SeesEndOfStream();

    // The server side of the opening handshake: reads the request, returns
    // it, and (when `accept`) answers 101 with the right accept value.
    bool AcceptUpgrade(std::string* request, bool accept = true);
    struct Frame {
        bool fin = false;
        uint8_t opcode = 0;
        bool masked = false;
        uint8_t mask[4] = {};
        std::string payload;
    };
    bool ReadFrame(Frame* frame);
    // An unmasked frame (or masked with `mask`).
    bool SendFrame(uint8_t opcode, const std::string& payload, bool fin = true, const uint8_t* mask = nullptr);
};

// A certificate authority and a server certificate it signed, made with the
// OpenSSL API when the fixture starts, both as PEM files (removed again by
// the destructor) and as a server context.
struct PeerTlsOptions {
    // The server certificate's names: "DNS:name" or "IP:address", comma
    // separated.
    std::string names = "IP:127.0.0.1,DNS:localhost";
    // Validity from one hour ago; negative days give a certificate that
    // has already expired.
    int days = 30;
};

class PeerTls {
public:
    explicit PeerTls(const PeerTlsOptions& options = {});
    ~PeerTls();
    PeerTls(const PeerTls&) = delete;
    PeerTls& operator=(const PeerTls&) = delete;
    // The authority's certificate: what the client must trust.
    const std::string& CaFile() const { return m_caFile; }
    const std::string& CertFile() const { return m_certFile; }
    const std::string& KeyFile() const { return m_keyFile; }
    SSL_CTX* Context() const { return m_ctx; }

private:
    std::string m_caFile, m_certFile, m_keyFile;
    SSL_CTX* m_ctx = nullptr;
};

class PeerServer {
public:
    PeerServer() : PeerServer(0) {}
    // On a given port of 127.0.0.1 (0: chosen by the system).
    explicit PeerServer(int port);
    ~PeerServer();
    // 0 when the port could not be had.
    int Port() const { return m_port; }
    // The listening socket (-1 when none could be made).
    int ListenFd() const { return m_listen; }
    // Accepts one connection on the calling thread, waiting at most
    // timeoutMs (-1: for ever); fd -1 when none came.
    PeerConn Accept(int timeoutMs);
    // Accepts one connection and runs `script` with it on the peer thread.
    void Serve(std::function<void(PeerConn&)> script);
    // The same after the TLS handshake; when the handshake fails the script
    // is not run and TlsFailed() says so after Join().
    void ServeTls(const PeerTls& tls, std::function<void(PeerConn&)> script);
    bool TlsFailed() const { return m_tlsFailed; }
    // Waits for the script to end.
    void Join();

private:
    int m_listen = -1;
    int m_port = 0;
    bool m_tlsFailed = false;
    std::thread m_thread;
};

// A blocking connection to 127.0.0.1:port (fd -1 on failure).
PeerConn Peer_Connect(int port);

// The accept value, computed here without the engine's code.
std::string Peer_AcceptValue(const std::string& key);
