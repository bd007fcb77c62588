// Monotonic clock and sleeping over clock_gettime and clock_nanosleep.
#include "platform/Platform_Clock.h"

#include <cerrno>
#include <ctime>

// Reads the monotonic clock in whole microseconds and sleeps until a deadline taken from that same
// clock, so changes to the wall time affect neither.
int64_t Platform_ClockMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void Platform_SleepMicros(int64_t micros)
{
    if (micros <= 0) return;
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += micros / 1000000;
    deadline.tv_nsec += (micros % 1000000) * 1000;
    // The nanosecond field must stay below one full second: 0.9 s plus a sleep of 0.2 s becomes
    // one second more and 100000000 ns.
    if (deadline.tv_nsec >= 1000000000) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

int64_t Platform_ClockResolutionMicros()
{
    timespec res{};
    clock_getres(CLOCK_MONOTONIC, &res);
    int64_t us = int64_t(res.tv_sec) * 1000000 + res.tv_nsec / 1000;
    return us < 1 ? 1 : us;
}
