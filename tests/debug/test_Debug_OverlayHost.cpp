// The debug overlay's host: the key map and caption, Dear ImGui's draw
// data turned into the engine's batches, and the menu bar over a frame,
// read back from the back buffer.
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <functional>
#include <vector>

#include "../graphics/Graphics_Fixture.h"
#include "data/Game_File.h"
#include "debug/Debug_OverlayHost.h"
#include "draw/Debug_OverlayPass.h"
#include "draw/Debug_Text.h"
#include "file/Options.h"
#include "host/Debug_Overlay.h"
#include "host/Console.h"
#include "host/Debug_Profiler.h"
#include "io/IO_WindowInput.h"
#include "particle/EmbeddedImages.h"
#include "sprite/GR_Texture.h"

namespace {

TEST(DebugOverlayHostKeys, VirtualKeysMapToDearImGuiKeysByName)
{
    const struct {
        uint32_t code;
        OverlayKey key;
    } cases[] = {
        {13, OverlayKey::Enter},       {16, OverlayKey::None},         {17, OverlayKey::None},
        {96, OverlayKey::Keypad0},     {105, OverlayKey::Keypad9},     {108, OverlayKey::None},
        {222, OverlayKey::Apostrophe}, {48, OverlayKey::Key0},         {90, OverlayKey::Z},
        {123, OverlayKey::F12},        {124, OverlayKey::None},        {165, OverlayKey::RightAlt},
        {255, OverlayKey::None},       {1000, OverlayKey::None},
    };
    for (const auto& c : cases) EXPECT_EQ(DebugOverlay_VirtualKeyToImGuiKey(c.code), c.key) << c.code;
    // Every key fits the IO record's key-down table.
    EXPECT_LT(int(OverlayKey::Count), 512);
}

class DebugOverlayHostTest : public GraphicsTest {
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        DebugOverlay_Install();
        DebugOverlay_Init();
    }
    void TearDown() override
    {
        DebugOverlay_SetFlags(0);
        Graphics_SetBatchObserver(nullptr, nullptr);
        Graphics_SetOverlayHook(nullptr);
        Debug_SetTextDrawer(DebugTextDrawer{});
        DebugText_Shutdown();
        DebugOverlay_ReleaseFont();
        GraphicsTest::TearDown();
    }
    // One frame of green, the overlay over it.
    void Frame()
    {
        ASSERT_TRUE(Graphics_StartFrame());
        Graphics_Clear(0xFF00FF00u, 1.0f, 1);
        ASSERT_TRUE(Graphics_EndFrame(false));
    }
    // What the frame drew, the overlay on top.
    Pixel At(int x, int y) { return Read(Graphics_GetScreenTarget(), x, y); }
};

TEST_F(DebugOverlayHostTest, TheMenuBarShowsOverTheGameWhileTheOverlayIsOn)
{
    DebugOverlay_SetFlags(0);
    Frame();
    const Pixel game = At(5, 5);
    ExpectNear(game, {0, 255, 0, 255});
    DebugOverlay_SetFlags(kOverlayOn);
    for (int i = 0; i < 2; ++i) Frame();
    // The dark style's menu-bar colour along the top rows; the game below.
    const ImVec4 bar = ImGui::GetStyle().Colors[ImGuiCol_MenuBarBg];
    ExpectNear(At(90, 3), {uint8_t(bar.x * 255 + 0.5f), uint8_t(bar.y * 255 + 0.5f), uint8_t(bar.z * 255 + 0.5f), 255}, 2);
    ExpectNear(At(5, 50), game);
    // No window is open with the word's overlay bit alone.
    EXPECT_EQ(DebugOverlay_Flags(), kOverlayOn);
    DebugOverlay_SetFlags(0);
    Frame();
    ExpectNear(At(90, 3), game, 0);
}

// The player's pointer: moved to (x, y), its left button pressed over one
// frame and let go over the next, as the window's messages would have it.
void ClickOverTwoFrames(float x, float y, const std::function<void()>& frame)
{
    const int px = int(x), py = int(y);
    IO_OnMouseMove(px, py);
    IO_OnMouseButtonDown(1, px, py);
    IO_UpdateKeyboardMouse();
    frame();
    IO_OnMouseButtonUp(1, px, py);
    IO_UpdateKeyboardMouse();
    frame();
}

