// The debugger's log queue and capture buffer, the status report, buffer
// pages and texture pixels, answered through the command stream with the
// exact reply bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../graphics/Graphics_Fixture.h"
#include "data/Game_File.h"
#include "debug/Debug_Commands.h"
#include "debug/Debug_Link.h"
#include "debug/Debug_LogQueue.h"
#include "debug/Debug_Status.h"
#include "draw/GR_Surface.h"
#include "ds/Buffer_Table.h"
#include "instance/Instance_Commands.h"
#include "io/Dialog_Host.h"
#include "io/Dialog_Queue.h"
#include "host/Debug_Log.h"
#include "host/Profiler.h"
#include "host/Profiler_State.h"
#include "run/Run_Frame.h"
#include "room/Run_Room.h"
#include "run/Run_Globals.h"
#include "script/IBuffer.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put(Bytes& out, uint64_t value, int width)
{
    for (int i = 0; i < width; ++i) out.push_back(uint8_t(value >> (8 * i)));
}
Bytes Le32(std::initializer_list<uint32_t> words)
{
    Bytes out;
    for (uint32_t w : words) Put(out, w, 4);
    return out;
}
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes F32(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return Le32({bits});
}
Bytes U16(uint16_t v)
{
    Bytes out;
    Put(out, v, 2);
    return out;
}
// A counted text: u32 length + 1, the text and its NUL.
Bytes Text(const std::string& text)
{
    Bytes out = Le32({uint32_t(text.size() + 1)});
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
    return out;
}

// One command answered: its body laid over a packet buffer, the reply's
// bytes.
Bytes Answer(int32_t command, const Bytes& body)
{
    Bytes packetBytes = body;
    IBuffer packet(packetBytes.data(), int32_t(packetBytes.size()), BUFFER_FIXED, 1, false);
    IBuffer reply(1024, BUFFER_GROW, 1);
    Debug_ReadCommand(command, &reply, &packet);
    return Bytes(reply.Data(), reply.Data() + reply.Position());
}

// Both stores start empty and the frame samples too.
void DrainAll()
{
    IBuffer sink(64, BUFFER_GROW, 1);
    DebugLogQueue_Drain(&sink);
    Debug_DrainCaptureText(&sink);
    while (DebugFrameSamples_Count() > 0) Answer(1, Le32({0, 0}));
}

class DebugLogTest : public ::testing::Test {
protected:
    void SetUp() override { DrainAll(); }
    void TearDown() override { DrainAll(); }
};

TEST_F(DebugLogTest, QueueGrowsToItsLimitAndStartsAgainAfterADrain)
{
    for (int i = 0; i < 63; ++i) DebugLogQueue_Add(1, "entry");
    EXPECT_EQ(DebugLogQueue_Capacity(), 64);
    // The 64th grows the array first: one entry always stays free.
    DebugLogQueue_Add(1, "entry");
    EXPECT_EQ(DebugLogQueue_Capacity(), 128);
    for (int i = 64; i < 4095; ++i) DebugLogQueue_Add(2, "entry");
    DebugLogQueue_Add(2, "the 4096th");
    DebugLogQueue_Add(2, "the 4097th");
    EXPECT_EQ(DebugLogQueue_Count(), 4096);
    EXPECT_STREQ(DebugLogQueue_Text(4095), "the 4096th");

    IBuffer reply(64, BUFFER_GROW, 1);
    DebugLogQueue_Drain(&reply);
    EXPECT_EQ(reply.Position(), 2 + 4096 * (2 + 4 + 6) + 5);
    EXPECT_EQ(DebugLogQueue_Count(), 0);
    DebugLogQueue_Add(4, "after");
    EXPECT_STREQ(DebugLogQueue_Text(0), "after");
}

TEST_F(DebugLogTest, EntriesKeepTheirTextCutAt511)
{
    const std::string long600(600, 'x');
    DebugLogQueue_Add(1, "100% done %s %d");
    DebugLogQueue_Add(4, long600.c_str());
    IBuffer reply(64, BUFFER_GROW, 1);
    DebugLogQueue_Drain(&reply);
    EXPECT_EQ(Bytes(reply.Data(), reply.Data() + reply.Position()),
              Cat({U16(2), U16(1), Text("100% done %s %d"), U16(4), Text(std::string(511, 'x'))}));
}

TEST_F(DebugLogTest, CaptureDropsWholeLinesThatWouldFillIt)
{
    const std::string big(32700, 'a');
    Debug_CaptureConsoleText(big.c_str());
    // 32700 + 67 would reach 32767: dropped whole; 66 still fits.
    Debug_CaptureConsoleText(std::string(67, 'b').c_str());
    EXPECT_EQ(Debug_CaptureUsed(), 32700);
    Debug_CaptureConsoleText(std::string(66, 'c').c_str());
    EXPECT_EQ(Debug_CaptureUsed(), 32766);
    EXPECT_EQ(Debug_CaptureCapacity(), kDebugCaptureSize);

    // The snapshot's log text sends it once.
    IBuffer reply(64, BUFFER_GROW, 1);
    Debug_WriteLogText(&reply);
    EXPECT_EQ(Bytes(reply.Data(), reply.Data() + reply.Position()), Text(big + std::string(66, 'c')));
    reply.Seek(0, 0);
    Debug_WriteLogText(&reply);
    EXPECT_EQ(Bytes(reply.Data(), reply.Data() + reply.Position()), Text(""));
}

