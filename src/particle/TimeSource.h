// Time sources: timers that call a script callback when a period has
// passed. They form three trees under built-in roots that exist for the
// whole run and are never destroyed. Roots 0 and 2 receive the wall-clock
// time of every main-loop pass, root 1 the step's delta_time; the time is
// handed down to the sources below in the time-source phase of the update.
#pragma once
#include <cstdint>

class CTimeSource {
public:
    CTimeSource(int32_t kind, int32_t index) : m_kind(kind), m_index(index) {}
    CTimeSource(const CTimeSource&) = delete;
    CTimeSource& operator=(const CTimeSource&) = delete;

    // Roots: adds delta microseconds to the time received and not yet
    // passed on, which accumulates until the next time-source phase.
    void Advance(int64_t delta) { m_pendingTime += delta; }

    int64_t PendingTime() const { return m_pendingTime; }
    int32_t GetType() const { return m_kind; }
    int32_t GetIndex() const { return m_index; }

private:
    int64_t m_pendingTime = 0;
    int32_t m_kind;
    int32_t m_index;
};

// Root 0, 1 or 2; null for any other index. The roots are made on first use
// and live until the process ends.
CTimeSource* TimeSource_GetRoot(int index);
