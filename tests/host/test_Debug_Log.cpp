// The overlay's console text: appended from any thread while the overlay
// reads it, emptied only by Clear.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "host/Debug_Overlay.h"

namespace {

std::string Text()
{
    std::string text;
    DebugOverlay_ReadLog(
        [](const char* begin, const char* end, void* user) { static_cast<std::string*>(user)->assign(begin, end); },
        &text);
    return text;
}

TEST(DebugOverlayLog, ASecondThreadPrintsWhileTheOverlayReads)
{
    DebugOverlay_ClearLog();
    constexpr int kLines = 2000;
    std::thread printer([] {
        for (int i = 0; i < kLines; ++i) DebugOverlay_AppendLog("line\n");
    });
    size_t longest = 0;
    for (int i = 0; i < 200; ++i) longest = std::max(longest, Text().size());
    printer.join();
    EXPECT_LE(longest, size_t(5 * kLines));
    EXPECT_EQ(Text().size(), size_t(5 * kLines));
    DebugOverlay_AppendLog(nullptr);
    DebugOverlay_ClearLog();
    EXPECT_EQ(Text(), "");
}

}  // namespace
