// What input shows on screen, read back: a dialog drawn in the window by
// the overlay pass (its frame, buttons and edit text, gone once answered,
// clicked through the window-to-target mapping), the shown virtual keys
// mapped from GUI space, the fitted prompt with real text widths, and the
// highscore table in the current font.
#include <string>
#include <vector>

#include "../graphics/Graphics_Fixture.h"
#include "data/Game_File.h"
#include "draw/Debug_OverlayPass.h"
#include "draw/Debug_Text.h"
#include "draw/GR_Text.h"
#include "draw/GUI_Transform.h"
#include "draw/Input_Draw.h"
#include "file/Async_Request.h"
#include "file/Score.h"
#include "host/Debug_Overlay.h"
#include "instance/Input_Events.h"
#include "io/Dialog_Queue.h"
#include "io/Dialog_Window.h"
#include "io/IO_Builtins.h"
#include "io/IO_Main.h"
#include "io/IO_WindowInput.h"
#include "io/Input_Maps.h"
#include "script/Builtin_Table.h"
#include "script/Script_Var.h"

namespace {

class InputDrawTest : public GraphicsTest {
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        DebugOverlay_Install();
        InputDraw_Install();
        IO_Init();
        Dialog_FreePending();
        DialogWindow_Reset();
        Dialog_SetHost(&Dialog_WindowHost());
    }
    void TearDown() override
    {
        Dialog_SetHost(nullptr);
        DialogWindow_Reset();
        Dialog_FreePending();
        IO_VirtualKeyClearAll();
        IO_SetVirtualKeyDrawer(nullptr);
        IO_SetWindowToGui(nullptr);
        Input_Mapping().windowToGui = nullptr;
        IO_Host().drawText = nullptr;
        IO_Host().textWidth = nullptr;
        GUI_Settings() = GuiSettings{};
        Graphics_SetOverlayHook(nullptr);
        Debug_SetTextDrawer(DebugTextDrawer{});
        DebugText_Shutdown();
        GraphicsTest::TearDown();
    }
    // One device frame into a fresh target of the size; what runs draws.
    template <typename Draw>
    D3DTexture* Frame(int width, int height, Draw draw)
    {
        EXPECT_TRUE(Graphics_StartFrame());
        D3DTexture* target = MakeTarget(width, height);
        draw();
        Graphics_EndDeviceFrame();
        return target;
    }
    // Dark pixels (text) in a box.
    int Dark(D3DTexture* target, int x0, int y0, int w, int h)
    {
        int n = 0;
        std::vector<uint8_t> block = Graphics_GetTextureData(target, x0, y0, w, h);
        for (size_t i = 0; i + 3 < block.size(); i += 4) n += block[i] < 80 && block[i + 3] > 0;
        return n;
    }
    static void Rect(const char* name, int* x, int* y, int* w, int* h)
    {
        ASSERT_TRUE(DialogWindow_ControlRect(name, x, y, w, h)) << name;
    }
};

TEST_F(InputDrawTest, TheDialogIsDrawnOverTheFrameUntilAnswered)
{
    Dialog_QueueInput("Name?", "Ada");
    D3DTexture* target = Frame(640, 480, [] {});
    int x, y, w, h;
    Rect("OK", &x, &y, &w, &h);
    ExpectNear(Read(target, x + 2, y + 2), {225, 225, 225, 255});
    Rect("edit0", &x, &y, &w, &h);
    ExpectNear(Read(target, x + 1, y + 1), {255, 255, 255, 255});
    ExpectNear(Read(target, 3, 3), {0, 0, 0, 0}, 0);
    const int withText = Dark(target, x, y, w, h);
    for (int i = 0; i < 3; ++i) IO_OnChar(8);
    target = Frame(640, 480, [] {});
    const int caretOnly = Dark(target, x, y, w, h);
    EXPECT_GT(caretOnly, 0) << "the caret";
    EXPECT_GT(withText, caretOnly + 20) << "the typed text is drawn";
    // A click on OK in window pixels (the window is 96 x 64, the target
    // 640 x 480) answers the dialog; the next frame draws none.
    Rect("OK", &x, &y, &w, &h);
    const int wx = (x + w / 2) * kWindowWidth / 640, wy = (y + h / 2) * kWindowHeight / 480;
    IO_OnMouseButtonDown(1, wx, wy);
    IO_OnMouseButtonUp(1, wx, wy);
    EXPECT_FALSE(DialogWindow_Shown());
    target = Frame(640, 480, [] {});
    ExpectNear(Read(target, x + 2, y + 2), {0, 0, 0, 0}, 0);
    Dialog_Pump();
    Async_HandOut([](int32_t, int32_t map) { InputMap_Destroy(map); });
}