// A click on the audio window's close button takes its bit out of the
// word; a click on the Debug menu and then on its first item (the frame
// statistics) puts that window's bit in and shows the window.
TEST_F(DebugOverlayHostTest, TheCloseButtonAndTheMenuItemsChangeTheWord)
{
    IO_ResetAll();
    IO_UpdateKeyboardMouse();
    auto frame = [this] { Frame(); };
    DebugOverlay_SetFlags(kOverlayOn | kOverlayAudio);
    for (int i = 0; i < 2; ++i) Frame();
    const ImGuiStyle& style = ImGui::GetStyle();
    const float font = ImGui::GetFontSize();
    ImGuiWindow* audio = ImGui::FindWindowByName("Audio");
    ASSERT_NE(audio, nullptr);
    ASSERT_TRUE(audio->WasActive);
    // Inside the test's small screen: the pointer only meets what shows.
    ImGui::SetWindowPos("Audio", ImVec2(2, 24));
    ImGui::SetWindowSize("Audio", ImVec2(80, 36));
    Frame();
    // The close button: the title bar's last square, at its right end.
    ClickOverTwoFrames(audio->Pos.x + audio->Size.x - style.FramePadding.x - font * 0.5f,
                       audio->Pos.y + style.FramePadding.y + font * 0.5f, frame);
    EXPECT_EQ(DebugOverlay_Flags(), uint32_t(kOverlayOn));
    Frame();
    EXPECT_FALSE(audio->Active);

    // "Debug", the menu bar's first entry, then the first row of the menu
    // it opens.
    ClickOverTwoFrames(style.FramePadding.x + style.ItemSpacing.x + font, style.FramePadding.y + font * 0.5f, frame);
    ImGuiWindow* menu = ImGui::FindWindowByName("##Menu_00");
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->WasActive);
    EXPECT_EQ(DebugOverlay_Flags(), uint32_t(kOverlayOn));
    ClickOverTwoFrames(menu->Pos.x + menu->Size.x * 0.5f, menu->DC.CursorStartPos.y + font * 0.5f, frame);
    EXPECT_EQ(DebugOverlay_Flags(), uint32_t(kOverlayOn | kOverlayFrameStats));
    IO_OnMouseMove(0, 0);
    IO_UpdateKeyboardMouse();
    IO_ResetAll();
}

TEST_F(DebugOverlayHostTest, ConsoleMessagesReachTheLogUntilCleared)
{
    ConsoleSettings& settings = Console_Settings();
    const bool version2 = settings.version2;
    settings.version2 = true;
    DebugOverlay_ClearLog();
    DebugConsole.Output("%s\n", "[c_red]50%s");
    settings.version2 = version2;
    std::string text;
    DebugOverlay_ReadLog([](const char* b, const char* e, void* user) { static_cast<std::string*>(user)->assign(b, e); },
                         &text);
    EXPECT_EQ(text, "[c_red]50%s\n");
    // The console window is in the menu, opened by it alone.
    EXPECT_STREQ(DebugOverlay_LogWindow()->name, "Log");
    EXPECT_EQ(DebugOverlay_LogWindow()->flagMask, 0u);
    DebugOverlay_ClearLog();
}

// The runner's caption, then the game's: its version numbers in the order
// major, minor, revision, build and the text that the header's word 1
// names; only the runner's without a header.
TEST_F(DebugOverlayHostTest, TheCaptionsCarryTheRunnersAndTheGamesVersions)
{
    EXPECT_EQ(DebugOverlay_RunnerCaption(), "Dravon v1.0.0.0");
    EXPECT_EQ(DebugOverlay_GameCaption(), "");
    // An image of a header record (word 1 the text's offset), then the text.
    std::vector<uint8_t> image(64, 0);
    const uint32_t headerAt = 8, textAt = 40;
    std::memcpy(&image[headerAt + 4], &textAt, 4);
    std::memcpy(&image[textAt], "quest_client", 13);
    int32_t (&version)[4] = Options_Get().version;  // major, minor, build, revision
    const int32_t oldVersion[4] = {version[0], version[1], version[2], version[3]};
    const int32_t given[4] = {1, 2, 4, 3};
    std::memcpy(version, given, sizeof given);
    g_GameFile.formBase = image.data();
    g_GameFile.formSize = uint32_t(image.size());
    g_GameFile.header.record = &image[headerAt];
    g_GameFile.header.recordSize = 32;
    EXPECT_EQ(DebugOverlay_GameCaption(), " - v1.2.3.4 quest_client");
    // A word of 0 names no text.
    std::memset(&image[headerAt + 4], 0, 4);
    EXPECT_EQ(DebugOverlay_GameCaption(), " - v1.2.3.4 ");
    g_GameFile.header.record = nullptr;
    g_GameFile.header.recordSize = 0;
    g_GameFile.formBase = nullptr;
    g_GameFile.formSize = 0;
    std::memcpy(version, oldVersion, sizeof oldVersion);
}

// The font atlas's texture is made by the first new frame whether or not
// the overlay shows, so that the frame it begins draws its text once shown.
TEST_F(DebugOverlayHostTest, TheFontTextureIsMadeWithTheFirstNewFrame)
{
    DebugOverlay_SetFlags(kOverlayOn);
    Frame();  // renders (and so ends) any Dear ImGui frame left open
    DebugOverlay_ReleaseFont();
    ASSERT_EQ(ImGui::GetIO().Fonts->TexID, nullptr);
    DebugOverlay_SetFlags(0);
    Frame();
    EXPECT_NE(ImGui::GetIO().Fonts->TexID, nullptr);
}

