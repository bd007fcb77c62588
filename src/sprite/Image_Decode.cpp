// The format test, the dispatch to the reader the first bytes pick, the
// halving step and the asynchronous decode jobs.
#include "sprite/Image_Decode.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "host/Job_Manager.h"
#include "host/Memory_Manager.h"

namespace {

// Atomic because PNG jobs asking for down-scaling read the scale on a worker thread while another
// thread may be setting it.
std::atomic<int32_t> g_textureScale{1};

enum class JobKind { PNG, QOIF, GIF, JPEG };

// One asynchronous decode; freed by the worker after the completion, or by
// Image_FreeDroppedDecodes when the job manager dropped it unrun.
struct DecodeJob {
    JobKind kind;
    const uint8_t* data;
    uint64_t length;
    // Reaches ReadPNG_Owned as downScale for PNG; for QOIF and JPEG it has no effect on the decode
    // and is only handed back through doneFlag.
    bool flag;
    // The async entry points fill just one of done and doneFlag and pass null for the other;
    // RunDecodeJob tests done first to choose the signature.
    ImageDecodedFn done;
    ImageDecodedFlagFn doneFlag;
    void* user;
    // Links of the pending list, touched only under g_pendingLock or before the job is shared.
    DecodeJob* previous = nullptr;
    DecodeJob* next = nullptr;
};

// Every job queued and not yet run, so that a job the manager drops at its
// shutdown is still owned.
std::mutex g_pendingLock;
DecodeJob* g_pending = nullptr;

void Link(DecodeJob* job)
{
    std::lock_guard<std::mutex> hold(g_pendingLock);
    job->next = g_pending;
    if (g_pending) g_pending->previous = job;
    g_pending = job;
}

// Constant-time removal from any position. A job without a previous one is the head, so the head
// pointer moves on instead: with A, B linked, removing A leaves g_pending at B and B's previous
// null.
void Unlink(DecodeJob* job)
{
    std::lock_guard<std::mutex> hold(g_pendingLock);
    if (job->previous) job->previous->next = job->next;
    else g_pending = job->next;
    if (job->next) job->next->previous = job->previous;
    job->previous = job->next = nullptr;
}

void RunDecodeJob(void* userData)
{
    auto* job = static_cast<DecodeJob*>(userData);
    // Taken off the list before the decode starts, so from here on this function alone owns the
    // job and Image_FreeDroppedDecodes cannot delete it as well.
    Unlink(job);
    int32_t w = -1, h = -1;
    uint8_t* pixels = nullptr;
    switch (job->kind) {
    case JobKind::PNG: pixels = ReadPNG_Owned(job->data, job->length, &w, &h, job->flag); break;
    case JobKind::QOIF: pixels = ReadQOIF(job->data, job->length, &w, &h); break;
    case JobKind::GIF: pixels = ReadGIF(job->data, job->length, &w, &h, false, true); break;
    case JobKind::JPEG: pixels = ReadJPEG(job->data, job->length, &w, &h); break;
    }
    // A reader may fail after touching the sizes; the completion is promised -1 for both whenever
    // there are no pixels.
    if (!pixels) w = h = -1;
    if (job->done) job->done(pixels, w, h, job->user);
    else job->doneFlag(pixels, w, h, job->user, job->flag);
    delete job;
}

// Shared path of the four async entry points. Only the job record is allocated here: data and user
// are stored as bare pointers, so both must outlive the completion.
bool Queue(JobKind kind, const uint8_t* data, uint64_t length, bool flag, ImageDecodedFn done,
           ImageDecodedFlagFn doneFlag, void* user)
{
    if (!data || length == 0 || (!done && !doneFlag)) return false;
    auto* job = new DecodeJob{kind, data, length, flag, done, doneFlag, user};
    // Linked before AddJob, since a worker may run and delete the job before AddJob even returns;
    // linking afterwards could put a freed job on the list.
    Link(job);
    // Worker choice: the job manager puts a job on its least busy worker.
    if (JobManager::AddJob(RunDecodeJob, job, -1, nullptr, 0, false) < 0) {
        // A refused job will never reach RunDecodeJob, so its unlinking and deletion are done here
        // and the completion is not called.
        Unlink(job);
        delete job;
        return false;
    }
    return true;
}

}  // namespace

ImageFormat Image_Format(const uint8_t* data, uint64_t length)
{
    if (!data || length < 4) return ImageFormat::Unknown;
    // Assembled byte by byte, lowest first, so the constants below hold on any host byte order and
    // data needs no alignment. The bytes 'G' 'I' 'F' '8' give 0x38464947.
    const uint32_t word = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                          uint32_t(data[3]) << 24;
    switch (word) {
    case 0x474E5089u: return ImageFormat::PNG;
    case 0x38464947u: return ImageFormat::GIF;
    case 0x716F6966u: return ImageFormat::QOIF;
    case 0x716F7A32u: return ImageFormat::QOIFPacked;
    default: break;
    }
    // Only three bytes are fixed for JPEG; the fourth belongs to the marker that follows and
    // varies, so it is masked off.
    if ((word & 0xFFFFFFu) == 0xFFD8FFu) return ImageFormat::JPEG;
    return ImageFormat::Unknown;
}

