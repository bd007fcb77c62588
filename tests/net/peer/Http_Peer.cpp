// The HTTP test peer (Http_Peer.h).
#include "net/peer/Http_Peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// How long a connection may stay silent before the peer gives up on its
// request: only a bound on a client that never sends, sized for a loaded
// two-core machine; a stop ends every read within one poll either way.
constexpr int kReadLimitMs = 60000;

// Holds plain pointers without a destructor, so copies share the same key and certificate;
// Authority frees each pair once.
struct Issued {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
};

// Builds one extension from OpenSSL's textual value syntax. A value that does not parse gives
// null, and the certificate then goes without that extension.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value)) {
        // Position -1 appends. The certificate takes a copy, so the extension is still ours to
        // free.
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
}

// A certificate for `name`, signed by `issuer` (itself when null).
Issued Issue(const char* name, const Issued* issuer, long serial)
{
    Issued out;
    out.key = EVP_EC_gen("P-256");
    out.cert = X509_new();
    // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(out.cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(out.cert), serial);
    // Starting an hour back keeps the certificate valid for a client whose clock runs slightly
    // behind.
    X509_gmtime_adj(X509_getm_notBefore(out.cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(out.cert), 3600L * 24 * 30);
    X509_set_pubkey(out.cert, out.key);
    X509_NAME* subject = X509_get_subject_name(out.cert);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
    // A root is its own signer, so its subject must be filled in before it is copied as the issuer
    // name below.
    X509* signer = issuer ? issuer->cert : out.cert;
    X509_set_issuer_name(out.cert, X509_get_subject_name(signer));
    // "hash" is computed from the public key, so the key has to be set already. The authority
    // identifier on the next line is read from the signer's subject identifier, which for a root
    // is the one added here.
    AddExtension(out.cert, signer, NID_subject_key_identifier, "hash");
    AddExtension(out.cert, signer, NID_authority_key_identifier, "keyid:always");
    if (issuer) {
        AddExtension(out.cert, signer, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(out.cert, signer, NID_key_usage, "critical,digitalSignature");
        AddExtension(out.cert, signer, NID_ext_key_usage, "serverAuth");
        AddExtension(out.cert, signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    } else {
        AddExtension(out.cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(out.cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    // Signing comes last because the signature covers every field and extension set above.
    X509_sign(out.cert, issuer ? issuer->key : out.key, EVP_sha256());
    return out;
}

// Returns the path of a new file holding the certificate, or "" when no temporary file can be
// made. mkstemp reserves a unique name; the file is then reopened by that name for stdio.
std::string WritePem(X509* cert)
{
    char path[] = "/tmp/runner_http_ca_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return "";
    close(fd);
    if (FILE* f = std::fopen(path, "w")) {
        PEM_write_X509(f, cert);
        std::fclose(f);
    }
    return path;
}

// Keys, certificates and PEM files shared by the TLS peers of the process. The CA has to be issued
// before the leaf, which needs its key and subject.
struct Authority {
    Issued ca, other, leaf;
    HttpPeerCa files;
    Authority()
    {
        ca = Issue("Runner Test CA", nullptr, 1);
        other = Issue("Runner Unrelated CA", nullptr, 2);
        leaf = Issue("localhost", &ca, 3);
        files.caFile = WritePem(ca.cert);
        files.otherFile = WritePem(other.cert);
    }
    ~Authority()
    {
        std::remove(files.caFile.c_str());
        std::remove(files.otherFile.c_str());
        for (Issued* i : {&ca, &other, &leaf}) {
            X509_free(i->cert);
            EVP_PKEY_free(i->key);
        }
    }
};

// Built once on first use, even when several threads ask together, and destroyed at process exit,
// which removes the files. A plain peer does not build it.
Authority& TheAuthority()
{
    static Authority authority;
    return authority;
}

// Reads some bytes within the time limit; 0 at the end, -1 on error or
// time-out or when the peer stops.
int ReadSome(int fd, SSL* ssl, char* out, int size, const std::atomic<bool>& stop)
{
    // The deadline restarts with each call, so it bounds the silence between reads and not the
    // whole request.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadLimitMs);
    for (;;) {
        // Bytes already decrypted sit inside the session, where poll cannot see them; polling
        // first could wait on a socket that has nothing more to deliver.
        if (ssl && SSL_pending(ssl) > 0) break;
        pollfd p{fd, POLLIN, 0};
        // Waiting in slices of 50 ms lets the loop notice the stop flag soon.
        const int ready = poll(&p, 1, 50);
        if (ready > 0) break;
        if (ready < 0 || stop || std::chrono::steady_clock::now() > deadline) return -1;
    }
    if (ssl) {
        const int n = SSL_read(ssl, out, size);
        if (n > 0) return n;
        // Only a proper TLS close notice counts as the end; a connection that is just cut gives
        // -1.
        return SSL_get_error(ssl, n) == SSL_ERROR_ZERO_RETURN ? 0 : -1;
    }
    const ssize_t n = recv(fd, out, size_t(size), 0);
    return n < 0 ? -1 : int(n);
}

// Collects bytes up to the blank line, splits the head, then reads as much body as Content-Length
// asks for. On false the request may be partly filled, and Serve does not record it.
bool ReadRequest(int fd, SSL* ssl, const std::atomic<bool>& stop, HttpPeerRequest* request)
{
    std::string data;
    char chunk[4096];
    size_t end;
    while ((end = data.find("\r\n\r\n")) == std::string::npos) {
        const int n = ReadSome(fd, ssl, chunk, sizeof chunk, stop);
        // The size is tested before the append, so a head that never ends is dropped once more
        // than 1 MiB has gathered.
        if (n <= 0 || data.size() > (1 << 20)) return false;
        data.append(chunk, size_t(n));
    }
    const std::string head = data.substr(0, end);
    // The last read may have run past the blank line; those bytes are the start of the body.
    std::string rest = data.substr(end + 4);
    size_t lineEnd = head.find("\r\n");
    const std::string first = head.substr(0, lineEnd);
    // For "GET /a HTTP/1.1" the first space is at 3 and the last at 6, so the target is the 2
    // characters from 4, "/a". A line with a single space has both at the same place and is
    // refused.
    const size_t a = first.find(' '), b = first.rfind(' ');
    if (a == std::string::npos || b == a) return false;
    request->method = first.substr(0, a);
    request->target = first.substr(a + 1, b - a - 1);
    size_t start = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (start < head.size()) {
        size_t stop2 = head.find("\r\n", start);
        // The head was cut before its final line break, so the last header ends at the end of the
        // string.
        if (stop2 == std::string::npos) stop2 = head.size();
        const std::string line = head.substr(start, stop2 - start);
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
            size_t v = colon + 1;
            while (v < line.size() && line[v] == ' ') ++v;
            request->headers.emplace_back(line.substr(0, colon), line.substr(v));
        }
        start = stop2 + 2;
    }
    // A missing header reads as "", which strtoul turns into 0: no body is awaited.
    const size_t length = size_t(std::strtoul(request->Header("Content-Length").c_str(), nullptr, 10));
    while (rest.size() < length) {
        const int n = ReadSome(fd, ssl, chunk, sizeof chunk, stop);
        if (n <= 0) return false;
        rest.append(chunk, size_t(n));
    }
    request->body = rest.substr(0, length);
    return true;
}

const char* Reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 404: return "Not Found";
    default: return "Status";
    }
}

}  // namespace

const HttpPeerCa& HttpPeer_Ca() { return TheAuthority().files; }

// Returns a copy; `found` tells a header sent with an empty value from one that is absent.
std::string HttpPeerRequest::Header(const std::string& name, bool* found) const
{
    for (const auto& [key, value] : headers) {
        if (strcasecmp(key.c_str(), name.c_str()) == 0) {
            if (found) *found = true;
            return value;
        }
    }
    if (found) *found = false;
    return "";
}

// Shows repeated headers, which Header hides by stopping at the first match.
int HttpPeerRequest::Count(const std::string& name) const
{
    int n = 0;
    for (const auto& header : headers) n += strcasecmp(header.first.c_str(), name.c_str()) == 0;
    return n;
}

// Loops because one call may take only part of the bytes. Empty input succeeds without touching
// the connection.
bool HttpPeerConn::Send(const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        int n;
        if (m_ssl) {
            n = SSL_write(static_cast<SSL*>(m_ssl), bytes.data() + sent, int(bytes.size() - sent));
        } else {
            // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
            // SIGPIPE that would end the process.
            n = int(send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL));
        }
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return true;
}

bool HttpPeerConn::Reply(int status, const std::string& body, const std::vector<std::string>& headers)
{
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n";
    bool length = false;
    for (const std::string& h : headers) {
        head += h + "\r\n";
        // The lengths 15 and 18 include the colon, so a longer header name with the same beginning
        // does not match.
        if (strncasecmp(h.c_str(), "Content-Length:", 15) == 0 || strncasecmp(h.c_str(), "Transfer-Encoding:", 18) == 0)
            length = true;
    }
    // HTTP forbids Content-Length on a 204 reply.
    if (!length && status != 204) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    return Send(head + body);
}

// Counts itself as held and wakes WaitHeld, then sleeps with the mutex released. After Release it
// returns without sleeping, as m_released is not reset.
void HttpPeerConn::Hold()
{
    std::unique_lock<std::mutex> lock(m_peer->m_mutex);
    ++m_peer->m_held;
    m_peer->m_changed.notify_all();
    m_peer->m_changed.wait(lock, [this] { return m_peer->m_released || m_peer->m_stop; });
    --m_peer->m_held;
}

HttpPeer::HttpPeer(HttpPeerHandler handler, bool tls) : m_handler(std::move(handler)), m_tls(tls)
{
    if (m_tls) {
        Authority& authority = TheAuthority();
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        // The context takes its own references to the certificate and key, so the authority keeps
        // and later frees its own.
        SSL_CTX_use_certificate(ctx, authority.leaf.cert);
        SSL_CTX_use_PrivateKey(ctx, authority.leaf.key);
        m_ctx = ctx;
    }
    m_listen = socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the zeroed address is 0, so the system picks a free one, which getsockname reads
    // back.
    bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(m_listen, 64);
    socklen_t size = sizeof address;
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &size);
    m_port = ntohs(address.sin_port);
    // Started last, as the thread reads the socket and TLS context set up above.
    m_acceptor = std::thread([this] { AcceptLoop(); });
}