TEST_F(InputDrawTest, ShownVirtualKeysAreWhiteRectanglesMappedFromGuiSpace)
{
    const int handle = IO_VirtualKeyAdd(10, 10, 20, 10, 65);
    const int hidden = IO_VirtualKeyAdd(40, 40, 10, 10, 66);
    ASSERT_GT(hidden, 0);
    IO_VirtualKey(handle - 1)->flags |= kVirtualKeyShown;
    const struct {
        int guiWidth, guiHeight;
        int insideX, insideY, outsideX, outsideY;
    } cases[] = {
        {-1, -1, 15, 15, 35, 15},  // the window's size: 1:1
        {48, 32, 45, 35, 15, 15},  // half the window: twice as large
    };
    for (const auto& c : cases) {
        GUI_Settings().width = c.guiWidth;
        GUI_Settings().height = c.guiHeight;
        D3DTexture* target = Frame(kWindowWidth, kWindowHeight, [] { IO_DrawVirtualKeys(); });
        ExpectNear(Read(target, c.insideX, c.insideY), {255, 255, 255, 255});
        ExpectNear(Read(target, c.outsideX, c.outsideY), {0, 0, 0, 0}, 0);
        ExpectNear(Read(target, 45, 45), {0, 0, 0, 0}, 0);  // the hidden key
    }
}

// A touch is tested against the keys in GUI space: with a GUI layer half
// the window's size, window pixel (30, 30) lies on GUI (15, 15). Gesture
// maps take their GUI positions through the same transform.
TEST_F(InputDrawTest, WindowToGuiMapsBeforeAnyFrameBuiltTheGuiView)
{
    // No frame has set up the GUI view yet: the mapping still goes through
    // the GUI transform, not through a matrix of zeros.
    GUI_Reset();
    GUI_Settings().width = kWindowWidth / 2;
    GUI_Settings().height = kWindowHeight / 2;
    float gx = 0, gy = 0;
    Input_WindowToGui(30, 40, &gx, &gy);
    EXPECT_FLOAT_EQ(gx, 15.0f);
    EXPECT_FLOAT_EQ(gy, 20.0f);
}

TEST_F(InputDrawTest, VirtualKeysAreHitInGuiSpace)
{
    GUI_Settings().width = kWindowWidth / 2;
    GUI_Settings().height = kWindowHeight / 2;
    GUI_UpdateTransform();
    float gx = 0, gy = 0;
    Input_WindowToGui(30, 30, &gx, &gy);
    EXPECT_FLOAT_EQ(gx, 15.0f);
    EXPECT_FLOAT_EQ(gy, 15.0f);
    ASSERT_GT(IO_VirtualKeyAdd(10, 10, 20, 10, 65), 0);
    const struct {
        int windowX, windowY;
        bool hit;
    } cases[] = {
        {30, 30, true},   // GUI (15, 15): on the key
        {15, 15, false},  // GUI (7, 7): left of and above it
    };
    for (const auto& c : cases) {
        IO_Update();
        IO_OnMouseMove(c.windowX, c.windowY);
        IO_OnMouseButtonDown(1, c.windowX, c.windowY);
        IO_Update();
        EXPECT_EQ(IO_KeyboardCheckPressed(65), c.hit) << c.windowX;
        IO_OnMouseButtonUp(1, c.windowX, c.windowY);
        IO_Update();
    }
}

TEST_F(InputDrawTest, PromptsWrapByTheDrawnWidth)
{
    const std::string word(12, 'W');
    EXPECT_EQ(DialogWindow_PromptLines(word + " " + word, 10000), 2);
    EXPECT_EQ(DialogWindow_PromptLines(word + " " + word, Debug_TextWidth(word.c_str(), 100) + 1), 3);
    EXPECT_EQ(DialogWindow_PromptLines(word + " " + word + "\nx", Debug_TextWidth(word.c_str(), 100) + 1), 3);
    // Two wrapped pieces need more than the spare line: the height follows
    // the lines drawn. A word wider than the prompt breaks.
    EXPECT_EQ(DialogWindow_PromptLines(word + " " + word + "\n" + word + " " + word + "\nx",
                                       Debug_TextWidth(word.c_str(), 100) + 1),
              5);
    EXPECT_EQ(DialogWindow_PromptLines(word + word + word, Debug_TextWidth(word.c_str(), 100) + 1), 4);
}

