// The overlay's console text: appended from any thread while the overlay
// reads it, emptied by Clear and kept under its cap.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "host/Debug_Overlay.h"

namespace {

// Copies the log inside the callback, so no pointer into it is used after the read ends. The
// string travels through the user pointer because the lambda captures nothing.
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
    // Only after the join is the count final: 2000 lines of 5 characters must give exactly 10000,
    // with none lost to the concurrent reads.
    printer.join();
    EXPECT_LE(longest, size_t(5 * kLines));
    EXPECT_EQ(Text().size(), size_t(5 * kLines));
    DebugOverlay_AppendLog(nullptr);
    DebugOverlay_ClearLog();
    EXPECT_EQ(Text(), "");
}

TEST(DebugOverlayLog, ALongRunKeepsOnlyItsNewestWholeLines)
{
    DebugOverlay_ClearLog();
    const std::string line(99, 'x');
    // Each line is 100 bytes with its newline, so this many write about three times the cap and
    // force old text out.
    const size_t lines = 3 * kDebugOverlayLogCap / 100;
    for (size_t i = 0; i < lines; ++i) DebugOverlay_AppendLog((line + "\n").c_str());
    DebugOverlay_AppendLog("last\n");
    const std::string text = Text();
    EXPECT_LE(text.size(), kDebugOverlayLogCap);
    EXPECT_GE(text.size(), kDebugOverlayLogCap / 2);
    // Starting with a complete line shows that the trimming cuts at a line boundary, not in the
    // middle.
    EXPECT_EQ(text.substr(0, 100), line + "\n");
    EXPECT_EQ(text.substr(text.size() - 5), "last\n");
    DebugOverlay_ClearLog();
}

}  // namespace