HttpPeer::~HttpPeer()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex so that a Hold between testing its condition and going to sleep
        // cannot miss the wake-up.
        m_stop = true;
        m_changed.notify_all();
    }
    // Once the acceptor has ended no connection thread can be added, so the list taken below is
    // complete.
    m_acceptor.join();
    close(m_listen);
    std::vector<std::thread> connections;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Joined from a local list with the mutex free, because connection threads need it to
        // record requests and leave Hold.
        connections.swap(m_connections);
    }
    for (std::thread& t : connections) t.join();
    if (m_ctx) SSL_CTX_free(static_cast<SSL_CTX*>(m_ctx));
}

// The path is appended as it stands, so it should begin with a slash.
std::string HttpPeer::Url(const std::string& path) const
{
    return (m_tls ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(m_port) + path;
}

std::vector<HttpPeerRequest> HttpPeer::Requests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

void HttpPeer::Release()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_released = true;
    m_changed.notify_all();
}

// Counts the handlers holding at this moment; the number falls again as they are released.
bool HttpPeer::WaitHeld(int n, int ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_held >= n; });
}

void HttpPeer::AcceptLoop()
{
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        // The 20 ms limit brings the loop back to test m_stop when no client comes.
        if (poll(&p, 1, 20) <= 0) continue;
        const int fd = accept(m_listen, nullptr, nullptr);
        if (fd < 0) continue;
        std::lock_guard<std::mutex> lock(m_mutex);
        // Finished threads stay in the list too, until the destructor joins them.
        m_connections.emplace_back([this, fd] { Serve(fd); });
    }
}

void HttpPeer::Serve(int fd)
{
    HttpPeerConn conn;
    conn.m_fd = fd;
    conn.m_peer = this;
    SSL* ssl = nullptr;
    bool ready = true;
    if (m_tls) {
        ssl = SSL_new(static_cast<SSL_CTX*>(m_ctx));
        SSL_set_fd(ssl, fd);
        ready = SSL_accept(ssl) == 1;  // a client that refuses the certificate ends here
        conn.m_ssl = ssl;
    }
    HttpPeerRequest request;
    if (ready && ReadRequest(fd, ssl, m_stop, &request)) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Recorded before the handler runs, so Requests shows a request whose reply is still
            // held. The mutex is free again by the handler call, since Hold locks it.
            m_requests.push_back(request);
        }
        m_handler(request, conn);
    }
    if (ssl) {
        // Sends the TLS close notice while the socket is still open, so the client can tell a
        // complete reply from a cut one.
        SSL_shutdown(ssl);
        SSL_free(ssl);
    }
    shutdown(fd, SHUT_RDWR);
    close(fd);
}
