// The saved-frame ring and the state checksum (see Rollback_Frames.h).
#include "rollback/Rollback_Frames.h"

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

uint32_t Rollback_Checksum(const uint8_t* data, int32_t size)
{
    // Sums wrap modulo 2^32; unsigned arithmetic gives the same bits as the
    // signed sums without overflow, and the fold shifts the signed value.
    auto fold = [](uint32_t x) { return (x & 0xFFFF) + uint32_t(int32_t(x) >> 16); };
    uint32_t sum1 = 0xFFFF, sum2 = 0xFFFF;
    int32_t words = size > 0 ? size / 2 : 0;
    const uint8_t* p = data;
    while (words > 0) {
        const int32_t block = words < 360 ? words : 360;
        words -= block;
        for (int32_t k = 0; k < block; ++k, p += 2) {
            const int16_t word = int16_t(uint16_t(p[0] | (p[1] << 8)));
            sum1 += uint32_t(int32_t(word));
            sum2 += sum1;
        }
        sum1 = fold(sum1);
        sum2 = fold(sum2);
    }
    if (size > 0 && (size & 1)) {
        sum1 += data[size - 1];
        sum2 += sum1;
    }
    return (fold(sum2) << 16) | fold(sum1);
}
