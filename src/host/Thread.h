// Engine threads (CThread) and named recursive locks. Every engine thread is
// started through a CThread record and every lock is made by Mutex_Create;
// the names are labels only.
#pragma once
#include <cstdint>

struct PlatformThread;
struct PlatformMutex;

// A named lock: a holder for a recursive lock made on demand. The lock's
// memory comes from the C heap so the allocator can make its own locks.
struct Mutex {
    PlatformMutex* impl = nullptr;
    const char* label = nullptr;
};

bool Mutex_Create(Mutex* holder, const char* label);
Mutex* Mutex_Construct(Mutex* holder, const char* label);
void Mutex_Destroy(Mutex* holder);
bool Mutex_Lock(Mutex* holder);
void Mutex_Unlock(Mutex* holder);

// Scoped lock for a Mutex whose lock exists.
class MutexLock {
public:
    explicit MutexLock(Mutex* m) : m_(m) { Mutex_Lock(m_); }
    ~MutexLock() { Mutex_Unlock(m_); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex* m_;
};

class CThread;
using CThreadFunc = int64_t (*)(CThread* thread);

// One engine thread. Stopping protocol: the owner sets stop requested under
// the stop lock, then WaitForExit; the thread function checks StopRequested()
// at the top of each pass of its loop.
class CThread {
public:
    CThread();
    ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    bool Start(CThreadFunc func, void* userData, const char* label, int priority);
    // Waits until the thread has ended; returns 0 (also when never started).
    int WaitForExit();
    void RequestStop();
    bool StopRequested();
    bool Running();

    void* UserData() const { return m_userData; }
    uint32_t LastError() const { return m_lastError; }
    int64_t Result() const { return m_result; }

    static void ThreadProc(void* record);

private:
    PlatformThread* m_handle = nullptr;
    uint32_t m_lastError = 0;
    bool m_stopRequested = false;
    bool m_running = false;
    void* m_userData = nullptr;
    CThreadFunc m_func = nullptr;
    int64_t m_result = 0;
    Mutex m_termMutex;
};

void Thread_Sleep(int64_t millis);
