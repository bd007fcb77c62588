// The profiler: the call tree, the report file at its interval, merging a
// section seen under two parents, harmless edge cases, and the serialised
// collection.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "data/Game_File.h"
#include "host/Profiler.h"
#include "platform/Platform_System.h"
#include "run/Run_CommandLine.h"
#include "run/Run_Hooks.h"
#include "script/IBuffer.h"
#include "script/RValue.h"

namespace fs = std::filesystem;

namespace {

// A clock the test moves by hand, in microseconds.
int64_t g_now = 0;
int64_t FakeClock() { return g_now; }

struct ProfilerFixture : ::testing::Test {
    fs::path file;

    void SetUp() override
    {
        g_now = 1000;
        // The game file and the version come from the layers above the host.
        Run_InstallHooks();
        Profiler::SetClock(FakeClock);
        file = fs::temp_directory_path() / ("profile_" + std::to_string(getpid()) + ".txt");
        fs::remove(file);
        Runner_GameFile() = "/games/demo/data.win";
        g_GameFile.version2 = false;
    }
    void TearDown() override
    {
        Profiler::Shutdown();
        Profiler::SetClock(nullptr);
        fs::remove(file);
        Runner_GameFile().clear();
    }

    // One frame whose step takes stepMicros, with the sections the body
    // pushes.
    template <class F>
    void Frame(int64_t stepMicros, F body)
    {
        Profiler::BeginFrame();
        Profiler::BeginStep();
        body();
        g_now += stepMicros;
        Profiler::EndStep();
        g_now += 1000;
        Profiler::EndFrame();
    }
    void Frame(int64_t stepMicros) { Frame(stepMicros, [] {}); }

