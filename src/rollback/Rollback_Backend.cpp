// The local backends' shared behaviour and the single-player backend (see
// Rollback_Backend.h).
#include "rollback/Rollback_Backend.h"

#include <algorithm>
#include <cstring>

#include "rollback/Rollback_Listener.h"
#include "rollback/Rollback_Log.h"

// Holds the start gate, chat and preference handling that the local backends share, and a
// single-player backend that collects input in one block per frame. Requests are answered with a
// result code, while what the game must learn goes out at once as a SessionEvent to the listener.
// Tick opens the gate; after that input is accepted and preferences are refused, and EndFrame
// clears the block for the next frame.
LocalBackend::LocalBackend(SessionListener* listener, bool manualStart, bool usePrefs)
    : m_listener(listener), m_manualStart(manualStart), m_usePrefs(usePrefs)
{
}

int32_t LocalBackend::Tick()
{
    // With usePrefs set a start request is needed even without manual start, and StartGame grants
    // it only after preferences were sent. The listener runs before m_running turns true, so calls
    // made from OnEvent still see a stopped game.
    if (!m_running && ((!m_manualStart && !m_usePrefs) || m_startRequested)) {
        SessionEvent event;
        event.code = kEventRunning;
        m_listener->OnEvent(event);
        m_running = true;
    }
    return kRollbackOK;
}

int32_t LocalBackend::StartGame()
{
    if (m_usePrefs && !m_prefsSent) return kRollbackNotAllowed;
    m_startRequested = true;
    return kRollbackOK;
}

int32_t LocalBackend::SendChat(const char* text, int32_t receiver)
{
    SessionEvent event;
    event.code = kEventChat;
    event.SetField(0, 0);
    event.SetField(1, receiver);
    char* field = reinterpret_cast<char*>(event.At(12));
    std::strncpy(field, text ? text : "", SessionEvent::kChatTextBytes - 1);
    field[SessionEvent::kChatTextBytes - 1] = 0;
    m_listener->OnEvent(event);
    return kRollbackOK;
}

int32_t LocalBackend::SetPlayerPrefs(const uint8_t* data, int32_t size) { return SendPrefs(data, size, 0); }

int32_t LocalBackend::SendPrefs(const uint8_t* data, int32_t size, int32_t player)
{
    if (!m_usePrefs || m_running) return kRollbackNotAllowed;
    // The unsigned comparison also turns away negative sizes: -1 becomes 4294967295, far above
    // 800.
    if (uint32_t(size) > uint32_t(kRollbackPrefsMax)) return kRollbackPrefsTooLarge;
    SessionEvent event;
    event.code = kEventPreferencesSet;
    event.SetField(0, player);
    event.SetField(1, size);
    if (data && size > 0) std::memcpy(event.At(12), data, size_t(size));
    m_listener->OnEvent(event);
    m_prefsSent = true;
    return kRollbackOK;
}

int32_t LocalBackend::Fit(int32_t size)
{
    if (size > kRollbackInputArea) {
        if (!m_cutLogged) Rollback_Log("input size %d above 30 bytes, cut\n", size);
        m_cutLogged = true;
        return kRollbackInputArea;
    }
    return std::max(size, 0);
}

SinglePlayerBackend::SinglePlayerBackend(SessionListener* listener, bool manualStart, bool usePrefs)
    : LocalBackend(listener, manualStart, usePrefs)
{
}

int32_t SinglePlayerBackend::RegisterPlayer(const RollbackPlayer& player, int32_t* handle)
{
    if (player.number != 1) return kRollbackPlayerOutOfRange;
    *handle = 0;
    return kRollbackOK;
}

int32_t SinglePlayerBackend::MergeLocalInput(int32_t, const uint8_t* input, int32_t size)
{
    if (!m_running) return kRollbackNotRunning;
    const int32_t n = Fit(size);
    // ORing lets several calls within one frame add up; a bit once set stays until EndFrame.
    for (int32_t k = 0; k < n; ++k) m_input.bytes[k] |= input[k];
    return kRollbackOK;
}

int32_t SinglePlayerBackend::ReadFrameInputs(uint8_t* out, int32_t size, int32_t* disconnectFlags)
{
    // With size 40 only 30 bytes are written, and the rest of out keeps what it held.
    std::memcpy(out, m_input.bytes, size_t(Fit(size)));
    *disconnectFlags = 0;
    return kRollbackOK;
}

int32_t SinglePlayerBackend::EndFrame()
{
    ++m_frame;
    std::memset(m_input.bytes, 0, sizeof m_input.bytes);
    return kRollbackOK;
}