// Modal dialogs while a debugger is there, and a restart, note themselves
// through the one hook every layer reaches; a dialog with no debugger notes
// nothing.
TEST(DebugLogProducers, DialogsAndRestartNoteThemselves)
{
    static std::vector<std::pair<int, std::string>> s_log;
    static bool s_connected = true;
    s_log.clear();
    DebugLog_SetHook([](int kind, const char* text) { s_log.emplace_back(kind, text); });
    ScriptedDialogHost host;
    for (DialogKind kind : {DialogKind::Message, DialogKind::Question, DialogKind::Message}) host.Expect({kind});
    Dialog_SetHost(&host);
    Dialog_SetModalBracket({[] { return s_connected; }, nullptr, nullptr});
    ShowMessage("hello");
    ShowQuestion("sure?");
    s_connected = false;
    ShowMessage("nobody watches");
    const int32_t pending = Run_PendingRoom();
    Game_RequestRestart();
    Run_PendingRoom() = pending;
    Dialog_SetModalBracket({});
    Dialog_SetHost(nullptr);
    DebugLog_SetHook(nullptr);
    EXPECT_EQ(host.Remaining(), 0u);
    EXPECT_EQ(s_log, (std::vector<std::pair<int, std::string>>{
                         {1, "Show modal dialog"}, {1, "Show modal dialog"}, {2, "Game restarted"}}));
}

class DebugStatusTest : public DebugLogTest {
protected:
    bool m_version2 = false;
    void SetUp() override
    {
        DebugLogTest::SetUp();
        m_version2 = g_GameFile.version2;
        Run_Flags().debuggerPaused = false;
    }
    void TearDown() override
    {
        g_GameFile.version2 = m_version2;
        Profiler_State().enabled = false;
        Run_FrameState().frameTimingEnabled = true;
        DebugLogTest::TearDown();
    }
    // The reply without its memory pair (12 bytes at `at`), which depends
    // on the process.
    static Bytes WithoutMemory(const Bytes& reply, size_t at)
    {
        if (reply.size() < at + 12) return reply;
        Bytes out(reply.begin(), reply.begin() + long(at));
        out.insert(out.end(), reply.begin() + long(at + 12), reply.end());
        return out;
    }
};

TEST_F(DebugStatusTest, ReportsAverageOrSamplesThenNothingTheSecondTime)
{
    // Without the version-2 layout: the average of 60, 59.5 and 58 cut to
    // 59; the queue is not sent (nor emptied).
    g_GameFile.version2 = false;
    for (float f : {60.0f, 59.5f, 58.0f}) DebugFrameSamples_Record(f);
    DebugLogQueue_Add(2, "Room switch from a to b");
    Debug_CaptureConsoleText("line\n");
    EXPECT_EQ(WithoutMemory(Answer(1, Le32({7, 0})), 12), Cat({Le32({0, 7, 59}), Text("line\n"), Le32({0})}));
    EXPECT_EQ(DebugLogQueue_Count(), 1);
    // The sum has no bound: 100 frames at 60 and 100 at 30 average 45.
    for (int i = 0; i < 200; ++i) DebugFrameSamples_Record(i < 100 ? 60.0f : 30.0f);
    EXPECT_EQ(WithoutMemory(Answer(1, Le32({7, 0})), 12), Cat({Le32({0, 7, 45}), Text(""), Le32({0})}));

    // Version 2: the samples as floats and fps, then the queue's entries.
    g_GameFile.version2 = true;
    Run_Flags().debuggerPaused = true;
    Run_FrameState().fps = 30;
    DebugFrameSamples_Record(30.5f);
    EXPECT_EQ(WithoutMemory(Answer(1, Le32({8, 3})), 20),
              Cat({Le32({1, 8, 1}), F32(30.5f), Le32({30}), U16(1), U16(2), Text("Room switch from a to b"),
                   Text(""), Le32({0})}));
    // Right after: no samples, no entries, no console text.
    EXPECT_EQ(WithoutMemory(Answer(1, Le32({9, 3})), 16),
              Cat({Le32({1, 9, 0, 30}), U16(0), Text(""), Le32({0})}));
    Run_Flags().debuggerPaused = false;
}

TEST_F(DebugStatusTest, FlagsSwitchTheProfilerAndTheFrameWait)
{
    struct {
        int32_t flags;
        bool profiler;
        bool wait;
    } cases[] = {{3, true, false}, {0, false, true}, {1, true, true}, {2, false, false}};
    for (const auto& c : cases) {
        Answer(1, Le32({0, uint32_t(c.flags)}));
        EXPECT_EQ(Profiler_State().enabled, c.profiler) << c.flags;
        EXPECT_EQ(Run_FrameState().frameTimingEnabled, c.wait) << c.flags;
    }
}

