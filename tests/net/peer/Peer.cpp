// The test peers' sockets, handshake and frames.
#include "Peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Bounds the wait for a client in Serve and ServeTls and the blocking TLS socket calls;
// PeerConn::timeoutMs is a separate limit.
constexpr int kTimeoutMs = 5000;

}  // namespace

// Appends the fixed GUID of the WebSocket standard to the client's key, hashes with SHA-1 and
// encodes in base64. The 20 digest bytes make 7 groups of 4 characters, 28 in all, well inside the
// 64-byte buffer.
std::string Peer_AcceptValue(const std::string& key)
{
    std::string text = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[20];
    SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    unsigned char out[64];
    int n = EVP_EncodeBlock(out, digest, 20);
    return std::string(reinterpret_cast<char*>(out), size_t(n));
}

static long Send(PeerConn& c, const void* bytes, size_t length)
{
    if (!c.ssl) return long(send(c.fd, bytes, length, MSG_NOSIGNAL));
    size_t n = 0;
    // Without partial-write mode, a successful call has written the whole length.
    return SSL_write_ex(c.ssl, bytes, length, &n) == 1 ? long(n) : -1;
}

// A plain connection's end gives 0 and a TLS one's gives -1, so callers treat anything not above
// zero as the end or a failure.
static long Recv(PeerConn& c, void* bytes, size_t length)
{
    if (!c.ssl) return long(recv(c.fd, bytes, length, 0));
    size_t n = 0;
    return SSL_read_ex(c.ssl, bytes, length, &n) == 1 ? long(n) : -1;
}

// Waits at most the connection's time limit for the events, telling its
// observer.
static bool WaitFor(PeerConn& c, short events)
{
    pollfd p{c.fd, events, 0};
    if (c.waiting) c.waiting(events);
    // poll also returns above zero on a hang-up or error; the read or write that follows then
    // reports it.
    const bool ready = poll(&p, 1, c.timeoutMs) > 0;
    if (c.waiting) c.waiting(0);
    return ready;
}

// Bytes wait: in the kernel, or already decrypted inside the session.
static bool Readable(PeerConn& c)
{
    // The socket can be silent while decrypted bytes are left in the session, so these are asked
    // for first.
    if (c.ssl && SSL_pending(c.ssl) > 0) return true;
    return WaitFor(c, POLLIN);
}

// Sends everything or returns false, in which case part of the data may already have gone out.
bool PeerConn::WriteAll(const void* bytes, size_t length)
{
    const char* p = static_cast<const char*>(bytes);
    // Only a plain connection with an observer sends without blocking: a full socket buffer then
    // shows as EAGAIN and the wait goes through WaitFor, which tells the observer.
    const bool observed = waiting && !ssl;
    while (length > 0) {
        long n = observed ? long(send(fd, p, length, MSG_NOSIGNAL | MSG_DONTWAIT)) : Send(*this, p, length);
        if (n < 0 && observed && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // No room until the other end reads.
            if (!WaitFor(*this, POLLOUT)) return false;
            // Nothing was taken, so the same bytes are tried again.
            continue;
        }
        if (n <= 0) return false;
        p += n;
        length -= size_t(n);
    }
    return true;
}

// Reads what arrives within the time limit into `pending`.
static bool Fill(PeerConn& c)
{
    // The time limit applies to this one wait; a caller that fills repeatedly gets a fresh limit
    // each time.
    if (!Readable(c)) return false;
    char chunk[65536];
    long n = Recv(c, chunk, sizeof chunk);
    if (n <= 0) return false;
    c.pending.append(chunk, size_t(n));
    return true;
}

// Fills `pending` until it holds n bytes and leaves the surplus for the next call: with 10 bytes
// waiting and n = 2, 8 stay. On failure `failed` is set and the bytes gathered so far are kept. n
// = 0 succeeds without reading.
bool PeerConn::ReadExact(size_t n, std::string* out)
{
    while (pending.size() < n)
        if (!Fill(*this)) return failed = true, false;
    *out = pending.substr(0, n);
    pending.erase(0, n);
    return true;
}

