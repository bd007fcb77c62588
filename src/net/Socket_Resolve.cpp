// Resolving on a job worker, with a ticket counted between owner and job.
#include "net/Socket_Resolve.h"

#include <netdb.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "host/Job_Manager.h"

// Runs getaddrinfo for a ticket on a job worker, or on the calling thread when no job can be
// queued. SocketResolve_Start queues Job, which resolves and drops its reference, while the owner
// polls SocketResolve_Done, reads the result and releases the ticket. The result may be read only
// once `done` is true.
struct SocketResolve {
    std::string host;
    int port = 0;
    addrinfo* result = nullptr;
    std::atomic<bool> done{false};
    std::atomic<int> references{1};
};

namespace {

std::atomic<int> s_live{0};

void Resolve(SocketResolve* t)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    char service[16];
    std::snprintf(service, sizeof service, "%d", t->port);
    if (getaddrinfo(t->host.c_str(), service, &hints, &t->result) != 0) t->result = nullptr;
    // Pairs with the acquire load in SocketResolve_Done: whoever sees true also sees `result`.
    t->done.store(true, std::memory_order_release);
}

void Job(void* data)
{
    SocketResolve* t = static_cast<SocketResolve*>(data);
    Resolve(t);
    SocketResolve_Release(t);
}

}  // namespace

SocketResolve* SocketResolve_Start(const char* host, int port)
{
    SocketResolve* t = new SocketResolve;
    s_live.fetch_add(1, std::memory_order_relaxed);
    t->host = host ? host : "";
    t->port = port;
    if (JobManager::Initialised() && JobManager::WorkerCount() > 0) {
        // Counted before queuing, because the worker may finish and release before AddJob returns.
        t->references.store(2);
        if (JobManager::AddJob(Job, t, -1, nullptr, 0, false) >= 0) return t;
        t->references.store(1);
    }
    Resolve(t);
    return t;
}

bool SocketResolve_Done(const SocketResolve* t)
{
    return t->done.load(std::memory_order_acquire);
}

const addrinfo* SocketResolve_Result(const SocketResolve* t)
{
    return SocketResolve_Done(t) ? t->result : nullptr;
}

void SocketResolve_Release(SocketResolve* t)
{
    // fetch_sub gives the count before the drop: 2 means the other side still holds the ticket, 1
    // means this was the last.
    if (!t || t->references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (t->result) freeaddrinfo(t->result);
    delete t;
    s_live.fetch_sub(1, std::memory_order_relaxed);
}

int SocketResolve_LiveCount()
{
    return s_live.load(std::memory_order_relaxed);
}