TEST(DebugBufferPages, PagesOfBuffers)
{
    const int32_t big = Buffer_Create(3000, BUFFER_FIXED, 1);
    const int32_t page = Buffer_Create(1024, BUFFER_GROW, 1);
    const int32_t empty = Buffer_Create(0, BUFFER_GROW, 1);
    ASSERT_GE(big, 0);
    IBuffer* b = Buffer_Get(big);
    Bytes content(3000);
    for (int i = 0; i < 3000; ++i) content[size_t(i)] = uint8_t(i * 7);
    b->WriteRaw(content.data(), 1, 3000);
    b->Seek(0, 5);
    auto bytes = [&](int from, int n) { return Bytes(b->Data() + from, b->Data() + from + n); };
    const Bytes head3000 = Le32({3000, BUFFER_FIXED, 1, 5});

    struct {
        int32_t index;
        uint32_t page;
        Bytes expected;
    } cases[] = {
        {big, 0, Cat({Le32({uint32_t(big)}), head3000, Le32({0, 1024}), bytes(0, 1024)})},
        {big, 2, Cat({Le32({uint32_t(big)}), head3000, Le32({2048, 952}), bytes(2048, 952)})},
        // Past the end, also where page x 1024 leaves 32 bits: the last page.
        {big, 7, Cat({Le32({uint32_t(big)}), head3000, Le32({2048, 952}), bytes(2048, 952)})},
        {big, 2097152, Cat({Le32({uint32_t(big)}), head3000, Le32({2048, 952}), bytes(2048, 952)})},
        {page, 1, Cat({Le32({uint32_t(page), 1024, BUFFER_GROW, 1, 0, 0, 1024}), Bytes(1024, 0)})},
        {empty, 0, Le32({uint32_t(empty), 0, BUFFER_GROW, 1, 0, 0, 0})},
        {-3, 0, Le32({0xFFFFFFFD, 0xFFFFFFFF})},
        {5000, 0, Le32({5000, 0xFFFFFFFF})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Answer(16, Le32({1, uint32_t(c.index), c.page})), Cat({Le32({1}), c.expected}))
            << c.index << " page " << c.page;

    // A count beyond the entries sent answers the entries there are; a
    // command that ends after its number, the count -3 alone.
    EXPECT_EQ(Answer(16, Le32({1000000, 5000, 0})), Le32({1000000, 5000, 0xFFFFFFFF}));
    EXPECT_EQ(Answer(16, {}), Le32({0xFFFFFFFD}));
    for (int32_t index : {big, page, empty}) Buffer_Delete(index);
}

class DebugPixelsTest : public GraphicsTest {
protected:
    void TearDown() override
    {
        GR_Surface_FreeAll();
        GraphicsTest::TearDown();
    }
};

TEST_F(DebugPixelsTest, TexturesAndSurfacesReadBackWhole)
{
    std::vector<uint8_t> pixels(5 * 3 * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 13 + 1);
    const int32_t texture = GR_Texture_CreateFromRGBA(5, 3, pixels.data());
    ASSERT_GE(texture, 0);
    const int32_t surface = GR_Surface_Create(16, 8, -1, kTexFormatRGBA8);
    const int32_t single = GR_Surface_Create(4, 4, -1, kTexFormatR8);
    ASSERT_GE(surface, 0);
    ASSERT_GE(single, 0);
    const int32_t surfaceTexture = GR_Surface_GetTexture(surface);

    EXPECT_EQ(Answer(18, Le32({1, uint32_t(texture), 1})),
              Cat({Le32({1, uint32_t(texture), 0xFFFFFFFF, 5, 3, 60}), pixels}));
    const Bytes read = Answer(18, Le32({1, uint32_t(surface), 0}));
    ASSERT_EQ(read.size(), 24u + 512);
    EXPECT_EQ(Bytes(read.begin(), read.begin() + 24),
              Le32({1, uint32_t(surfaceTexture), uint32_t(surface), 16, 8, 512}));

    // Refusals answer -1 alone and the next entry follows: a missing
    // texture, a missing surface, a surface of another format.
    EXPECT_EQ(Answer(18, Le32({4, 4000, 1, 0xFFFFFFFF, 1, 999, 0, uint32_t(single), 0})),
              Le32({4, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}));

    // Flag bit 2 of the snapshot lists both.
    IBuffer list(64, BUFFER_GROW, 1);
    Debug_WriteTextureList(&list, true);
    const Bytes listed(list.Data(), list.Data() + list.Position());
    ASSERT_GE(listed.size(), 8u);
    uint32_t textures = 0, surfaces = 0;
    std::memcpy(&textures, listed.data(), 4);
    std::memcpy(&surfaces, listed.data() + 4, 4);
    EXPECT_EQ(surfaces, 2u);
    ASSERT_EQ(listed.size(), 8u + 4 * textures + 8 * surfaces);
    std::vector<int32_t> ids(textures);
    std::memcpy(ids.data(), listed.data() + 8, 4 * textures);
    EXPECT_NE(std::find(ids.begin(), ids.end(), texture), ids.end());
    EXPECT_NE(std::find(ids.begin(), ids.end(), surfaceTexture), ids.end());
    GR_Texture_Free(texture);
}

}  // namespace
