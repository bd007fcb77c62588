// The raw stream read of the socket table over loopback, at 100 B, 4 KiB,
// 64 KiB and 256 KiB, measured in the same run:
// - the pass: a peer writes the bytes to a raw TCP socket of the table, and
//   networking passes run until data events have handed all of them out
//   (the table's walk, the reads, the unpacking and the events);
// - the anchor: the same peer writes the same bytes to a plain TCP socket,
//   read with non-blocking recv calls into one buffer until all are in.
// Both peers sit on one listening socket of this process; each write is a
// blocking send whose buffer holds the largest size, so no thread is
// needed. The figure to watch is the ratio of the two, not the times;
// calls_per_write counts the passes, or the recv calls, that one write took.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "net/Network.h"
#include "net/Network_Event.h"
#include "net/Network_Socket.h"

namespace {

size_t s_received = 0;

void CountData(const NetworkEvent& e)
{
    if (e.type == NetworkEvent_Data) s_received += e.size;
}

void Fail(const char* what)
{
    std::fprintf(stderr, "bench_net_stream: %s\n", what);
    std::exit(1);
}

// A listening socket on an ephemeral loopback port.
struct Listener {
    int fd = -1;
    int port = 0;

    Listener()
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0)
            Fail("cannot listen on loopback");
        socklen_t size = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
        port = ntohs(a.sin_port);
    }
    ~Listener() { close(fd); }

    // The peer of the connection just made, with a send buffer that takes
    // the largest write at once.
    int Accept() const
    {
        const int peer = accept(fd, nullptr, nullptr);
        if (peer < 0) Fail("accept failed");
        int size = 4 << 20;
        setsockopt(peer, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        return peer;
    }
};

void WriteAll(int fd, const uint8_t* bytes, size_t n)
{
    while (n > 0) {
        const ssize_t sent = send(fd, bytes, n, MSG_NOSIGNAL);
        if (sent <= 0) Fail("send failed");
        bytes += sent;
        n -= size_t(sent);
    }
}

void BM_StreamPass(benchmark::State& state)
{
    const size_t size = size_t(state.range(0));
    Listener listener;
    Network_SetEventPoster(CountData);
    const int socket = Network_CreateSocket(0);
    if (socket < 0 || Network_Connect(socket, "127.0.0.1", listener.port, true, false, false) != 0)
        Fail("the table's socket did not connect");
    const int peer = listener.Accept();
    const std::vector<uint8_t> bytes(size, 0x5a);
    int64_t passes = 0;
    for (auto _ : state) {
        WriteAll(peer, bytes.data(), size);
        s_received = 0;
        while (s_received < size) {
            Network_Process();
            ++passes;
        }
    }
    state.counters["calls_per_write"] = double(passes) / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
    close(peer);
    Network_FreeSocketByIndex(socket);
    Network_SetEventPoster(nullptr);
}

void BM_PlainRecv(benchmark::State& state)
{
    const size_t size = size_t(state.range(0));
    Listener listener;
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(listener.port));
    if (client < 0 || connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) Fail("cannot connect");
    fcntl(client, F_SETFL, fcntl(client, F_GETFL) | O_NONBLOCK);
    const int peer = listener.Accept();
    const std::vector<uint8_t> bytes(size, 0x5a);
    std::vector<uint8_t> in(size + 65536);
    int64_t reads = 0;
    for (auto _ : state) {
        WriteAll(peer, bytes.data(), size);
        size_t got = 0;
        while (got < size) {
            const ssize_t r = recv(client, in.data() + got, in.size() - got, 0);
            ++reads;
            if (r > 0) got += size_t(r);
            else if (r == 0) Fail("the peer closed");
        }
        benchmark::DoNotOptimize(in.data());
    }
    state.counters["calls_per_write"] = double(reads) / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
    close(peer);
    close(client);
}

}  // namespace

BENCHMARK(BM_StreamPass)->Arg(100)->Arg(4096)->Arg(65536)->Arg(262144);
BENCHMARK(BM_PlainRecv)->Arg(100)->Arg(4096)->Arg(65536)->Arg(262144);
BENCHMARK_MAIN();
