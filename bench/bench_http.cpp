// HTTP round trips (GET, a 200 reply with a 1 KiB body) over loopback against
// one local server thread, measured in the same run:
// - the anchor: curl_easy_perform on a fresh easy handle per request (a new
//   connection each time, as the client makes);
// - the engine: Http_Request, then the reaper and the async hand-out run in a
//   loop until the final event has been handed out;
// - reported beside them: the anchor's request on a thread started for it
//   and joined (the hand-off every engine request makes), a reused easy
//   handle (keep-alive) and eight engine requests in parallel.
// Goal: the engine's round trip takes at most 2x the anchor's.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ds/DS_Map.h"
#include "ds/DS_Table.h"
#include "file/Async_Request.h"
#include "http/Http_Builtins.h"
#include "http/Http_Client.h"
#include "script/RefString.h"

namespace {

// Answers every complete request head on every connection with the same
// reply, keeping connections open until the client closes them.
class Server {
public:
    Server()
    {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(m_listen, 128);
        socklen_t size = sizeof a;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &size);
        m_port = ntohs(a.sin_port);
        const std::string body(1024, 'b');
        m_reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 1024\r\n\r\n" + body;
        m_thread = std::thread([this] { Run(); });
    }
    ~Server()
    {
        m_stop = true;
        m_thread.join();
        close(m_listen);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/bench"; }

private:
    void Run()
    {
        std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
        std::vector<std::string> pending{""};
        while (!m_stop) {
            if (poll(fds.data(), fds.size(), 20) <= 0) continue;
            for (size_t i = fds.size(); i-- > 1;) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                char chunk[4096];
                const ssize_t n = recv(fds[i].fd, chunk, sizeof chunk, 0);
                if (n <= 0) {
                    close(fds[i].fd);
                    fds.erase(fds.begin() + long(i));
                    pending.erase(pending.begin() + long(i));
                    continue;
                }
                pending[i].append(chunk, size_t(n));
                size_t end;
                while ((end = pending[i].find("\r\n\r\n")) != std::string::npos) {
                    pending[i].erase(0, end + 4);
                    if (send(fds[i].fd, m_reply.data(), m_reply.size(), MSG_NOSIGNAL) < 0) break;
                }
            }
            if (fds[0].revents & POLLIN) {
                const int fd = accept(m_listen, nullptr, nullptr);
                if (fd >= 0) {
                    int one = 1;
                    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    fds.push_back({fd, POLLIN, 0});
                    pending.emplace_back();
                }
            }
        }
        for (size_t i = 1; i < fds.size(); ++i) close(fds[i].fd);
    }

    int m_listen = -1;
    int m_port = 0;
    std::string m_reply;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

Server& TheServer()
{
    static Server server;
    return server;
}

size_t Collect(char* bytes, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(bytes, size * count);
    return size * count;
}

void Prepare(CURL* easy, const std::string& url, std::string* out)
{
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, out);
}

void BM_CurlFreshHandle(benchmark::State& state)
{
    Http_Init();
    const std::string url = TheServer().Url();
    std::string body;
    for (auto _ : state) {
        body.clear();
        CURL* easy = curl_easy_init();
        Prepare(easy, url, &body);
        if (curl_easy_perform(easy) != CURLE_OK || body.size() != 1024) state.SkipWithError("anchor failed");
        curl_easy_cleanup(easy);
    }
}
BENCHMARK(BM_CurlFreshHandle)->UseRealTime();

void BM_CurlFreshHandleOnThread(benchmark::State& state)
{
    Http_Init();
    const std::string url = TheServer().Url();
    std::string body;
    for (auto _ : state) {
        std::thread worker([&] {
            body.clear();
            CURL* easy = curl_easy_init();
            Prepare(easy, url, &body);
            curl_easy_perform(easy);
            curl_easy_cleanup(easy);
        });
        worker.join();
    }
}
BENCHMARK(BM_CurlFreshHandleOnThread)->UseRealTime();

void BM_CurlReusedHandle(benchmark::State& state)
{
    Http_Init();
    const std::string url = TheServer().Url();
    std::string body;
    CURL* easy = curl_easy_init();
    Prepare(easy, url, &body);
    for (auto _ : state) {
        body.clear();
        if (curl_easy_perform(easy) != CURLE_OK || body.size() != 1024) state.SkipWithError("reused failed");
    }
    curl_easy_cleanup(easy);
}
BENCHMARK(BM_CurlReusedHandle)->UseRealTime();

int g_finals = 0;
bool g_bad = false;

// Progress maps (status 1) come too while a body arrives; the final map's
// status is 0 for a reply with a body.
void CountFinal(int32_t kind, int32_t map)
{
    if (kind != 62) return;
    CDS_Map* m = DsMap_GetByIndex(map);
    RValue key = RValue_Undefined();
    RValue_InitString(&key, "status");
    DsMapEntry* status = m ? m->Find(&key) : nullptr;
    RValue_ReleaseRefs(&key);
    const double value = status ? status->value.AsReal() : -99;
    if (value == 1) return;
    ++g_finals;
    if (value != 0) g_bad = true;
}

void InstallMaps()
{
    Http_Init();
    Http_Settings().noProxy = "*";
    AsyncMapService& maps = Async_MapService();
    maps.create = [] { return CreateDsMap(0); };
    maps.destroy = DsMap_DestroyByIndex;
    maps.addString = [](int32_t map, const char* key, const char* value) { DsMap_AddStringByIndex(map, key, value); };
    maps.addReal = [](int32_t map, const char* key, double value) { DsMap_AddRealByIndex(map, key, value); };
    maps.lock = DsMutex_Enter;
    maps.unlock = DsMutex_Leave;
}

// Starts n requests and runs the async pass until their final events are out.
void RoundTrips(benchmark::State& state, int n)
{
    InstallMaps();
    const std::string url = TheServer().Url();
    for (auto _ : state) {
        g_finals = 0;
        for (int i = 0; i < n; ++i)
            Http_Request(url.c_str(), "GET", "", nullptr, Http_OnTextComplete, nullptr, nullptr, 0, false);
        while (g_finals < n) {
            Http_ReapThreads();
            Async_HandOut(CountFinal);
            if (g_finals < n) std::this_thread::yield();
        }
    }
    if (g_bad) state.SkipWithError("a request failed");
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
    Http_Shutdown();
}

void BM_EngineRequest(benchmark::State& state) { RoundTrips(state, 1); }
BENCHMARK(BM_EngineRequest)->UseRealTime();

void BM_EngineEightParallel(benchmark::State& state) { RoundTrips(state, 8); }
BENCHMARK(BM_EngineEightParallel)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