// A message of any length keeps inside its box, and the box and its OK
// button inside the target: one 100 kB word and 100 kB of words wrap to
// the prompt's width and are cut after the last line that fits, which
// ends in an ellipsis.
TEST_F(InputDrawTest, AMessageOfAnyLengthStaysInsideItsBox)
{
    std::string words;
    while (words.size() < 100000) words += "reason ";
    const int width = int(279 * 1.5f);  // the message prompt's width
    for (const std::string& reason : {std::string(100000, 'r'), words}) {
        SCOPED_TRACE(reason.substr(0, 8));
        DialogWindow_Reset();
        Dialog_FreePending();
        Dialog_QueueMessage("[System Message]\n\nYour character is banned.\nReason: " + reason +
                            "\nTime Left: 100000d");
        D3DTexture* target = Frame(640, 480, [] {});
        int bx, by, bw, bh, ox, oy, ow, oh;
        Rect("box", &bx, &by, &bw, &bh);
        Rect("OK", &ox, &oy, &ow, &oh);
        EXPECT_TRUE(bx >= 1 && by >= 1 && bx + bw <= 639 && by + bh <= 479) << bx << "," << by << " " << bw << "x" << bh;
        EXPECT_TRUE(ox >= bx && oy >= by && ox + ow <= bx + bw && oy + oh <= by + bh);
        const std::vector<std::string> shown = DialogWindow_PromptShown();
        ASSERT_GT(shown.size(), 5u);
        EXPECT_EQ(shown[3].substr(0, 7), "Reason:");
        EXPECT_EQ(shown.back().substr(shown.back().size() - 3), "...");
        for (const std::string& line : shown) EXPECT_LE(Debug_TextWidth(line.c_str(), int32_t(line.size())), width);
        EXPECT_LE(by + 20 + int(14 * 1.625f) + int(shown.size()) * int(Debug_LineHeight()), oy) << "above OK";
        // Nothing is drawn outside the box and its frame.
        const std::vector<uint8_t> all = Graphics_GetTextureData(target, 0, 0, 640, 480);
        int outside = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const bool inside = x >= bx - 1 && x <= bx + bw && y >= by - 1 && y <= by + bh;
                outside += !inside && all[(size_t(y) * 640 + size_t(x)) * 4 + 3] != 0;
            }
        EXPECT_EQ(outside, 0);
    }
}

TEST_F(InputDrawTest, TheHighscoreTableIsDrawnInTheCurrentFont)
{
    int id;
    if (!Function_Find("draw_highscore", &id)) Function_Interaction_Init();
    ASSERT_TRUE(Function_Find("draw_highscore", &id));
    Score_Clear();
    Score_Add("ann", 50);
    static std::vector<TextTraceLine> lines;
    static std::vector<std::string> texts;
    lines.clear();
    texts.clear();
    GR_Text_SetTraceHook([](const TextTraceLine& line) {
        lines.push_back(line);
        texts.push_back(line.text);
    });
    Frame(kWindowWidth, kWindowHeight, [id] {
        ScriptVar args[4] = {ScriptVar(10), ScriptVar(5), ScriptVar(200), ScriptVar(100)};
        RValue* pointers[4] = {&args[0].Value(), &args[1].Value(), &args[2].Value(), &args[3].Value()};
        ScriptVar result;
        Builtin_Call(nullptr, nullptr, result.Value(), 4, id, pointers);
    });
    GR_Text_SetTraceHook(nullptr);
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(texts[0], "ann");
    EXPECT_EQ(lines[0].x, 10.0f);
    EXPECT_EQ(lines[0].y, 5.0f);
    EXPECT_EQ(lines[0].font, -1);
    EXPECT_EQ(texts[1], "50");
    EXPECT_EQ(lines[1].x, 200.0f - float(GR_Text_Width("50", -1)));
    EXPECT_EQ(lines[2].y, 14.0f);
    Score_Clear();
}

}  // namespace