    std::string Read() const
    {
        std::ifstream in(file);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// A report line as the report formats it: the label padded to 30.
std::string Field(const char* label, const char* value)
{
    char line[128];
    std::snprintf(line, sizeof line, "%-30s %s\n", label, value);
    return line;
}

void Section(int kind, int id, int64_t micros)
{
    Profiler::Push(kind, id);
    g_now += micros;
    Profiler::Pop();
}

TEST_F(ProfilerFixture, WithoutADumpFileNothingIsCollected)
{
    Profiler::Start(nullptr, 0);
    Frame(500, [] { Section(Profiler::kKindRunner, Profiler::kHandleStep, 100); });
    EXPECT_FALSE(Profiler::ProfilingThisFrame());
    EXPECT_EQ(Profiler::NodeCount(), 1);
    EXPECT_EQ(Profiler::FrameCount(), 0);
    Profiler::DumpAtEnd();
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(ProfilerFixture, DumpIsRewrittenAtTheIntervalAndAtGameEnd)
{
    Profiler::Start(file.c_str(), 5);
    EXPECT_EQ(std::string(Profiler::DumpPath()), file.string());
    // The interval's clock starts with the first frame: frames 1 s apart
    // reach more than 5 s on the seventh.
    for (int i = 0; i < 6; ++i) {
        Frame(1000);
        g_now += 998000;
        EXPECT_FALSE(fs::exists(file)) << "frame " << i;
    }
    Frame(1000);
    ASSERT_TRUE(fs::exists(file));
    const std::string first = Read();
    const std::string head = "/games/demo/data.win (" + Platform_OSName() + ")\n\n";
    EXPECT_EQ(first.rfind(head, 0), 0u) << first;
    EXPECT_NE(first.find(Field("Frame Count:", "7")), std::string::npos) << first;

    fs::remove(file);
    for (int i = 0; i < 5; ++i) {
        Frame(1000);
        g_now += 998000;
    }
    EXPECT_FALSE(fs::exists(file));
    Frame(1000);
    ASSERT_TRUE(fs::exists(file));
    EXPECT_NE(Read().find(Field("Frame Count:", "13")), std::string::npos);

    fs::remove(file);
    Profiler::DumpAtEnd();
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(ProfilerFixture, SectionUnderTwoParentsIsTwoNodesAndOneReportLine)
{
    Profiler::Start(file.c_str(), 0);
    for (int i = 0; i < 2; ++i) {
        Frame(1000, [] {
            Profiler::Push(Profiler::kKindRunner, Profiler::kHandleStep);
            Section(Profiler::kKindRunner, Profiler::kComputeBoundingBox, 300);
            Profiler::Pop();
            Profiler::Push(Profiler::kKindRunner, Profiler::kHandleCollision);
            Section(Profiler::kKindRunner, Profiler::kComputeBoundingBox, 100);
            Profiler::Pop();
        });
    }
    // Root, DoAStep, HandleStep, HandleCollision and the bounding box under
    // each of the two.
    EXPECT_EQ(Profiler::NodeCount(), 6);
    Profiler::Dump();
    const std::string report = Read();
    const std::string line = "[Compute_BoundingBox]";
    const size_t at = report.find(line);
    ASSERT_NE(at, std::string::npos) << report;
    EXPECT_EQ(report.find(line, at + 1), std::string::npos) << report;
    // 2 frames, 4 calls, 800 us: 0.4 ms a frame, 0.2 ms a call, 2 calls a frame.
    char expected[256];
    std::snprintf(expected, sizeof expected, "%-50s %-12.3f %-12.3f %.3f\n", line.c_str(), 0.4, 0.2, 2.0);
    EXPECT_NE(report.find(expected), std::string::npos) << report;
    // Largest total first: the step, then the merged 800 us, then the 600 us
    // of the step pass (which holds 300 us of its own child twice).
    EXPECT_LT(report.find("[DoAStep]"), report.find(line));
    EXPECT_LT(report.find(line), report.find("[HandleStep]"));
    EXPECT_LT(report.find("[HandleStep]"), report.find("[HandleCollision]"));
}

TEST_F(ProfilerFixture, RepeatedSectionReusesItsNode)
{
    Profiler::Start(file.c_str(), 0);
    Frame(1000, [] {
        Section(Profiler::kKindRunner, Profiler::kHandleAlarm, 10);
        Section(Profiler::kKindRunner, Profiler::kHandleAlarm, 10);
    });
    EXPECT_EQ(Profiler::NodeCount(), 3);
}

TEST_F(ProfilerFixture, EmptyPopsAndZeroFramesAreHarmless)
{
    Profiler::Start(file.c_str(), 0);
    Profiler::BeginFrame();
    Profiler::Pop();
    Profiler::Pop();
    Profiler::Push(Profiler::kKindBuiltin, 123456);  // names no builtin
    g_now += 50;
    Profiler::Pop();
    Profiler::Pop();
    // The frame is still open: no frame counted yet.
    Profiler::Dump();
    const std::string report = Read();
    EXPECT_NE(report.find(Field("Average frame time(ms):", "0.00")), std::string::npos) << report;
    EXPECT_NE(report.find(Field("Average step time(ms):", "0.00")), std::string::npos) << report;
    EXPECT_NE(report.find("<?>"), std::string::npos) << report;
    Profiler::EndFrame();
    EXPECT_EQ(Profiler::FrameCount(), 1);
}

TEST_F(ProfilerFixture, UnopenableDumpFileIsReportedAndProfilingGoesOn)
{
    Profiler::Start("/nonexistent-folder/profile.txt", 0);
    Frame(100);
    Profiler::Dump();
    Frame(100);
    EXPECT_EQ(Profiler::FrameCount(), 2);
}

double ReadNumber(IBuffer& b, int type)
{
    RValue v;
    v.InitReal(-1);
    EXPECT_EQ(b.Read(type, &v), BUFFER_OK);
    return v.AsReal();
}

TEST_F(ProfilerFixture, BufferHoldsTheRootAloneAndThreeStreamWordsPerEmptyFrame)
{
    Profiler::Start(nullptr, 0);
    Profiler::SetEnabled(true);
    for (int i = 0; i < 3; ++i) {
        Profiler::BeginFrame();
        g_now += 2000;
        Profiler::EndFrame();
    }
    IBuffer buffer;
    Profiler::WriteToBuffer(&buffer);
    buffer.Seek(0, 0);
    EXPECT_EQ(ReadNumber(buffer, BUFFER_S32), 3);
    EXPECT_FLOAT_EQ(float(ReadNumber(buffer, BUFFER_F32)), 6.0f);  // frame time
    ReadNumber(buffer, BUFFER_F32);                                // step time
    ReadNumber(buffer, BUFFER_F32);                                // frame to frame
    EXPECT_EQ(ReadNumber(buffer, BUFFER_S32), 1);                  // the root alone
    EXPECT_EQ(ReadNumber(buffer, BUFFER_U32), 1);                  // the frame stream follows
    EXPECT_EQ(buffer.BytesLeft(), 3 * 3 * 4);
    EXPECT_EQ(ReadNumber(buffer, BUFFER_U32), 2000);
    EXPECT_EQ(ReadNumber(buffer, BUFFER_U32), 0);
    EXPECT_EQ(ReadNumber(buffer, BUFFER_U32), 1);

    // A new collection starts: nothing counted, a single zero written.
    EXPECT_EQ(Profiler::FrameCount(), 0);
    IBuffer again;
    Profiler::WriteToBuffer(&again);
    EXPECT_EQ(again.Size(), 4);
}

}  // namespace
