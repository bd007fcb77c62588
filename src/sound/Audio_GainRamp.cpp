/*
 * Places the gain on a straight line by the clock rather than by adding steps, so the frame rate
 * does not change a fade's length.
 */
#include "sound/Audio_GainRamp.h"

#include "host/Timing.h"

void GainRamp::Set(float target, int64_t ms) { SetAt(target, ms, Timing_Time()); }

void GainRamp::Update() { UpdateAt(Timing_Time()); }

void GainRamp::SetAt(float target, int64_t ms, int64_t now)
{
    m_target = target;
    const int64_t d = ms > 0 ? ms : 0;
    if (d == 0) {
        m_current = target;
        m_endTime = now;
        return;
    }
    m_start = m_current;
    m_delta = target - m_start;
    m_startTime = now;
    // A 500 ms fade spans 500000 microseconds; 125000 in, t is 0.25, and 1 to 0 stands at 0.75.
    m_inverseDuration = 1.0f / float(d * 1000);
    m_endTime = now + d * 1000;
}

void GainRamp::UpdateAt(int64_t now)
{
    if (now >= m_endTime) {
        m_current = m_target;
        return;
    }
    float t = float(now - m_startTime) * m_inverseDuration;
    if (t < 0.0f) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    m_current = m_start + t * m_delta;
}
