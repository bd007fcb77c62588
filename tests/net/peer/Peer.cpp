// The test peers' sockets, handshake and frames.
#include "Peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr int kTimeoutMs = 5000;

}  // namespace

std::string Peer_AcceptValue(const std::string& key)
{
    std::string text = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[20];
    SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    unsigned char out[64];
    int n = EVP_EncodeBlock(out, digest, 20);
    return std::string(reinterpret_cast<char*>(out), size_t(n));
}

bool PeerConn::WriteAll(const void* bytes, size_t length)
{
    const char* p = static_cast<const char*>(bytes);
    while (length > 0) {
        ssize_t n = send(fd, p, length, MSG_NOSIGNAL);
        if (n <= 0) return false;
        p += n;
        length -= size_t(n);
    }
    return true;
}

// Reads what arrives within the time limit into `pending`.
static bool Fill(PeerConn& c)
{
    pollfd p{c.fd, POLLIN, 0};
    if (poll(&p, 1, kTimeoutMs) <= 0) return false;
    char chunk[65536];
    ssize_t n = recv(c.fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    c.pending.append(chunk, size_t(n));
    return true;
}

bool PeerConn::ReadExact(size_t n, std::string* out)
{
    while (pending.size() < n)
        if (!Fill(*this)) return failed = true, false;
    *out = pending.substr(0, n);
    pending.erase(0, n);
    return true;
}

bool PeerConn::ReadUntil(const std::string& marker, std::string* out)
{
    size_t at;
    while ((at = pending.find(marker)) == std::string::npos)
        if (!Fill(*this)) return failed = true, false;
    *out = pending.substr(0, at + marker.size());
    pending.erase(0, at + marker.size());
    return true;
}

bool PeerConn::SeesEndOfStream()
{
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kTimeoutMs) <= 0) return false;
    char c;
    return recv(fd, &c, 1, 0) <= 0;
}

bool PeerConn::AcceptUpgrade(std::string* request, bool accept)
{
    if (!ReadUntil("\r\n\r\n", request)) return false;
    if (!accept) return true;
    const std::string name = "Sec-WebSocket-Key: ";
    size_t at = request->find(name);
    if (at == std::string::npos) return false;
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
    f->fin = (uint8_t(h[0]) & 0x80) != 0;
    f->opcode = uint8_t(h[0]) & 0x0F;
    f->masked = (uint8_t(h[1]) & 0x80) != 0;
    uint64_t length = uint8_t(h[1]) & 0x7F;
    std::string ext;
    if (length == 126) {
        if (!ReadExact(2, &ext)) return false;
        length = (uint64_t(uint8_t(ext[0])) << 8) | uint8_t(ext[1]);
    } else if (length == 127) {
        if (!ReadExact(8, &ext)) return false;
        length = 0;
        for (char c : ext) length = (length << 8) | uint8_t(c);
    }
    if (f->masked) {
        std::string m;
        if (!ReadExact(4, &m)) return false;
        std::memcpy(f->mask, m.data(), 4);
    }
    if (!ReadExact(size_t(length), &f->payload)) return false;
    if (f->masked)
        for (size_t i = 0; i < f->payload.size(); ++i) f->payload[i] = char(f->payload[i] ^ f->mask[i % 4]);
    return true;
}

bool PeerConn::SendFrame(uint8_t opcode, const std::string& payload, bool fin, const uint8_t* mask)
{
    std::string f;
    f += char((fin ? 0x80 : 0) | opcode);
    uint8_t m = mask ? 0x80 : 0;
    if (payload.size() < 126) {
        f += char(m | payload.size());
    } else if (payload.size() < 65536) {
        f += char(m | 126);
        f += char(payload.size() >> 8);
        f += char(payload.size() & 0xFF);
    } else {
        f += char(m | 127);
        for (int i = 7; i >= 0; --i) f += char((uint64_t(payload.size()) >> (8 * i)) & 0xFF);
    }
    std::string body = payload;
    if (mask) {
        f.append(reinterpret_cast<const char*>(mask), 4);
        for (size_t i = 0; i < body.size(); ++i) body[i] = char(body[i] ^ mask[i % 4]);
    }
    return WriteAll(f + body);
}

PeerServer::PeerServer()
{
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(m_listen, 8);
    socklen_t size = sizeof a;
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &size);
    m_port = ntohs(a.sin_port);
}

PeerServer::~PeerServer()
{
    Join();
    close(m_listen);
}

void PeerServer::Serve(std::function<void(PeerConn&)> script)
{
    m_thread = std::thread([this, script = std::move(script)] {
        pollfd p{m_listen, POLLIN, 0};
        if (poll(&p, 1, kTimeoutMs) <= 0) return;
        PeerConn c;
        c.fd = accept(m_listen, nullptr, nullptr);
        if (c.fd < 0) return;
        script(c);
        close(c.fd);
    });
}

void PeerServer::Join()
{
    if (m_thread.joinable()) m_thread.join();
}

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
