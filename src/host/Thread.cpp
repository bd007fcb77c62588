// CThread records and named locks over the platform layer.
#include "host/Thread.h"

#include "platform/Platform_Thread.h"

// Wraps platform mutexes as named locks and runs one platform thread per CThread record. Start
// launches ThreadProc, which calls the thread function and stores its result; owner and thread
// exchange the stop and running flags under m_termMutex.
bool Mutex_Create(Mutex* holder, const char* label)
{
    holder->impl = Platform_MutexCreate();
    // Only the pointer is kept, so the text must outlive the holder.
    holder->label = label;
    return holder->impl != nullptr;
}

Mutex* Mutex_Construct(Mutex* holder, const char* label)
{
    Mutex_Create(holder, label);
    return holder;
}

void Mutex_Destroy(Mutex* holder)
{
    if (!holder) return;
    Platform_MutexDestroy(holder->impl);
    holder->impl = nullptr;
}

bool Mutex_Lock(Mutex* holder)
{
    Platform_MutexLock(holder->impl);
    return true;
}

void Mutex_Unlock(Mutex* holder) { Platform_MutexUnlock(holder->impl); }

CThread::CThread() { Mutex_Create(&m_termMutex, "TermMutex"); }

CThread::~CThread()
{
    if (m_handle) {
        // The stop request must precede the join, or a looping function would never end; the join
        // must precede destroying the mutex, which ThreadProc still locks on its way out.
        RequestStop();
        WaitForExit();
    }
    Mutex_Destroy(&m_termMutex);
}

bool CThread::Start(CThreadFunc func, void* userData, const char* label, int priority)
{
    m_func = func;
    m_userData = userData;
    m_stopRequested = false;
    {
        MutexLock lock(&m_termMutex);
        // Set before the launch, so a function that ends at once cannot have its false
        // overwritten.
        m_running = true;
    }
    int error = 0;
    m_handle = Platform_ThreadStart(&CThread::ThreadProc, this, label, priority, &error);
    if (!m_handle) {
        m_lastError = uint32_t(error);
        MutexLock lock(&m_termMutex);
        m_running = false;
        return false;
    }
    return true;
}

void CThread::ThreadProc(void* record)
{
    auto* self = static_cast<CThread*>(record);
    // Runs without the lock held, so the owner can still request a stop meanwhile.
    int64_t result = self->m_func ? self->m_func(self) : 0;
    MutexLock lock(&self->m_termMutex);
    self->m_result = result;
    self->m_running = false;
}

int CThread::WaitForExit()
{
    if (m_handle) {
        Platform_ThreadJoin(m_handle);
        // Cleared so that a second wait, or the destructor, does not join again.
        m_handle = nullptr;
    }
    return 0;
}

void CThread::RequestStop()
{
    MutexLock lock(&m_termMutex);
    m_stopRequested = true;
}

bool CThread::StopRequested()
{
    MutexLock lock(&m_termMutex);
    return m_stopRequested;
}

bool CThread::Running()
{
    MutexLock lock(&m_termMutex);
    return m_running;
}

void Thread_Sleep(int64_t millis) { Platform_ThreadSleepMillis(millis); }