// Searches the whole of `pending` after each read, so a marker split across two reads is still
// found. What follows the marker stays for the next call.
bool PeerConn::ReadUntil(const std::string& marker, std::string* out)
{
    size_t at;
    while ((at = pending.find(marker)) == std::string::npos)
        if (!Fill(*this)) return failed = true, false;
    *out = pending.substr(0, at + marker.size());
    pending.erase(0, at + marker.size());
    return true;
}

// Looks at the connection and not at `pending`. A byte that does arrive is consumed and not kept,
// so call this where no more data is expected. A read error counts as closed.
bool PeerConn::SeesEndOfStream()
{
    if (!Readable(*this)) return false;
    char c;
    return Recv(*this, &c, 1) <= 0;
}

// With `accept` false the request is only read, and the script writes its own answer. Frame bytes
// sent right behind the request stay in `pending` for ReadFrame.
bool PeerConn::AcceptUpgrade(std::string* request, bool accept)
{
    if (!ReadUntil("\r\n\r\n", request)) return false;
    if (!accept) return true;
    // The match is exact, in letter case and in the single space after the colon.
    const std::string name = "Sec-WebSocket-Key: ";
    size_t at = request->find(name);
    if (at == std::string::npos) return false;
    // A line end is sure to follow, since the request was read up to its blank line.
    size_t end = request->find("\r\n", at);
    std::string key = request->substr(at + name.size(), end - at - name.size());
    return WriteAll("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                    "Sec-WebSocket-Accept: " +
                    Peer_AcceptValue(key) + "\r\n\r\n");
}

bool PeerConn::ReadFrame(Frame* f)
{
    std::string h;
    if (!ReadExact(2, &h)) return false;
    // The top bit marks the last fragment and the low four are the opcode: 0x81 is a final frame
    // with opcode 1. The three reserved bits between are not reported.
    f->fin = (uint8_t(h[0]) & 0x80) != 0;
    f->opcode = uint8_t(h[0]) & 0x0F;
    f->masked = (uint8_t(h[1]) & 0x80) != 0;
    // Values up to 125 are the length itself; 126 announces a 2-byte length and 127 an 8-byte one,
    // both with the high byte first.
    uint64_t length = uint8_t(h[1]) & 0x7F;
    std::string ext;
    if (length == 126) {
        if (!ReadExact(2, &ext)) return false;
        // The bytes 0x01 0x2C give 256 + 44 = 300.
        length = (uint64_t(uint8_t(ext[0])) << 8) | uint8_t(ext[1]);
    } else if (length == 127) {
        if (!ReadExact(8, &ext)) return false;
        length = 0;
        for (char c : ext) length = (length << 8) | uint8_t(c);
    }
    // The mask comes between the length and the payload, so it must be read here even though it is
    // used last.
    if (f->masked) {
        std::string m;
        if (!ReadExact(4, &m)) return false;
        std::memcpy(f->mask, m.data(), 4);
    }
    // Read as sent, then unmasked in place below; XOR with the same four bytes, repeated, restores
    // the text.
    if (!ReadExact(size_t(length), &f->payload)) return false;
    if (f->masked)
        for (size_t i = 0; i < f->payload.size(); ++i) f->payload[i] = char(f->payload[i] ^ f->mask[i % 4]);
    return true;
}

// Builds header, length, optional mask and payload in wire order. The opcode is not limited to
// four bits, so higher bits in it reach the first byte as well.
bool PeerConn::SendFrame(uint8_t opcode, const std::string& payload, bool fin, const uint8_t* mask)
{
    std::string f;
    f += char((fin ? 0x80 : 0) | opcode);
    uint8_t m = mask ? 0x80 : 0;
    // Takes the shortest length form that fits: 125 bytes need no extra length bytes, 126 to 65535
    // take two, and 65536 or more take eight.
    if (payload.size() < 126) {
        f += char(m | payload.size());
    } else if (payload.size() < 65536) {
        f += char(m | 126);
        f += char(payload.size() >> 8);
        f += char(payload.size() & 0xFF);
    } else {
        f += char(m | 127);
        // Highest byte first: 65536 goes out as 0 0 0 0 0 1 0 0.
        for (int i = 7; i >= 0; --i) f += char((uint64_t(payload.size()) >> (8 * i)) & 0xFF);
    }
    std::string body = payload;
    if (mask) {
        f.append(reinterpret_cast<const char*>(mask), 4);
        for (size_t i = 0; i < body.size(); ++i) body[i] = char(body[i] ^ mask[i % 4]);
    }
    // Header and payload go out in one buffer, so a small frame is not split over two sends.
    return WriteAll(f + body);
}

