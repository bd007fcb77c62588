// The skeleton sprite loads of the texture load manager: page images read
// (save area first, else on a worker), decoded on workers under one task
// token, and handed to the sprite table to build the frames; the
// image-loaded event reports how it ended.
#include <cstring>

#include "extension/File_Access.h"
#include "host/Job_Manager.h"
#include "host/Memory_Manager.h"
#include "sprite/Image_Decode.h"
#include "sprite/TextureLoadManager.h"

namespace {

// Steps sprite loads from files to frames. Update calls StepSpriteLoad on the main thread; workers
// read and decode the page images into per-page slots and then change the job's state, which tells
// the next step that the slots may be read. In the even states 2, 4 and 6 no worker is expected to
// be busy, and there the step checks for cancellation before it starts the next phase. Each ending
// leads to state 11, at which Update unlinks and releases the job.
SpriteLoadHooks g_hooks;

// The event status of each failing state, 12 to 15.
constexpr int32_t kFailureStatus[4] = {-3, -4, -5, -6};

// Names one slot of a job for a callback. It is allocated per read or decode; the callback deletes
// it, or the step does when the work could not be queued.
struct PageRead {
    AsyncImageJob* job;
    size_t page;
};

void PageReadDone(uint8_t* bytes, uint64_t size, void* user)
{
    auto* read = static_cast<PageRead*>(user);
    AsyncImageJob* job = read->job;
    // The slots are filled before the count drops. fetch_sub returns the old value, so 1 means
    // this was the last read outstanding.
    job->pageData[read->page] = bytes;
    job->pageSizes[read->page] = size;
    delete read;
    // The last read moves the load on; the state word publishes the slots.
    if (job->pendingReads.fetch_sub(1) == 1) job->state = 4;
}

// Works on its own page's slots only, so the decodes of one job can run side by side. A failed or
// unknown image leaves null pixels and a size of -1 by -1; the state is not changed here.
void DecodePage(void* user)
{
    auto* read = static_cast<PageRead*>(user);
    AsyncImageJob* job = read->job;
    const size_t i = read->page;
    delete read;
    const uint8_t* data = job->pageData[i];
    const uint64_t size = job->pageSizes[i];
    int32_t w = -1, h = -1;
    uint8_t* pixels = nullptr;
    switch (Image_Format(data, size)) {
    case ImageFormat::PNG: pixels = ReadPNG_Owned(data, size, &w, &h, true); break;
    case ImageFormat::GIF: pixels = ReadGIF(data, size, &w, &h, false, true); break;
    case ImageFormat::QOIF:
    case ImageFormat::QOIFPacked: pixels = ReadQOIF(data, size, &w, &h); break;
    case ImageFormat::JPEG: pixels = ReadJPEG(data, size, &w, &h); break;
    case ImageFormat::Unknown: break;
    }
    job->pixels[i] = pixels;
    job->widths[i] = pixels ? w : -1;
    job->heights[i] = pixels ? h : -1;
}

void DecodesDone(void* user) { static_cast<AsyncImageJob*>(user)->state = 6; }

// Moves a job that should stop to its ending state. endWithoutEvent is tested first, so it wins
// over a cancellation, which would post an event with status -2.
bool Ended(AsyncImageJob* job)
{
    if (job->endWithoutEvent) {
        job->state = 9;
        return true;
    }
    if (job->cancelled) {
        job->state = 8;
        return true;
    }
    return false;
}

}  // namespace

void TextureLoad_SetSpriteLoadHooks(const SpriteLoadHooks& hooks) { g_hooks = hooks; }

// The job must be unlinked already. The skeleton goes to the hook only if the job still holds one.
void TextureLoadManager::ReleaseSpriteLoad(AsyncImageJob* job)
{
    for (uint8_t* data : job->pageData) MemoryManager::Free(data);
    for (uint8_t* pixels : job->pixels) MemoryManager::Free(pixels);
    if (job->skeleton && g_hooks.releaseSkeleton) g_hooks.releaseSkeleton(job);
    delete job;
}

