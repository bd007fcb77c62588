// Monotonic clock and sleeping: the stand-in for the performance counter and
// the waitable timers.
#pragma once
#include <cstdint>

// Microseconds on the monotonic clock since an arbitrary origin.
int64_t Platform_ClockMicros();

// Suspends the calling thread for at least the given time (absolute deadline
// on the monotonic clock, so signals do not shorten the wait).
void Platform_SleepMicros(int64_t micros);

// Resolution of the sleeping clock in microseconds (at least 1).
int64_t Platform_ClockResolutionMicros();
