// The sync-test backend (see Rollback_SyncTest.h).
#include "rollback/Rollback_SyncTest.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rollback/Rollback_Listener.h"
#include "rollback/Rollback_Log.h"

namespace {

// The standard error stream, unbuffered: the line is out before a debugger
// break can stop the process.
void ReportMismatch(const std::string& line)
{
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    Rollback_DebugBreak();
}

}  // namespace

// A negative player count becomes 0, which keeps the vector sizes below valid; every handle is
// then out of range. The name argument is not used.
ReplayCheckBackend::ReplayCheckBackend(SessionListener* listener, const char*, int32_t playerCount,
                                       int32_t inputSize, bool manualStart, bool usePrefs)
    : LocalBackend(listener, manualStart, usePrefs), m_playerCount(playerCount > 0 ? playerCount : 0),
      m_inputSize(inputSize)
{
    SavedFrameConfig config;
    config.listener = listener;
    config.predictionFrames = 8;
    m_sync.Init(config);
    m_current.resize(size_t(m_playerCount));
    m_last.resize(size_t(m_playerCount));
    m_saved.inputs.resize(size_t(m_playerCount));
}

ReplayCheckBackend::~ReplayCheckBackend() = default;

// Player numbers start at 1 and handles at 0: with two players, number 2 gets handle 1, and number
// 3 is refused with the handle left unwritten.
int32_t ReplayCheckBackend::RegisterPlayer(const RollbackPlayer& player, int32_t* handle)
{
    if (player.number < 1 || player.number > m_playerCount) return kRollbackPlayerOutOfRange;
    *handle = player.number - 1;
    return kRollbackOK;
}

int32_t ReplayCheckBackend::MergeLocalInput(int32_t handle, const uint8_t* input, int32_t size)
{
    if (!m_running) return kRollbackNotRunning;
    if (handle < 0 || handle >= m_playerCount) return kRollbackPlayerOutOfRange;
    const int32_t n = Fit(size);
    uint8_t* bytes = m_current[size_t(handle)].bytes;
    // Inputs merged during one frame add up: 0x01 and then 0x04 give 0x05. EndFrame clears the
    // block for the next frame.
    for (int32_t k = 0; k < n; ++k) bytes[k] |= input[k];
    return kRollbackOK;
}

int32_t ReplayCheckBackend::ReadFrameInputs(uint8_t* out, int32_t size, int32_t* disconnectFlags)
{
    const int32_t perPlayer = Fit(m_inputSize);
    // A replay must see the bytes of the first run, so it reads the copy EndFrame saved and never
    // the live or random input.
    const std::vector<FrameInputBlock>* source = &m_saved.inputs;
    if (!m_rollingBack) {
        // No EndFrame has moved the counter on yet, so the starting state is saved here.
        if (m_sync.FrameCount() == 0) m_sync.SaveFrameInfo();
        // Handle 0 keeps its real input; random bytes replace whatever was merged for the other
        // players.
        if (m_randomInput && m_playerCount >= 2)
            for (int32_t p = 1; p < m_playerCount; ++p)
                for (int32_t k = 0; k < perPlayer; ++k) m_current[size_t(p)].bytes[k] = uint8_t(std::rand() & 0xFF);
        source = &m_current;
    }
    // EndFrame zeroes m_current before it saves the frame's inputs, so it takes them from this
    // copy.
    m_last = *source;
    // Players' inputs sit one after another at the definition's input size;
    // nothing is written past the caller's block.
    for (int32_t p = 0; p < m_playerCount; ++p) {
        // With an input size of 4, the second player starts at byte 4; in a 6-byte block only its
        // first two bytes are written.
        const int64_t at = int64_t(p) * m_inputSize;
        for (int32_t k = 0; k < perPlayer && at + k < size; ++k) out[at + k] = m_last[size_t(p)].bytes[k];
    }
    *disconnectFlags = 0;
    return kRollbackOK;
}

int32_t ReplayCheckBackend::EndFrame()
{
    const int32_t closing = m_sync.FrameCount();
    m_sync.NextFrame();
    for (FrameInputBlock& block : m_current) std::memset(block.bytes, 0, sizeof block.bytes);
    // The nested call from the replay ends here. The outer call, still waiting in AdvanceFrame,
    // does the comparison.
    if (m_rollingBack) return kRollbackOK;

    const int32_t f = m_sync.FrameCount();
    const FrameInfo& first = m_sync.LastSavedInfo();
    // Copies, not references: the replay saves this frame into the ring again, and the first run's
    // state must survive for the comparison.
    m_saved.frame = f;
    m_saved.inputs = m_last;
    m_saved.state.assign(first.state, first.state + (first.state ? first.state_size : 0));
    m_saved.checksum = first.checksum;

    // The frame of a room change and the next one are accepted without a replay: after a change at
    // 10, closing 10 and 11 are skipped. The initial -1 makes closing 0 pass the second test too.
    if (closing == m_roomChangeFrame || closing == m_roomChangeFrame + 1) {
        m_lastVerified = f;
        return kRollbackOK;
    }
    if (f <= m_lastVerified) return kRollbackOK;

    m_sync.LoadFrameInfo(m_lastVerified);
    // Set before AdvanceFrame, which comes back into ReadFrameInputs and EndFrame; without the
    // flag the nested EndFrame would start a replay of its own.
    m_rollingBack = true;
    m_listener->AdvanceFrame();

    // One replayed frame must bring the counter back to where the first run left it.
    if (m_saved.frame != m_sync.FrameCount())
        ReportMismatch("Frame number " + std::to_string(m_sync.FrameCount()) + " does not match saved frame number " +
                       std::to_string(m_saved.frame) + "\n");
    const FrameInfo& again = m_sync.LastSavedInfo();
    if (again.checksum != m_saved.checksum) {
        const int32_t savedSize = int32_t(m_saved.state.size());
        m_listener->LogState("state-original.log", m_saved.state.data(), savedSize);
        m_listener->LogState("state-rollback.log", again.state, again.state_size);
        m_listener->CompareStates(m_saved.state.data(), savedSize, again.state, again.state_size);
        ReportMismatch("Checksum for frame " + std::to_string(f) + " does not match saved (" +
                       std::to_string(int32_t(again.checksum)) + " != " + std::to_string(int32_t(m_saved.checksum)) +
                       ")\n");
    }
    // Moves on after a mismatch as well, so a difference is reported for its own frame and the
    // next check starts from here.
    m_lastVerified = f;
    m_rollingBack = false;
    return kRollbackOK;
}

int32_t ReplayCheckBackend::SetRandomInput(bool on)
{
    m_randomInput = on;
    return kRollbackOK;
}

int32_t ReplayCheckBackend::SyncOnFrame(int32_t)
{
    // The argument is ignored; the counter's present frame is what EndFrame compares with.
    m_roomChangeFrame = m_sync.FrameCount();
    return kRollbackOK;
}

int32_t ReplayCheckBackend::SetPlayerPrefsFor(const uint8_t* data, int32_t size, int32_t player)
{
    return SendPrefs(data, size, player);
}

int32_t ReplayCheckBackend::GetConfirmedFrame()
{
    // At count 6 the answer is 5, or 6 during a replay; at count 0 the -1 is raised to 0.
    const int32_t frame = m_rollingBack ? m_sync.FrameCount() : m_sync.FrameCount() - 1;
    return frame < 0 ? 0 : frame;
}