uint8_t* Image_Decode(const uint8_t* data, uint64_t length, int32_t* width, int32_t* height)
{
    *width = *height = -1;
    // Null or too short data comes back as Unknown, so it ends in the null return without reaching
    // a reader.
    switch (Image_Format(data, length)) {
    case ImageFormat::PNG: return ReadPNG_Owned(data, length, width, height, false);
    case ImageFormat::GIF: return ReadGIF(data, length, width, height, false, false);
    case ImageFormat::QOIF:
    case ImageFormat::QOIFPacked: return ReadQOIF(data, length, width, height);
    case ImageFormat::JPEG: return ReadJPEG(data, length, width, height);
    case ImageFormat::Unknown: break;
    }
    return nullptr;
}

bool Image_GetSize(const uint8_t* data, uint64_t length, int32_t* width, int32_t* height)
{
    *width = *height = -1;
    switch (Image_Format(data, length)) {
    case ImageFormat::PNG: return ReadPNG_GetSize(data, length, width, height);
    case ImageFormat::GIF: return ReadGIF_GetSize(data, length, width, height);
    case ImageFormat::QOIF:
    case ImageFormat::QOIFPacked: return ReadQOIF_GetSize(data, length, width, height);
    case ImageFormat::JPEG: return ReadJPEG_GetSize(data, length, width, height);
    case ImageFormat::Unknown: break;
    }
    return false;
}

// Maps each output pixel to a source position in 16.16 fixed point and averages it with its right,
// lower and diagonal neighbours. In-place use works only when shrinking: the output is written in
// row order and never gets ahead of the source pixels still to be read.
void Image_HalveRGBA(int32_t newWidth, int32_t newHeight, uint8_t* destination, int32_t oldWidth,
                     int32_t oldHeight, const uint8_t* source)
{
    if (newWidth <= 0 || newHeight <= 0 || oldWidth <= 0 || oldHeight <= 0) return;
    // For 5 to 2 columns the step is 163840, or 2.5: output column 1 starts at source column 2 and
    // averages columns 2 and 3, leaving column 4 unused.
    const uint64_t stepX = (uint64_t(oldWidth) << 16) / uint64_t(newWidth);
    const uint64_t stepY = (uint64_t(oldHeight) << 16) / uint64_t(newHeight);
    uint8_t* out = destination;
    for (int32_t y = 0; y < newHeight; ++y) {
        const uint64_t sy = std::min<uint64_t>((uint64_t(y) * stepY) >> 16, uint64_t(oldHeight - 1));
        // Clamped to the last row, so a source one pixel high averages that row with itself
        // instead of reading past the buffer.
        const uint64_t sy1 = std::min<uint64_t>(sy + 1, uint64_t(oldHeight - 1));
        for (int32_t x = 0; x < newWidth; ++x, out += 4) {
            const uint64_t sx = std::min<uint64_t>((uint64_t(x) * stepX) >> 16, uint64_t(oldWidth - 1));
            const uint64_t sx1 = std::min<uint64_t>(sx + 1, uint64_t(oldWidth - 1));
            const uint8_t* a = source + (sy * uint64_t(oldWidth) + sx) * 4;
            const uint8_t* b = source + (sy * uint64_t(oldWidth) + sx1) * 4;
            const uint8_t* c = source + (sy1 * uint64_t(oldWidth) + sx) * 4;
            const uint8_t* d = source + (sy1 * uint64_t(oldWidth) + sx1) * 4;
            // The sum is formed in int, at most 1020, so it cannot overflow a byte before the
            // division; the result is rounded down.
            for (int channel = 0; channel < 4; ++channel)
                out[channel] = uint8_t((a[channel] + b[channel] + c[channel] + d[channel]) / 4);
        }
    }
}

// Values below 1 are stored as 1, which leaves images at full size.
void Image_SetTextureScale(int32_t scale) { g_textureScale = scale < 1 ? 1 : scale; }
int32_t Image_TextureScale() { return g_textureScale; }

// The worker argument is accepted but ignored; Queue passes -1 to the job manager for every kind.
bool ReadPNG_Async(const uint8_t* data, uint64_t length, ImageDecodedFn done, void* user, int32_t,
                   bool downScale)
{
    return Queue(JobKind::PNG, data, length, downScale, done, nullptr, user);
}
bool ReadQOIF_Async(const uint8_t* data, uint64_t length, ImageDecodedFlagFn done, void* user,
                    int32_t, bool flag)
{
    return Queue(JobKind::QOIF, data, length, flag, nullptr, done, user);
}
bool ReadGIF_Async(const uint8_t* data, uint64_t length, ImageDecodedFn done, void* user, int32_t,
                   bool flag)
{
    return Queue(JobKind::GIF, data, length, flag, done, nullptr, user);
}
bool ReadJPEG_Async(const uint8_t* data, uint64_t length, ImageDecodedFlagFn done, void* user,
                    int32_t, bool flag)
{
    return Queue(JobKind::JPEG, data, length, flag, nullptr, done, user);
}

void Image_FreeDroppedDecodes()
{
    std::lock_guard<std::mutex> hold(g_pendingLock);
    // The head moves on before the delete because next lives inside the job. Only the records are
    // freed; data and user remain the business of whoever queued them.
    while (DecodeJob* job = g_pending) {
        g_pending = job->next;
        delete job;
    }
}
