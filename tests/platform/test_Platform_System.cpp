// The debugger break of the error report.
#include <gtest/gtest.h>

#include "platform/Platform_System.h"

// Without a debugger attached the break does nothing: a trap would end the
// program that only wanted to show its error report.
TEST(PlatformSystem, DebugBreakWithoutADebuggerLeavesTheProgramRunning)
{
    EXPECT_FALSE(Platform_DebugBreak());
}
