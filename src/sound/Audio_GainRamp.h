// A gain that game code can fade: a linear ramp from the value reached so
// far to a target over a time in milliseconds, advanced once per frame by
// the audio tick against the microsecond clock. Main thread only.
#pragma once
#include <cstdint>

class GainRamp {
public:
    explicit GainRamp(float value = 1.0f) : m_current(value), m_start(value), m_target(value) {}

    float Get() const { return m_current; }
    float Target() const { return m_target; }
    // Starts a fade to target over ms milliseconds from the value now; a
    // time of 0 or below sets the value at once.
    void Set(float target, int64_t ms);
    // Moves the value to the present time.
    void Update();
    // As Set and Update, against a given clock (tests, and callers that
    // have read the clock once for many ramps).
    void SetAt(float target, int64_t ms, int64_t now);
    void UpdateAt(int64_t now);

private:
    float m_current;
    float m_start;
    float m_target;
    float m_delta = 0.0f;
    int64_t m_startTime = 0;
    int64_t m_endTime = 0;
    float m_inverseDuration = 0.0f;
};
