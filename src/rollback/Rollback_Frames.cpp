// The saved-frame ring and the state checksum (see Rollback_Frames.h).
#include "rollback/Rollback_Frames.h"

#include <bit>
#include <cstring>

#include "rollback/Rollback_Listener.h"
#include "rollback/Rollback_Log.h"

SavedFrameRing::~SavedFrameRing()
{
    for (FrameInfo& entry : m_ring) {
        if (entry.state) m_listener->FreeBuffer(entry.state);
        if (entry.ids) m_listener->FreeBuffer(entry.ids);
    }
}

void SavedFrameRing::Init(const SavedFrameConfig& config)
{
    m_config = config;
    m_listener = config.listener;
    m_frameCount = 0;
    m_queues.clear();
    m_queues.reserve(size_t(config.playerCount > 0 ? config.playerCount : 0));
    for (int32_t p = 0; p < config.playerCount; ++p) {
        m_queues.emplace_back();
        m_queues.back().Init(p, config.inputSize);
    }
}

void SavedFrameRing::NextFrame()
{
    ++m_frameCount;
    SaveFrameInfo();
}

void SavedFrameRing::SaveFrameInfo()
{
    FrameInfo* state = &m_ring[m_frameCount % kEntries];
    if (state->state) m_listener->FreeBuffer(state->state);
    if (state->ids) m_listener->FreeBuffer(state->ids);
    state->state = nullptr;
    state->ids = nullptr;
    state->frame = m_frameCount;
    m_listener->SaveState(&state->state, &state->state_size, &state->ids, &state->idBytes);
    state->checksum = Rollback_Checksum(state->state, state->state_size);
    Rollback_Log("saved frame %d (%d bytes, checksum %08x)\n", state->frame, state->state_size, state->checksum);
    m_lastSaved = m_frameCount;
}

void SavedFrameRing::LoadFrameInfo(int32_t frame)
{
    FrameInfo* state = &m_ring[frame % kEntries];
    ROLLBACK_CHECK(state->frame == frame, "rollback\\frames");
    Rollback_Log("loading frame %d (%d bytes, checksum %08x)\n", frame, state->state_size, state->checksum);
    ROLLBACK_CHECK(state->state && state->state_size, "rollback\\frames");
    m_listener->LoadState(state->state, state->state_size, state->ids, state->idBytes);
    m_frameCount = frame;
    m_lastSaved = frame;
}

namespace {

// One block's sums: S = the words' total and T = the sum of j * w_j (j
// counted from 1). The per-word recurrence (sum1 += w; sum2 += sum1) over
// a block of n words adds S to sum1 and n * sum1 + (n + 1) * S - T to
// sum2, all modulo 2^32 like the recurrence itself. Eight independent lanes
// (word i in lane i mod 8, one vector) keep the additions free of one long
// chain: lane l sums its words in a, and b adds up a after each of the
// lane's M words, so b = M * a - (sum of m * w, m counted from 0).
constexpr int kLanes = 8;
static_assert(std::endian::native == std::endian::little);
using Pairs4 = uint32_t __attribute__((vector_size(16)));
using Signed4 = int32_t __attribute__((vector_size(16)));

void BlockSums(const uint8_t* p, uint32_t n, uint32_t* total, uint32_t* weighted)
{
    // Even words of each group of eight in one vector, odd words in the
    // other: lane l is word l of the group.
    Pairs4 aEven = {}, aOdd = {}, bEven = {}, bOdd = {};
    const uint32_t rounds = n / kLanes;
    for (uint32_t m = 0; m < rounds; ++m, p += 2 * kLanes) {
        // Little-endian words, as the machine reads them, two to a 32-bit
        // lane; each sign-extended by an arithmetic shift.
        Pairs4 x;
        std::memcpy(&x, p, sizeof x);
        aEven += Pairs4(Signed4(x << 16) >> 16);
        aOdd += Pairs4(Signed4(x) >> 16);
        bEven += aEven;
        bOdd += aOdd;
    }
    uint32_t a[kLanes], b[kLanes];
    for (int k = 0; k < 4; ++k) {
        a[2 * k] = aEven[k];
        a[2 * k + 1] = aOdd[k];
        b[2 * k] = bEven[k];
        b[2 * k + 1] = bOdd[k];
    }
    uint32_t S = 0, T = 0;
    for (int l = 0; l < kLanes; ++l) {
        S += a[l];
        T += uint32_t(kLanes) * (rounds * a[l] - b[l]) + uint32_t(l + 1) * a[l];
    }
    for (uint32_t i = rounds * kLanes; i < n; ++i, p += 2) {
        const uint32_t w = uint32_t(int32_t(int16_t(uint16_t(p[0] | (p[1] << 8)))));
        S += w;
        T += (i + 1) * w;
    }
    *total = S;
    *weighted = T;
}

}  // namespace

uint32_t Rollback_Checksum(const uint8_t* data, int32_t size)
{
    // Sums wrap modulo 2^32; unsigned arithmetic gives the same bits as the
    // signed sums without overflow, and the fold shifts the signed value.
    auto fold = [](uint32_t x) { return (x & 0xFFFF) + uint32_t(int32_t(x) >> 16); };
    uint32_t sum1 = 0xFFFF, sum2 = 0xFFFF;
    int32_t words = size > 0 ? size / 2 : 0;
    const uint8_t* p = data;
    while (words > 0) {
        const uint32_t n = uint32_t(words < 360 ? words : 360);
        words -= int32_t(n);
        uint32_t S, T;
        BlockSums(p, n, &S, &T);
        p += 2 * n;
        sum2 += n * sum1 + (n + 1) * S - T;
        sum1 += S;
        sum1 = fold(sum1);
        sum2 = fold(sum2);
    }
    if (size > 0 && (size & 1)) {
        sum1 += data[size - 1];
        sum2 += sum1;
    }
    return (fold(sum2) << 16) | fold(sum1);
}