// The overlay's two textures (Dear ImGui's font atlas and the debug font)
// take no slot of the texture table: the game's textures, and the list the
// debugger reads, stay as they were.
TEST_F(DebugOverlayHostTest, TheOverlaysTexturesTakeNoTextureTableSlot)
{
    EmbeddedImages_Register(EmbeddedImageTable);  // as the pre-initialisation does
    DebugOverlay_ReleaseFont();
    DebugText_Shutdown();
    auto slotsInUse = [] {
        int32_t n = 0;
        for (int32_t id = 0; id < GR_Texture_Count(); ++id) n += GR_Texture_Find(id) ? 1 : 0;
        return n;
    };
    const int32_t before = slotsInUse();
    DebugOverlay_SetFlags(kOverlayOn);
    Frame();
    Frame();
    ASSERT_NE(ImGui::GetIO().Fonts->TexID, nullptr);
    ASSERT_NE(DebugText_FontTexture(), nullptr);
    EXPECT_EQ(slotsInUse(), before);
    // A game's texture made now takes the next slot it would have taken
    // without the overlay.
    const uint8_t white[4] = {255, 255, 255, 255};
    const int32_t id = GR_Texture_CreateFromRGBA(1, 1, white);
    EXPECT_EQ(id, before);
    GR_Texture_Free(id);
}

// Dear ImGui keeps its window places in its default settings file.
TEST_F(DebugOverlayHostTest, TheSettingsFileKeepsItsDefaultName)
{
    ASSERT_NE(ImGui::GetIO().IniFilename, nullptr);
    EXPECT_STREQ(ImGui::GetIO().IniFilename, "imgui.ini");
}

// Draw data built by hand: one list, commands with their clip rectangles.
struct Captured {
    std::vector<TexturedVertex> vertices;
    int batches = 0;
};

void Observe(const BatchCapture& c, void* user)
{
    auto* captured = static_cast<Captured*>(user);
    ++captured->batches;
    const auto* v = reinterpret_cast<const TexturedVertex*>(c.bytes);
    captured->vertices.insert(captured->vertices.end(), v, v + c.count);
}

TEST_F(DebugOverlayHostTest, EachVisibleCommandIsOneBatchOfItsIndexedVertices)
{
    ImDrawList list(ImGui::GetDrawListSharedData());
    list.VtxBuffer.resize(65536 + 8);
    for (int i = 0; i < list.VtxBuffer.Size; ++i) {
        ImDrawVert& v = list.VtxBuffer[i];
        v.pos = ImVec2(float(i % 97), float(i % 61));
        v.uv = ImVec2(0, 0);
        v.col = 0xFF0000FFu;
    }
    list.IdxBuffer.resize(6);
    const ImDrawIdx indices[] = {5, 6, 7, 0, 1, 2};
    for (int i = 0; i < 6; ++i) list.IdxBuffer[i] = indices[i];
    ImDrawCmd empty;
    empty.ClipRect = ImVec4(10, 20, 10, 60);  // no width
    empty.ElemCount = 3;
    ImDrawCmd far;
    far.ClipRect = ImVec4(10.7f, 20.2f, 110.9f, 60.5f);
    far.VtxOffset = 65536;
    far.IdxOffset = 0;
    far.ElemCount = 3;
    ImDrawCmd near;
    near.ClipRect = ImVec4(0, 0, 96, 64);
    near.IdxOffset = 3;
    near.ElemCount = 3;
    list.CmdBuffer.clear();
    list.CmdBuffer.push_back(empty);
    list.CmdBuffer.push_back(far);
    list.CmdBuffer.push_back(near);
    ImDrawList* lists[] = {&list};
    ImDrawData data;
    data.Valid = true;
    data.CmdLists = lists;
    data.CmdListsCount = 1;
    data.DisplaySize = ImVec2(96, 64);
    data.FramebufferScale = ImVec2(1, 1);

    ASSERT_TRUE(Graphics_StartFrame());
    Captured captured;
    Graphics_Flush();
    Graphics_SetBatchObserver(Observe, &captured);
    DebugOverlay_RenderDrawData(&data);
    Graphics_SetBatchObserver(nullptr, nullptr);
    Graphics_EndDeviceFrame();
    EXPECT_EQ(captured.batches, 2);
    ASSERT_EQ(captured.vertices.size(), 6u);
    // The far command reads vertices 65541.. of the list.
    EXPECT_EQ(captured.vertices[0].x, float(65541 % 97));
    EXPECT_EQ(captured.vertices[0].y, float(65541 % 61));
    EXPECT_EQ(captured.vertices[3].x, 0.0f);
    EXPECT_EQ(captured.vertices[5].x, 2.0f);
    EXPECT_EQ(captured.vertices[5].colour, 0xFF0000FFu);

    // An empty display draws nothing.
    data.DisplaySize = ImVec2(0, 64);
    Captured none;
    ASSERT_TRUE(Graphics_StartFrame());
    Graphics_SetBatchObserver(Observe, &none);
    DebugOverlay_RenderDrawData(&data);
    Graphics_Flush();
    Graphics_SetBatchObserver(nullptr, nullptr);
    Graphics_EndDeviceFrame();
    EXPECT_EQ(none.batches, 0);
}

}  // namespace