// A connection from the listening socket (-1: none). Each write goes out
// at once, as a server's would: held back until the other end acknowledges
// the last one (Nagle's rule against the client's delayed acknowledgement),
// a message would arrive up to a fifth of a second late, however many
// frames the test steps meanwhile.
static int AcceptFrom(int listening)
{
    const int fd = accept(listening, nullptr, nullptr);
    if (fd >= 0) {
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return fd;
}

PeerServer::PeerServer(int port)
{
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    // Lets a fixed port be bound again while connections of an earlier server on it are still in
    // TIME_WAIT.
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    // Returning here leaves m_port at 0; a port is reported only once the socket listens. Clients
    // can then connect before Accept or Serve is called, as the system queues them.
    if (bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(m_listen, 8) != 0) return;
    socklen_t size = sizeof a;
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &size);
    m_port = ntohs(a.sin_port);
}

// The caller owns the returned descriptor and must close it, as PeerConn has no destructor that
// does.
PeerConn PeerServer::Accept(int timeoutMs)
{
    PeerConn c;
    pollfd p{m_listen, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return c;
    c.fd = AcceptFrom(m_listen);
    return c;
}

PeerServer::~PeerServer()
{
    // The thread uses the listening socket, so it has to end before that is closed.
    Join();
    close(m_listen);
}

// Handles one connection per call. Call Join before serving again: assigning to a thread that is
// still joinable ends the program. The connection lives on the thread's stack and is closed after
// the script, which must not keep a reference to it.
void PeerServer::Serve(std::function<void(PeerConn&)> script)
{
    m_thread = std::thread([this, script = std::move(script)] {
        pollfd p{m_listen, POLLIN, 0};
        if (poll(&p, 1, kTimeoutMs) <= 0) return;
        PeerConn c;
        c.fd = AcceptFrom(m_listen);
        if (c.fd < 0) return;
        script(c);
        close(c.fd);
    });
}

namespace {

// Owns both objects, so it is passed by pointer; a copy would free them twice. Either may be null.
struct Certificate {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    ~Certificate()
    {
        EVP_PKEY_free(key);
        X509_free(cert);
    }
};

// The certificate copies the extension, so it is freed here in either case; freeing null does
// nothing.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* e = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (e) X509_add_ext(cert, e, -1);
    X509_EXTENSION_free(e);
}

// A P-256 key and its certificate, signed by `issuer` (self-signed when
// null).
void MakeCertificate(Certificate* out, const char* commonName, const Certificate* issuer, const std::string& names,
                     int days, long serial)
{
    out->key = EVP_EC_gen("P-256");
    X509* x = X509_new();
    out->cert = x;
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
    // With days = -1 the validity runs from 172800 to 86400 seconds ago. The usual start one hour
    // back would fall after that end.
    X509_gmtime_adj(X509_getm_notBefore(x), days < 0 ? long(days) * 86400 * 2 : -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), long(days) * 86400);
    X509_set_pubkey(x, out->key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(x), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509* signer = issuer ? issuer->cert : x;
    X509_set_issuer_name(x, X509_get_subject_name(signer));
    // Comes first because the authority identifier of a certificate signed later is taken from its
    // signer's subject identifier.
    AddExtension(x, signer, NID_subject_key_identifier, "hash");
    if (issuer) {
        AddExtension(x, signer, NID_authority_key_identifier, "keyid");
        AddExtension(x, signer, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(x, signer, NID_ext_key_usage, "serverAuth");
        AddExtension(x, signer, NID_subject_alt_name, names.c_str());
    } else {
        AddExtension(x, signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(x, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    // Last, because changes made after signing would not be covered by the signature.
    X509_sign(x, issuer ? issuer->key : out->key, EVP_sha256());
}

std::string TempFile(const char* stem)
{
    std::string path = std::string("/tmp/") + stem + "_XXXXXX";
    // mkstemp replaces the X characters in the string's own buffer, so `path` then names the file
    // just created.
    int fd = mkstemp(path.data());
    if (fd >= 0) close(fd);
    return path;
}

}  // namespace

PeerTls::PeerTls(const PeerTlsOptions& options)
{
    // Both are freed when the constructor returns; the context stays usable because it holds its
    // own references.
    Certificate ca, server;
    MakeCertificate(&ca, "Peer Test Authority", nullptr, "", 30, 1);
    MakeCertificate(&server, "peer", &ca, options.names, options.days, 2);
    m_caFile = TempFile("peer_ca");
    m_certFile = TempFile("peer_cert");
    m_keyFile = TempFile("peer_key");
    if (FILE* f = std::fopen(m_caFile.c_str(), "w")) {
        PEM_write_X509(f, ca.cert);
        std::fclose(f);
    }
    if (FILE* f = std::fopen(m_certFile.c_str(), "w")) {
        PEM_write_X509(f, server.cert);
        std::fclose(f);
    }
    if (FILE* f = std::fopen(m_keyFile.c_str(), "w")) {
        // No cipher is given, so the key is stored unencrypted and can be loaded without a
        // password.
        PEM_write_PrivateKey(f, server.key, nullptr, nullptr, 0, nullptr, nullptr);
        std::fclose(f);
    }
    m_ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(m_ctx, server.cert);
    SSL_CTX_use_PrivateKey(m_ctx, server.key);
}

PeerTls::~PeerTls()
{
    SSL_CTX_free(m_ctx);
    std::remove(m_caFile.c_str());
    std::remove(m_certFile.c_str());
    std::remove(m_keyFile.c_str());
}

void PeerServer::ServeTls(const PeerTls& tls, std::function<void(PeerConn&)> script)
{
    // Only the pointer is taken, and the thread uses it once a client has connected, so `tls` must
    // stay alive until Join.
    SSL_CTX* ctx = tls.Context();
    m_thread = std::thread([this, ctx, script = std::move(script)] {
        pollfd p{m_listen, POLLIN, 0};
        if (poll(&p, 1, kTimeoutMs) <= 0) return;
        PeerConn c;
        c.fd = AcceptFrom(m_listen);
        if (c.fd < 0) return;
        // Blocking reads and writes, each bounded in time.
        timeval limit{kTimeoutMs / 1000, 0};
        // The handshake reads and writes the socket without going through WaitFor, so these limits
        // (5000 / 1000 = 5 seconds) are what bound it.
        setsockopt(c.fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        setsockopt(c.fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        c.ssl = SSL_new(ctx);
        SSL_set_fd(c.ssl, c.fd);
        if (SSL_accept(c.ssl) == 1) {
            // The name belongs to the session, which is freed below; serverName keeps a copy.
            if (const char* name = SSL_get_servername(c.ssl, TLSEXT_NAMETYPE_host_name)) c.serverName = name;
            script(c);
            SSL_shutdown(c.ssl);
        } else {
            // Written on the peer thread without a lock; read it after Join, which makes the value
            // visible.
            m_tlsFailed = true;
        }
        SSL_free(c.ssl);
        close(c.fd);
    });
}

// May be called repeatedly or with nothing served, as the destructor relies on.
void PeerServer::Join()
{
    if (m_thread.joinable()) m_thread.join();
}

// The caller closes the descriptor. Connecting succeeds as soon as the server listens, even if it
// has not accepted yet.
PeerConn Peer_Connect(int port)
{
    PeerConn c;
    c.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    if (connect(c.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(c.fd);
        c.fd = -1;
    }
    return c;
}