bool TextureLoadManager::StepSpriteLoad(AsyncImageJob* job, bool asynchronous)
{
    auto post = [job](int32_t status) {
        if (g_hooks.postEvent) g_hooks.postEvent(job, status);
    };
    const int32_t state = job->state.load();
    switch (state) {
    case 0:
        job->state = 1;
        if (asynchronous) {
            MutexLock lock(&m_mutex);
            job->previous = m_spriteTail;
            job->next = nullptr;
            if (m_spriteTail) m_spriteTail->next = job;
            else m_spriteHead = job;
            m_spriteTail = job;
            ++m_spriteCount;
        }
        return false;
    case 2: {
        if (Ended(job)) return false;
        const size_t pages = job->pageFiles.size();
        if (!job->skeleton || pages == 0) {
            job->state = 12;
            return false;
        }
        // All slots are sized before the first read starts; resizing these vectors later would
        // move them under the workers.
        job->pageData.assign(pages, nullptr);
        job->pageSizes.assign(pages, 0);
        job->pixels.assign(pages, nullptr);
        job->widths.assign(pages, -1);
        job->heights.assign(pages, -1);
        // Two pages give 3: the reads bring it down to 1, and the decrement after the loop to 0.
        // State 4 can therefore not appear while this loop is still queueing.
        job->pendingReads = int32_t(pages) + 1;  // the extra one is this step's
        // Set before the first read, so that it cannot overwrite the 4 a completion sets.
        job->state = 3;
        for (size_t i = 0; i < pages; ++i) {
            const char* name = job->pageFiles[i].c_str();
            if (FileAccess_InSaveArea(name)) {
                std::vector<uint8_t> bytes;
                uint8_t* block = nullptr;
                if (FileAccess_ReadWhole(FileAccess_ReadSide(name), &bytes) && !bytes.empty()) {
                    block = static_cast<uint8_t*>(MemAlloc(bytes.size()));
                    std::memcpy(block, bytes.data(), bytes.size());
                }
                // Called directly on this thread, with a null block if the file was empty or
                // unreadable, so both kinds of read are counted in one place.
                PageReadDone(block, bytes.size(), new PageRead{job, i});
                continue;
            }
            auto* read = new PageRead{job, i};
            if (!FileAccess_ReadAsync(FileAccess_ReadSide(name), PageReadDone, read)) {
                // A page that cannot be read counts as read (with nothing).
                delete read;
                if (job->pendingReads.fetch_sub(1) == 1) job->state = 4;
            }
        }
        if (job->pendingReads.fetch_sub(1) == 1) job->state = 4;
        return false;
    }
    case 4: {
        if (Ended(job)) return false;
        const size_t pages = job->pageFiles.size();
        if (!job->skeleton || pages == 0) {
            job->state = 12;
            return false;
        }
        // Set before any job is queued, or it could overwrite the 6 that DecodesDone sets.
        job->state = 5;
        const int32_t token = JobManager::NewTaskToken();
        bool queued = true;
        for (size_t i = 0; i < pages && queued; ++i) {
            // A page that was not read gets no decode and keeps its null pixels.
            if (!job->pageData[i]) continue;
            auto* page = new PageRead{job, i};
            if (JobManager::AddJob(DecodePage, page, token, nullptr, 0, false, JobManager::DeleteData<PageRead>) < 0) {
                delete page;
                queued = false;
            }
        }
        JobManager::ReleaseTaskToken(token);
        // The closing job waits until every decode of the token has run.
        if (!queued || JobManager::AddJob(DecodesDone, job, -1, &token, 1, false) < 0) job->state = 14;
        return false;
    }
    case 6:
        if (Ended(job)) return false;
        // The sprite may have gone while the load was running, so it is checked just before its
        // frames are built.
        if (!g_hooks.spriteExists || !g_hooks.spriteExists(job->sprite)) {
            job->state = 12;
            return false;
        }
        job->state = g_hooks.buildFrames && g_hooks.buildFrames(job) ? 7 : 15;
        return false;
    case 7:
        post(0);
        job->state = 11;
        return true;
    case 8:
        post(-2);
        job->state = 11;
        return true;
    case 9:
    case 10:
        job->state = 11;
        return false;
    case 12:
    case 13:
    case 14:
    case 15:
        // State 14, for example, posts kFailureStatus[2], which is -5. State 10 then leads to 11
        // without a second event.
        post(kFailureStatus[state - 12]);
        job->state = 10;
        return false;
    default:  // 1, 3, 5: waiting for a worker; 11: for Update
        return false;
    }
}

// Only marks the jobs. One that is waiting for a worker goes on until its state reaches 2, 4 or 6,
// where Ended acts on the flag.
void TextureLoadManager::CancelSpriteLoads(int32_t sprite)
{
    MutexLock lock(&m_mutex);
    for (AsyncImageJob* job = m_spriteHead; job; job = job->next)
        if (job->sprite == sprite) job->cancelled = true;
}

// The lock is released on return, so the pointer holds only until Update releases the job.
AsyncImageJob* TextureLoadManager::FindSpriteLoad(int32_t id)
{
    MutexLock lock(&m_mutex);
    for (AsyncImageJob* job = m_spriteHead; job; job = job->next)
        if (job->id == id) return job;
    return nullptr;
}

int32_t TextureLoadManager::SpriteLoadQueueLength()
{
    MutexLock lock(&m_mutex);
    return m_spriteCount;
}
