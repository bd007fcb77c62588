// Echo round trips over loopback, messages per second at 100 B, 4 KiB and
// 100 KiB, measured in the same run:
// - the engine's WebSocket client (masked frames out, the frame reader in)
//   against an echo server thread that speaks minimal WebSocket;
// - the anchor: a raw TCP echo with a 4-byte length prefix between the same
//   two threads, blocking sends and reads on both ends;
// - reported beside them: the same client over wss, against the same echo
//   server behind TLS with a certificate made at start.
// Goal: the client reaches at least 1/1.5 of the anchor at each size.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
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

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "net/WebSocket_Client.h"

namespace {

// The server's end: plain, or TLS when `ssl` is set.
struct Conn {
    // Negative means no connection; the server thread also sets it back to -1 when the TLS
    // handshake fails, which skips serving and the final close.
    int fd = -1;
    SSL* ssl = nullptr;
};

// Returns the bytes read, which may be fewer than `n`. A plain peer's orderly close gives 0 while
// TLS folds a close or an error into -1, so callers treat anything not above zero as the end.
long Recv(const Conn& c, void* out, size_t n)
{
    if (!c.ssl) return long(recv(c.fd, out, n, 0));
    size_t got = 0;
    return SSL_read_ex(c.ssl, out, n, &got) == 1 ? long(got) : -1;
}

long Send(const Conn& c, const void* bytes, size_t n)
{
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it SIGPIPE would
    // end the whole benchmark process.
    if (!c.ssl) return long(send(c.fd, bytes, n, MSG_NOSIGNAL));
    size_t sent = 0;
    return SSL_write_ex(c.ssl, bytes, n, &sent) == 1 ? long(sent) : -1;
}

// Loops because a stream may deliver a message in pieces. With `n` of 0 it returns true without
// touching the connection, so an empty payload doesn't block.
bool ReadAll(const Conn& c, void* out, size_t n)
{
    char* p = static_cast<char*>(out);
    while (n > 0) {
        long got = Recv(c, p, n);
        if (got <= 0) return false;
        p += got;
        n -= size_t(got);
    }
    return true;
}

bool WriteAll(const Conn& c, const void* bytes, size_t n)
{
    const char* p = static_cast<const char*>(bytes);
    while (n > 0) {
        long sent = Send(c, p, n);
        if (sent <= 0) return false;
        p += sent;
        n -= size_t(sent);
    }
    return true;
}

// Turns off Nagle's algorithm, which could otherwise hold back a small write until earlier data is
// acknowledged and so distort the round-trip times.
void NoDelay(int fd)
{
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// A self-signed certificate for 127.0.0.1 and its key, in a server context;
// the certificate is also written to a file for the client to trust.
struct BenchTls {
    SSL_CTX* ctx = nullptr;
    std::string caFile;

    BenchTls()
    {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* x = X509_new();
        // The field counts from zero, so 2 means X.509 version 3, the version that allows the
        // extensions added below.
        X509_set_version(x, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
        // Valid from an hour ago until a day from now, both in seconds relative to the current
        // time.
        X509_gmtime_adj(X509_getm_notBefore(x), -3600);
        X509_gmtime_adj(X509_getm_notAfter(x), 86400);
        X509_set_pubkey(x, key);
        X509_NAME_add_entry_by_txt(X509_get_subject_name(x), "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("bench"), -1, -1, 0);
        X509_set_issuer_name(x, X509_get_subject_name(x));
        for (auto [nid, value] : {std::pair{NID_basic_constraints, "critical,CA:TRUE"},
                                  std::pair{NID_subject_alt_name, "IP:127.0.0.1"}}) {
            X509V3_CTX v3;
            X509V3_set_ctx(&v3, x, x, nullptr, nullptr, 0);
            X509_EXTENSION* e = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
            X509_add_ext(x, e, -1);
            X509_EXTENSION_free(e);
        }
        // Signing comes after every field and extension is set, because the signature covers them
        // all.
        X509_sign(x, key, EVP_sha256());
        char path[] = "/tmp/bench_tls_XXXXXX";
        // mkstemp replaces the X's in `path` with a unique name and opens the file; the fclose
        // below closes this descriptor too.
        int fd = mkstemp(path);
        FILE* f = fdopen(fd, "w");
        PEM_write_X509(f, x);
        std::fclose(f);
        caFile = path;
        ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(ctx, x);
        SSL_CTX_use_PrivateKey(ctx, key);
        // The context holds its own references to the certificate and key, so the local ones can
        // go.
        X509_free(x);
        EVP_PKEY_free(key);
    }
    ~BenchTls()
    {
        SSL_CTX_free(ctx);
        std::remove(caFile.c_str());
    }
};

// One echo server thread for one connection.
struct EchoServer {
    int listenFd = -1;
    int port = 0;
    std::thread thread;

    explicit EchoServer(bool webSocket, SSL_CTX* tls = nullptr)
    {
        listenFd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        // The port stays 0, so the kernel picks a free one; getsockname reads it back for the
        // client. Listening starts before the thread does, so a client can connect before accept
        // is reached.
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listenFd, 1);
        socklen_t size = sizeof a;
        getsockname(listenFd, reinterpret_cast<sockaddr*>(&a), &size);
        port = ntohs(a.sin_port);
        thread = std::thread([this, webSocket, tls] {
            Conn c;
            c.fd = accept(listenFd, nullptr, nullptr);
            if (c.fd < 0) return;
            NoDelay(c.fd);
            if (tls) {
                c.ssl = SSL_new(tls);
                SSL_set_fd(c.ssl, c.fd);
                // The comma expression closes the socket and leaves -1 in `fd`, so neither serve
                // function runs and the socket isn't closed twice.
                if (SSL_accept(c.ssl) != 1) c.fd = (close(c.fd), -1);
            }
            if (c.fd >= 0 && webSocket) ServeWebSocket(c);
            else if (c.fd >= 0) ServeRaw(c);
            // SSL_free accepts null on a plain connection. It doesn't close a descriptor given
            // through SSL_set_fd, hence the separate close.
            SSL_free(c.ssl);
            if (c.fd >= 0) close(c.fd);
        });
    }
    // The join waits for the serve loop to return, which happens once the client's end closes.
    // Callers must therefore close their client before this object goes out of scope.
    ~EchoServer()
    {
        thread.join();
        close(listenFd);
    }

    // The prefix is in host byte order, which works because both ends run in one process. It is
    // echoed with the payload in a single write: a 100-byte message goes back as 104 bytes.
    static void ServeRaw(const Conn& fd)
    {
        std::vector<char> buffer;
        uint32_t length;
        while (ReadAll(fd, &length, 4)) {
            buffer.resize(length + 4);
            std::memcpy(buffer.data(), &length, 4);
            if (!ReadAll(fd, buffer.data() + 4, length) || !WriteAll(fd, buffer.data(), length + 4)) return;
        }
    }

    static void ServeWebSocket(const Conn& fd)
    {
        // The request is read one byte at a time so that nothing after the blank line, such as the
        // first frame, is swallowed.
        std::string head;
        char c;
        while (head.find("\r\n\r\n") == std::string::npos && Recv(fd, &c, 1) == 1) head += c;
        // 19 is the length of "Sec-WebSocket-Key: ", so `at` lands on the first character of the
        // key.
        size_t at = head.find("Sec-WebSocket-Key: ") + 19;
        std::string key = head.substr(at, head.find("\r\n", at) - at) + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
        unsigned char digest[20], accept[64];
        SHA1(reinterpret_cast<const unsigned char*>(key.data()), key.size(), digest);
        // The 20 digest bytes become 28 base64 characters and a terminating zero, so `accept` can
        // be read as a C string.
        EVP_EncodeBlock(accept, digest, 20);
        std::string reply = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                            "Sec-WebSocket-Accept: " +
                            std::string(reinterpret_cast<char*>(accept)) + "\r\n\r\n";
        WriteAll(fd, reply.data(), reply.size());
        std::vector<unsigned char> buffer;
        for (;;) {
            // Room for the longest client header: 2 fixed bytes, 8 of extended length and 4 of
            // mask.
            unsigned char h[14];
            if (!ReadAll(fd, h, 2)) return;
            uint64_t length = h[1] & 0x7F;
            // The extended length and the mask in one read.
            size_t extra = length == 126 ? 2 : length == 127 ? 8 : 0;
            // The four mask bytes are always expected, since clients must mask their frames. A
            // 4096-byte message carries 126 in the length field, so 2 + 4 bytes are read here.
            if (!ReadAll(fd, h + 2, extra + 4)) return;
            if (length == 126) {
                length = (uint64_t(h[2]) << 8) | h[3];
            } else if (length == 127) {
                length = 0;
                for (int i = 0; i < 8; ++i) length = (length << 8) | h[2 + i];
            }
            unsigned char mask[4];
            std::memcpy(mask, h + 2 + extra, 4);
            // Opcode 8 is a close frame; it ends the loop without a reply, and the thread then
            // closes the socket.
            if ((h[0] & 0x0F) == 8) return;
            // Reply header in front of the payload, one write.
            size_t headerSize = length < 126 ? 2 : length < 65536 ? 4 : 10;
            buffer.resize(headerSize + length);
            // Keeps the client's final-frame flag and opcode, so the echo has the same message
            // type. The second byte is written without the mask bit, as server frames go unmasked.
            buffer[0] = h[0];
            if (headerSize == 2) {
                buffer[1] = uint8_t(length);
            } else if (headerSize == 4) {
                buffer[1] = 126;
                buffer[2] = uint8_t(length >> 8);
                buffer[3] = uint8_t(length);
            } else {
                buffer[1] = 127;
                for (int i = 0; i < 8; ++i) buffer[2 + i] = uint8_t(length >> (56 - 8 * i));
            }
            // The payload is read straight into its place behind the reply header, which saves a
            // copy.
            if (!ReadAll(fd, buffer.data() + headerSize, length)) return;
            uint64_t word = 0;
            // Repeats the mask twice in one word, lowest byte first to match little-endian memory:
            // mask bytes 1, 2, 3, 4 give 0x0403020104030201.
            for (int i = 0; i < 8; ++i) word |= uint64_t(mask[i & 3]) << (8 * i);
            unsigned char* body = buffer.data() + headerSize;
            uint64_t i = 0;
            for (; i + 8 <= length; i += 8) {
                uint64_t chunk;
                // memcpy because the body starts 2, 4 or 10 bytes into the buffer and so need not
                // be aligned for a 64-bit access.
                std::memcpy(&chunk, body + i, 8);
                chunk ^= word;
                std::memcpy(body + i, &chunk, 8);
            }
            // Unmasks the tail of fewer than eight bytes. For 100 bytes the word loop covers 96
            // and four remain; `i` is a multiple of 8 there, so the mask stays in step.
            for (; i < length; ++i) body[i] ^= mask[i & 3];
            if (!WriteAll(fd, buffer.data(), buffer.size())) return;
        }
    }
};

void BM_RawTcpEcho(benchmark::State& state)
{
    size_t size = size_t(state.range(0));
    EchoServer server(false);
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(server.port));
    connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    NoDelay(fd);
    std::vector<char> out(size + 4, 'x'), in(size + 4);
    uint32_t length = uint32_t(size);
    std::memcpy(out.data(), &length, 4);
    Conn c{fd, nullptr};
    for (auto _ : state) {
        // Writing the whole message before reading can't deadlock, because the server takes in a
        // full message before it starts to answer.
        WriteAll(c, out.data(), out.size());
        ReadAll(c, in.data(), in.size());
    }
    // Ends the server's read loop, which lets the EchoServer destructor join its thread.
    close(fd);
    state.SetItemsProcessed(int64_t(state.iterations()));
    // Counts the payload once per round trip, without the prefix or the return direction.
    state.SetBytesProcessed(int64_t(state.iterations() * size));
}

void ClientEcho(benchmark::State& state, bool secure)
{
    size_t size = size_t(state.range(0));
    // Built on the first call and shared by every later run, plain ones included, so making the
    // certificate stays outside the timed loops. It outlives each server that uses its context.
    static BenchTls tls;
    EchoServer server(true, secure ? tls.ctx : nullptr);
    WebSocketUrl url;
    WebSocket_ParseURL(((secure ? "wss://127.0.0.1:" : "ws://127.0.0.1:") + std::to_string(server.port) + "/").c_str(),
                       false, &url);
    WebSocketClientLimits limits;
    if (secure) limits.caFile = tls.caFile;
    WebSocketClient* client = WebSocketClient_Create(0, url, "", limits, 0);
    // Zero means the connection is still being set up. The handshake is driven from here, with
    // waits of at most 1 ms between steps.
    while (WebSocketClient_PollConnect(client, 0) == 0) {
        pollfd p{client->fd, POLLIN | POLLOUT, 0};
        poll(&p, 1, 1);
    }
    std::vector<uint8_t> out(size, 'x');
    for (auto _ : state) {
        WebSocketClient_Send(client, out.data(), out.size(), false);
        const uint8_t* bytes;
        size_t length;
        bool text;
        // The networking pass reads what is ready; here it waits on the
        // descriptor between passes as a frame would.
        // Each pass reads up to its cap, as the networking pass starts it.
        WebSocketClient_BeginPass(client);
        // Repeats until one whole message has arrived, since a large echo may take several passes.
        // The 100 ms limit only bounds a single wait.
        while (!WebSocketClient_Receive(client, &bytes, &length, &text)) {
            pollfd p{client->fd, POLLIN, 0};
            poll(&p, 1, 100);
            WebSocketClient_BeginPass(client);
        }
        benchmark::DoNotOptimize(bytes);
    }
    // Must come before `server` is destroyed, whose destructor waits for this connection to end.
    WebSocketClient_Destroy(client);
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.SetBytesProcessed(int64_t(state.iterations() * size));
}

void BM_WebSocketClientEcho(benchmark::State& state) { ClientEcho(state, false); }
void BM_SecureWebSocketClientEcho(benchmark::State& state) { ClientEcho(state, true); }

}  // namespace

// Wall-clock time is used because much of a round trip is spent in the server thread or waiting,
// which the main thread's CPU time would miss. In the WebSocket runs the three sizes also exercise
// the 7-bit, 16-bit and 64-bit length forms.
BENCHMARK(BM_RawTcpEcho)->Arg(100)->Arg(4096)->Arg(102400)->UseRealTime();
BENCHMARK(BM_WebSocketClientEcho)->Arg(100)->Arg(4096)->Arg(102400)->UseRealTime();
BENCHMARK(BM_SecureWebSocketClientEcho)->Arg(100)->Arg(4096)->Arg(102400)->UseRealTime();
BENCHMARK_MAIN();
