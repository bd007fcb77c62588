// wallpaperhost: a stand-in for the wallpaper host program on this machine.
// It listens on 127.0.0.1 (port 38183, or --port N), answers each runner
// that connects with {"type":"connected"}, prints every message it gets,
// and turns the lines typed on its standard input into messages:
//
//     speed 6          {"type":"config_update","value":{"look":{"speed":6}}}
//     reset            {"type":"config_reset"}
//     {...}            the line itself
//
// Messages both ways are a 32-bit little-endian length and the JSON bytes.
// One runner at a time; when it goes away the tool waits for the next.
#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/peer/Peer.h"

namespace {

constexpr int kDefaultPort = 38183;
constexpr uint32_t kMaxMessage = 65536;

std::string Framed(const std::string& text)
{
    const uint32_t n = uint32_t(text.size());
    return std::string{char(n), char(n >> 8), char(n >> 16), char(n >> 24)} + text;
}

// The message a typed line stands for; empty for none.
std::string MessageOf(const std::string& line)
{
    if (line.empty()) return {};
    if (line[0] == '{') return line;
    if (line == "reset") return R"({"type":"config_reset"})";
    const std::string speed = "speed ";
    if (line.compare(0, speed.size(), speed) == 0) {
        const char* number = line.c_str() + speed.size();
        char* end = nullptr;
        const double value = std::strtod(number, &end);
        if (end == number || *end != '\0') return {};
        char text[128];
        std::snprintf(text, sizeof text, R"({"type":"config_update","value":{"look":{"speed":%.17g}}})", value);
        return text;
    }
    return {};
}

// Reads what the runner sent and prints each whole message; false once
// the runner is gone or sent a length past the limit.
bool Receive(PeerConn& runner)
{
    char chunk[65536];
    const long n = long(read(runner.fd, chunk, sizeof chunk));
    if (n <= 0) return false;
    runner.pending.append(chunk, size_t(n));
    while (runner.pending.size() >= 4) {
        const auto* p = reinterpret_cast<const uint8_t*>(runner.pending.data());
        const uint32_t length = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        if (length > kMaxMessage) {
            std::printf("message of %u bytes is too long; closing the connection\n", unsigned(length));
            return false;
        }
        if (runner.pending.size() - 4 < length) break;
        std::printf("< %s\n", runner.pending.substr(4, length).c_str());
        runner.pending.erase(0, 4 + size_t(length));
    }
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    int port = kDefaultPort;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: wallpaperhost [--port N]\n");
            return 2;
        }
    }
    if (port <= 0 || port > 65535) {
        std::fprintf(stderr, "wallpaperhost: no such port\n");
        return 2;
    }
    PeerServer server(port);
    if (server.Port() == 0) {
        std::fprintf(stderr, "wallpaperhost: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("wallpaperhost: listening on 127.0.0.1:%d (type: speed N, reset, or a JSON object)\n", port);
    std::fflush(stdout);
    bool input = true;
    std::string typed;
    for (;;) {
        PeerConn runner = server.Accept(-1);
        if (runner.fd < 0) continue;
        std::printf("runner connected\n");
        std::fflush(stdout);
        runner.WriteAll(Framed(R"({"type":"connected"})"));
        for (;;) {
            pollfd p[2] = {{runner.fd, POLLIN, 0}, {input ? STDIN_FILENO : -1, POLLIN, 0}};
            if (poll(p, 2, -1) < 0) continue;
            if ((p[0].revents & (POLLIN | POLLHUP | POLLERR)) && !Receive(runner)) break;
            if (!(p[1].revents & (POLLIN | POLLHUP))) continue;
            char chunk[4096];
            const long n = long(read(STDIN_FILENO, chunk, sizeof chunk));
            if (n <= 0) {
                // Standard input ended: keep serving the runner.
                input = false;
                continue;
            }
            typed.append(chunk, size_t(n));
            for (size_t end; (end = typed.find('\n')) != std::string::npos;) {
                std::string line = typed.substr(0, end);
                typed.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                const std::string message = MessageOf(line);
                if (message.empty()) {
                    if (!line.empty()) std::printf("? speed N, reset, or a JSON object\n");
                } else if (message.size() > kMaxMessage) {
                    std::printf("too long for the link\n");
                } else {
                    runner.WriteAll(Framed(message));
                    std::printf("> %s\n", message.c_str());
                }
                std::fflush(stdout);
            }
        }
        close(runner.fd);
        std::printf("runner went away\n");
        std::fflush(stdout);
    }
}
