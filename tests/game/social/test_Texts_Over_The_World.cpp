// The texts over the world read from the screen: the sign caption's life
// at several room speeds, its orange pixels over the sign's point and with
// the camera, whatever a script stores in its text, and the caption in the
// world the development server fills; the chat bubble and the notices
// where their rows put them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "Dev_Server.h"
#include "foundation/Hud_Fit.h"
#include "Text_Recorder.h"
#include "World_Screen_Fixture.h"
#include "game/peer/Peer_Events.h"
#include "lettering/__LetteringSystem/Lettering.h"
#include "session/scrClient/scrClient_Events.h"

namespace {

CompiledVariable v_room_speed{"room_speed"};
CompiledVariable v_text{"text"};
CompiledVariable v_x{"x"};
CompiledVariable v_y{"y"};
CompiledVariable v_depth{"depth"};
CompiledVariable v_image_alpha{"image_alpha"};
CompiledVariable v_view_camera{"view_camera"};
CompiledVariable v_clientSocket{"clientSocket"};
CompiledVariable v_draw_x{"draw_x"};
CompiledVariable v_level{"level"};
CompiledVariable v_draw_y{"draw_y"};
CompiledVariable v_menu_ostrand_shop{"menu_ostrand_shop"};
CompiledVariable v_menu_ostrand_shop_draw{"menu_ostrand_shop_draw"};

// Orange (255, 160, 64), yellow and red as the screen shows them.
constexpr int kOrange[3] = {255, 160, 64};
constexpr int kYellow[3] = {255, 255, 0};
constexpr int kRed[3] = {255, 0, 0};
// Small texts' thin strokes meet their black outline under the text's
// filtering: their colour, shaded (k times the colour, k from 0.45 to 1).
constexpr int kShaded = -1;

// A pixel of the colour times k, 0.45 <= k <= 1, each channel within 16.
bool ShadedPixel(const uint8_t* p, const int (&rgb)[3])
{
    const int c = rgb[0] >= rgb[1] && rgb[0] >= rgb[2] ? 0 : rgb[1] >= rgb[2] ? 1 : 2;
    const double k = double(p[c]) / rgb[c];
    if (k < 0.45 || k > 1) return false;
    for (int i = 0; i < 3; ++i)
        if (std::abs(p[i] - k * rgb[i]) > 16) return false;
    return true;
}

struct Spot {
    int pixels = 0;
    double x = 0, y = 0;  // GUI units, the pixels' centre
};

class TextsOverTheWorldTest : public WorldScreenTest {
protected:
    void TearDown() override
    {
        Compiled_SetGlobal(v_room_speed, ScriptVar(60.0));
        const ScriptVar socket = Compiled_GetGlobal(v_clientSocket);
        if (World_IsNumber(socket) && socket.Real() >= 0) CallBuiltin("network_destroy", {socket});
        WorldScreenTest::TearDown();
    }
    static ScriptVar Camera() { return Compiled_GetGlobalAt(v_view_camera, 0); }
    static double ViewX() { return CallBuiltin("camera_get_view_x", {Camera()}).Real(); }
    static double ViewY() { return CallBuiltin("camera_get_view_y", {Camera()}).Real(); }
    static double M(const ScriptVar& ins, const CompiledVariable& v) { return Compiled_GetMember(ins, v).Real(); }
    // A sign caption made as a sign makes it: at the point, then its text.
    static ScriptVar Caption(double x, double y, const ScriptVar& text)
    {
        const ScriptVar label = CallBuiltin("instance_create_layer",
                                            {ScriptVar(x), ScriptVar(y), ScriptVar("Instances"), ScriptVar(kObjTextVisual)});
        Compiled_SetMember(label, v_text, text);
        return label;
    }
    // The pixels of the colour inside the GUI rectangle, and their centre.
    Spot Look(const int (&rgb)[3], int left, int top, int right, int bottom, int tolerance = 24) const
    {
        Spot s;
        left = std::max(left, 0), top = std::max(top, 0);
        right = std::min(right, kWidth / kScale), bottom = std::min(bottom, kHeight / kScale);
        for (int y = top * kScale; y < bottom * kScale; ++y)
            for (int x = left * kScale; x < right * kScale; ++x) {
                const uint8_t* p = &m_screen[(size_t(y) * kWidth + size_t(x)) * 4];
                if (tolerance == kShaded ? ShadedPixel(p, rgb)
                                         : std::abs(p[0] - rgb[0]) <= tolerance &&
                                               std::abs(p[1] - rgb[1]) <= tolerance &&
                                               std::abs(p[2] - rgb[2]) <= tolerance) {
                    ++s.pixels;
                    s.x += x;
                    s.y += y;
                }
            }
        if (s.pixels) s.x /= s.pixels * kScale, s.y /= s.pixels * kScale;
        return s;
    }
    // In the world with the character at full health (its plate's bar all
    // lime), one frame drawn.
    bool EnterAtFullHealth()
    {
        if (!Enter()) return false;
        CallBuiltin("variable_instance_set", {Player(), ScriptVar("hp"), ScriptVar(100.0)});
        CallBuiltin("variable_instance_set", {Player(), ScriptVar("maxHp"), ScriptVar(100.0)});
        Step();
        return true;
    }
    // The recorded texts of the colour (and holding `part`).
    static std::vector<DrawnText> Coloured(double colour, const char* part = "")
    {
        std::vector<DrawnText> out;
        for (const DrawnText& t : RecordedTexts())
            if (t.colour == colour && t.text.find(part) != std::string::npos) out.push_back(t);
        return out;
    }
    // Tolerance kShaded: the colour shaded toward black.
    Spot Around(const int (&rgb)[3], double gx, double gy, int half = 40, int tolerance = 24) const
    {
        return Look(rgb, int(gx) - half, int(gy) - 10, int(gx) + half, int(gy) + 10, tolerance);
    }
};

// At the game speed of 60 a caption lives its alarm's room_speed steps
// while the fade is slower, and the fade ends it first once room_speed
// makes the frame factor large; it rises 0.1 a step and stands above the
// other labels.
TEST_F(TextsOverTheWorldTest, ACaptionLivesByItsAlarmOrItsFade)
{
    VirtualStepClock clock;
    ASSERT_TRUE(Enter()) << Log();
    struct Row {
        double roomSpeed;
        int steps;
        bool byAlarm;
    };
    const Row rows[] = {{30, 30, true}, {60, 60, true}, {90, 45, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.roomSpeed);
        Compiled_SetGlobal(v_room_speed, ScriptVar(row.roomSpeed));
        const ScriptVar label = Caption(200, 150, ScriptVar("Level 2"));
        int steps = 0;
        double lastY = 150, lastAlpha = 1;
        while (Exists(label) && steps < 200) {
            Step();
            ++steps;
            if (!Exists(label)) break;
            EXPECT_NEAR(M(label, v_depth), -lastY - 2000, 1e-3);
            lastY = M(label, v_y);
            lastAlpha = M(label, v_image_alpha);
        }
        EXPECT_EQ(steps, row.steps);
        EXPECT_NEAR(150 - lastY, (row.steps - 1) * 0.1, 1e-3);
        // Gone by the alarm with alpha to spare, or by the fade with none.
        if (row.byAlarm) {
            EXPECT_GT(lastAlpha, 0.015 * row.roomSpeed / 60);
        } else {
            EXPECT_LT(lastAlpha, 0.015 * row.roomSpeed / 60 + 1e-9);
        }
    }
}

// "Level 2" made at the player's point + (8, 8), as a sign at the point
// makes it, shows orange 12 above and 8 right of the point on the screen,
// keeps to its room point when the camera moves, and is gone after its
// alarm.
TEST_F(TextsOverTheWorldTest, TheCaptionShowsOrangeOverItsPointAndKeepsToIt)
{
    m_screen.Watch();
    VirtualStepClock clock;
    ASSERT_TRUE(Enter()) << Log();
    const ScriptVar me = Player();
    const double px = M(me, v_x), py = M(me, v_y);
    Step();
    const Spot before = Around(kOrange, px + 8 - ViewX(), py - 12 - ViewY(), 40, kShaded);
    const ScriptVar label = Caption(px + 8, py + 8, ScriptVar("Level 2"));
    Step();
    const Spot shown = Around(kOrange, px + 8 - ViewX(), py - 12 - ViewY(), 40, kShaded);
    ASSERT_GT(shown.pixels, before.pixels + 20);
    EXPECT_NEAR(shown.x, px + 8 - ViewX(), 2.0);
    EXPECT_NEAR(shown.y, py - 12 - ViewY() - 0.1, 2.0);

    // The camera follows the player 32 px on; the caption stays.
    const double vx = ViewX();
    CallBuiltin("variable_instance_set", {me, ScriptVar("x"), ScriptVar(px + 32)});
    CallBuiltin("variable_instance_set", {me, ScriptVar("draw_x"), ScriptVar(M(me, v_draw_x) + 32)});
    ASSERT_TRUE(Until([&] { return ViewX() != vx; }, 30));
    const double moveX = ViewX() - vx;
    const Spot moved = Around(kOrange, px + 8 - ViewX(), py - 12 - ViewY(), 40, kShaded);
    ASSERT_GT(moved.pixels, 20);
    EXPECT_NEAR(moved.x, shown.x - moveX, 2.0);

    for (int i = 0; i < 60 && Exists(label); ++i) Step();
    EXPECT_FALSE(Exists(label));
    Step();
    EXPECT_LE(Around(kOrange, px + 8 - ViewX(), py - 12 - ViewY(), 40, kShaded).pixels, before.pixels);
}

// Whatever a script stores in the caption's text draws without a runtime
// error: numbers as string gives them, markup as typed, a long text cut.
TEST_F(TextsOverTheWorldTest, AnyValueInTheCaptionsTextDraws)
{
    VirtualStepClock clock;
    ASSERT_TRUE(Enter()) << Log();
    const std::string huge(1 << 20, 'w');
    const ScriptVar literal =
        Compiled_CallScript(dvl_Script_LetteringLiteral, nullptr, nullptr, ScriptVar("[c_red]x"));
    struct Row {
        const char* what;
        ScriptVar value;
        std::string drawn;  // "" : checked below
    };
    const Row rows[] = {
        {"whole number", ScriptVar(25.0), "25"},
        {"fraction", ScriptVar(12.5), "12.50"},
        {"undefined", ScriptVar(), "undefined"},
        {"array", CallBuiltin("json_parse", {ScriptVar("[1,2]")}), ""},
        {"struct", CallBuiltin("json_parse", {ScriptVar(R"({"a":1})")}), ""},
        {"1 MB", ScriptVar(huge.c_str()), std::string(size_t(kMaxShownChars), 'w') + "..."},
        {"markup", ScriptVar("[c_red]x"), Text(literal.Value())},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TextRecorder recorder;
        RecordedTexts().clear();
        const ScriptVar label = Caption(200, 150, row.value);
        Step();
        EXPECT_TRUE(Exists(label));
        const std::vector<DrawnText> drawn = Coloured(4235519);
        ASSERT_EQ(drawn.size(), 1u);
        const DrawnText& t = drawn[0];
        EXPECT_EQ(t.colour, 4235519);
        if (!row.drawn.empty()) {
            EXPECT_EQ(t.text, row.drawn);
        }
        EXPECT_FALSE(t.text.empty());
        EXPECT_LE(t.text.size(), size_t(kMaxShownChars) + 8);
        CallBuiltin("instance_destroy", {label});
        Step();
    }
}

// A chat line: yellow over where its speaker stood, its top 36 above the
// point, the level in brackets; notices go downward under the player, the
// oldest highest, the broadcasts red and 26 higher.
TEST_F(TextsOverTheWorldTest, BubblesAndNoticesStandWhereTheirRowsPutThem)
{
    m_screen.Watch();
    VirtualStepClock clock;
    ASSERT_TRUE(Enter()) << Log();
    // Another player's line, recorded: the level in brackets, markup literal.
    const ScriptVar other = Find(kOther);
    Compiled_SetMember(other, v_level, ScriptVar(12.0));
    {
        TextRecorder recorder;
        RecordedTexts().clear();
        Dispatch(Peer_Deltas({Peer_ChatLine(int(kOther), 3, "hi [c_red]all")}));
        Step();
        const std::vector<DrawnText> drawn = Coloured(65535, " says:");
        ASSERT_EQ(drawn.size(), 1u);
        const DrawnText& t = drawn[0];
        const std::string open = Text(
            Compiled_CallScript(dvl_Script_LetteringLiteral, nullptr, nullptr, ScriptVar("[")).Value());
        const std::string says = Text(
            Compiled_CallScript(dvl_Script_LetteringLiteral, nullptr, nullptr, ScriptVar("hi [c_red]all")).Value());
        EXPECT_EQ(t.text, "Cedric " + open + "12] says:\n " + says);
        EXPECT_EQ(t.colour, 65535);
        // The bubble's scale in the font the layout was made for.
        EXPECT_DOUBLE_EQ(t.scale, 0.6 * Screen_HudFit(nullptr, nullptr));
        EXPECT_EQ(t.h, 1);
        EXPECT_EQ(t.v, 0);
        EXPECT_NEAR(t.x, M(other, v_x) - ViewX(), 1e-9);
        EXPECT_NEAR(t.y, M(other, v_y) - ViewY() - 36, 1e-9);
    }
    // The player's own line on the screen: yellow over its point; it stays
    // there when the player steps on.
    const ScriptVar me = Player();
    const double ox = M(me, v_x), oy = M(me, v_y);
    const auto yellow = [&] {
        return Look(kYellow, int(ox - ViewX()) - 80, int(oy - ViewY()) - 40, int(ox - ViewX()) + 80,
                    int(oy - ViewY()));
    };
    const Spot none = yellow();
    Dispatch(Peer_Deltas({Peer_ChatLine(1001, 3, "hello")}));
    Step();
    const Spot bubble = yellow();
    EXPECT_GT(bubble.pixels, none.pixels + 20);
    CallBuiltin("variable_instance_set", {me, ScriptVar("x"), ScriptVar(ox + 64)});
    {
        TextRecorder recorder;
        RecordedTexts().clear();
        Step();
        const std::vector<DrawnText> drawn = Coloured(65535, "says:\n hello");
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_NEAR(drawn[0].x, ox - ViewX(), 1e-9);
    }
    CallBuiltin("variable_instance_set", {me, ScriptVar("x"), ScriptVar(ox)});

    // Three notices and two broadcasts over the player in one frame.
    const auto red = [&] {
        const double sx = M(me, v_draw_x) - ViewX(), sy = M(me, v_draw_y) - ViewY();
        return Look(kRed, int(sx) - 40, int(sy) - 8, int(sx) + 40, int(sy) + 12).pixels;
    };
    const int redBefore = red();
    {
        TextRecorder recorder;
        Dispatch(Peer_Deltas({R"({"event":"showBroadcast","text":"one"})", R"({"event":"showBroadcast","text":"two"})",
                              R"({"event":"showBroadcast","text":"three"})",
                              R"({"event":"serverSave","entityId":1001,"text":"save"})",
                              R"({"event":"serverSave","entityId":1001,"text":"again"})"}));
        RecordedTexts().clear();
        Step();
        const double dx = M(me, v_draw_x), dy = M(me, v_draw_y);
        struct Want {
            const char* text;
            double colour, y;
        };
        const Want wants[] = {{"one", 16777215, dy + 20}, {"two", 16777215, dy + 30}, {"three", 16777215, dy + 40},
                              {"save", 255, dy - 6},       {"again", 255, dy + 4}};
        for (const Want& w : wants) {
            SCOPED_TRACE(w.text);
            bool seen = false;
            for (const DrawnText& t : RecordedTexts()) {
                if (t.text != w.text) continue;
                seen = true;
                EXPECT_EQ(t.colour, w.colour);
                EXPECT_DOUBLE_EQ(t.scale, 0.5 * Screen_HudFit(nullptr, nullptr));
                EXPECT_EQ(t.h, 1);
                EXPECT_EQ(t.v, 0);
                EXPECT_EQ(t.x, dx);
                EXPECT_EQ(t.y, w.y);
            }
            EXPECT_TRUE(seen);
        }
    }
    Step();
    // The broadcasts' list stands over the world: its depth follows the
    // player's drawn point.
    const ScriptVar list = CallBuiltin("instance_find", {ScriptVar(kObjTextBroadcast), ScriptVar(0.0)});
    EXPECT_EQ(M(list, v_depth), M(me, v_draw_y) - 10000);
    EXPECT_GT(red(), redBefore + 20);
}

// A speaker without a level is named alone; two lines from one speaker
// who has not moved give two bubbles in the same place; a bubble goes in
// the first frame its speaker is gone or inactive, while one from another
// world is never drawn and waits for its alarm.
TEST_F(TextsOverTheWorldTest, ABubbleGoesWithItsSpeakerAndOneFromAnotherWorldWaitsForItsAlarm)
{
    ASSERT_TRUE(Enter()) << Log();
    const ScriptVar cedric = Find(kOther);
    ASSERT_FALSE(CallBuiltin("variable_instance_exists", {cedric, ScriptVar("level")}).Bool());
    const auto literal = [](const char* text) {
        return Text(Compiled_CallScript(dvl_Script_LetteringLiteral, nullptr, nullptr, ScriptVar(text)).Value());
    };
    {
        TextRecorder recorder;
        Dispatch(Peer_Deltas({Peer_ChatLine(int(kOther), 3, "one"), Peer_ChatLine(int(kOther), 3, "two"),
                              Peer_ChatLine(int(kOther), 4, "elsewhere")}));
        ASSERT_EQ(Count(kObjTextChat), 3);
        RecordedTexts().clear();
        Step();
        const std::vector<DrawnText> drawn = Coloured(65535, " says:");
        ASSERT_EQ(drawn.size(), 2u);
        const std::set<std::string> texts{drawn[0].text, drawn[1].text};
        EXPECT_EQ(texts, (std::set<std::string>{"Cedric says:\n " + literal("one"), "Cedric says:\n " + literal("two")}));
        EXPECT_EQ(drawn[0].x, drawn[1].x);
        EXPECT_EQ(drawn[0].y, drawn[1].y);
        EXPECT_TRUE(Coloured(65535, "elsewhere").empty());
    }
    // A speaker deactivated (culled) or destroyed takes its bubbles.
    const ScriptVar rat = Find(kMonster);
    Dispatch(Peer_Deltas({Peer_ChatLine(int(kMonster), 3, "squeak")}));
    ASSERT_EQ(Count(kObjTextChat), 4);
    CallBuiltin("instance_deactivate_object", {rat});
    CallBuiltin("instance_destroy", {cedric});
    Step();
    CallBuiltin("instance_activate_object", {rat});
    ASSERT_EQ(Count(kObjTextChat), 1);
    const ScriptVar far = CallBuiltin("instance_find", {ScriptVar(kObjTextChat), ScriptVar(0.0)});
    EXPECT_EQ(Text(Compiled_GetMember(far, v_text).Value()), "elsewhere");
    // Five seconds from its line, counted from the frame it was made in.
    for (int i = 2; i < 5 * 60 - 1; ++i) Step();
    EXPECT_EQ(Count(kObjTextChat), 1);
    Step();
    EXPECT_EQ(Count(kObjTextChat), 0);
}

// The player's name plate (its lime name and, at full health, its lime
// bar) and the texts under it keep rows of their own, with a clear row
// between: the broadcast, the highest, starts below the bar, and the
// notice below the broadcast.
TEST_F(TextsOverTheWorldTest, TheNamePlateAndTheNoticesUnderItKeepRowsApart)
{
    m_screen.Watch();
    VirtualStepClock clock;
    ASSERT_TRUE(EnterAtFullHealth()) << Log();
    const ScriptVar me = Player();
    const int sx = int(M(me, v_draw_x) - ViewX()), sy = int(M(me, v_draw_y) - ViewY());
    // The screen rows (GUI units × kScale) between GUI rows top and bottom
    // that hold pixels of the colour within 40 units of the player.
    const auto rows = [&](const int (&rgb)[3], int top, int bottom) {
        std::set<int> out;
        for (int y = std::max(top, 0) * kScale; y < std::min(bottom, kHeight / kScale) * kScale; ++y)
            for (int x = std::max(sx - 40, 0) * kScale; x < std::min(sx + 40, kWidth / kScale) * kScale; ++x) {
                const uint8_t* p = &m_screen[(size_t(y) * kWidth + size_t(x)) * 4];
                if (std::abs(p[0] - rgb[0]) <= 24 && std::abs(p[1] - rgb[1]) <= 24 && std::abs(p[2] - rgb[2]) <= 24) {
                    out.insert(y);
                    break;
                }
            }
        return out;
    };
    constexpr int kLime[3] = {0, 255, 0}, kWhite[3] = {255, 255, 255};
    const std::set<int> plate = rows(kLime, sy - 40, sy - 10);
    ASSERT_FALSE(plate.empty());
    const std::set<int> redBefore = rows(kRed, sy - 40, sy + 60), whiteBefore = rows(kWhite, sy - 40, sy + 60);
    Dispatch(Peer_Deltas({R"({"event":"serverSave","entityId":1001,"text":"Saving"})",
                          R"({"event":"showBroadcast","text":"Welcome"})"}));
    Step();
    // The rows each text added.
    const auto added = [](const std::set<int>& after, const std::set<int>& before) {
        std::set<int> out;
        std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::inserter(out, out.end()));
        return out;
    };
    const std::set<int> broadcast = added(rows(kRed, sy - 40, sy + 60), redBefore);
    const std::set<int> notice = added(rows(kWhite, sy - 40, sy + 60), whiteBefore);
    ASSERT_FALSE(broadcast.empty());
    ASSERT_FALSE(notice.empty());
    EXPECT_GT(*broadcast.begin(), *plate.rbegin() + kScale) << "the broadcast touches the name plate";
    EXPECT_GT(*notice.begin(), *broadcast.rbegin() + kScale) << "the notice touches the broadcast";
}

// The notices are the player's: with the store's panel open over the
// character, a refusal (white) and a save broadcast (red) show over the
// panel, once each, at the places the world's pass gives them; the name
// plate over the character (lime) stays under the window. Closed, the
// notices are drawn in the world again.
TEST_F(TextsOverTheWorldTest, NoticesShowOverAnOpenWindowWhileNamePlatesStayUnderIt)
{
    m_screen.Watch();
    VirtualStepClock clock;
    ASSERT_TRUE(EnterAtFullHealth()) << Log();
    const ScriptVar me = Player();
    const double dx = M(me, v_draw_x), dy = M(me, v_draw_y);
    const double sx = dx - ViewX(), sy = dy - ViewY();
    constexpr int kLime[3] = {0, 255, 0}, kWhite[3] = {255, 255, 255};
    const auto plate = [&] { return Look(kLime, int(sx) - 40, int(sy) - 40, int(sx) + 40, int(sy) - 10).pixels; };
    const auto white = [&] { return Look(kWhite, int(sx) - 60, int(sy) + 18, int(sx) + 60, int(sy) + 32).pixels; };
    const auto red = [&] { return Look(kRed, int(sx) - 40, int(sy) - 8, int(sx) + 40, int(sy) + 12).pixels; };
    ASSERT_GT(plate(), 20) << "the name plate over the world";

    // The store's panel spans (91, 54) to (410, 378), over the character.
    CallBuiltin("variable_instance_set", {GUI(), ScriptVar("menu_state"), Compiled_GetGlobal(v_menu_ostrand_shop)});
    CallBuiltin("variable_instance_set",
                {GUI(), ScriptVar("menu_state_draw"), Compiled_GetGlobal(v_menu_ostrand_shop_draw)});
    Step();
    ASSERT_TRUE(CallBuiltin("instance_exists", {ScriptVar(kObjGUI)}).Bool());
    EXPECT_EQ(plate(), 0) << "the name plate shows through the window";
    const int whiteBefore = white(), redBefore = red();
    Dispatch(Peer_Deltas({R"({"event":"noItem","entityId":1001,"message":"You do not carry that item."})",
                          R"({"event":"serverSave","entityId":1001,"text":"Saving"})"}));
    Step();
    EXPECT_GT(white(), whiteBefore + 20) << "the refusal under the window";
    EXPECT_GT(red(), redBefore + 20) << "the broadcast under the window";
    EXPECT_EQ(plate(), 0);

    // Drawn once a frame: in the GUI pass at the screen's places while the
    // window is open, in the world's pass once it has closed.
    const auto drawn = [](const char* text) {
        std::vector<DrawnText> out;
        for (const DrawnText& t : RecordedTexts())
            if (t.text == text) out.push_back(t);
        return out;
    };
    {
        TextRecorder recorder;
        RecordedTexts().clear();
        Step();
        const std::vector<DrawnText> refusal = drawn("You do not carry that item."), save = drawn("Saving");
        ASSERT_EQ(refusal.size(), 1u);
        ASSERT_EQ(save.size(), 1u);
        EXPECT_EQ(refusal[0].x, sx);
        EXPECT_EQ(refusal[0].y, sy + 20);
        EXPECT_EQ(save[0].x, sx);
        EXPECT_EQ(save[0].y, sy - 6);
        CallBuiltin("variable_instance_set", {GUI(), ScriptVar("menu_state"), Compiled_GetGlobal(v_menu_closed)});
        CallBuiltin("variable_instance_set",
                    {GUI(), ScriptVar("menu_state_draw"), Compiled_GetGlobal(v_menu_closed_draw)});
        RecordedTexts().clear();
        Step();
        const std::vector<DrawnText> world = drawn("You do not carry that item.");
        ASSERT_EQ(world.size(), 1u);
        EXPECT_EQ(world[0].x, dx);
        EXPECT_EQ(world[0].y, dy + 20);
    }
    Step();
    EXPECT_GT(plate(), 20) << "the name plate once the window has closed";
    EXPECT_EQ(Log().find("ERROR"), std::string::npos) << Log();
}

// Logged in at the development server: a caption beside the character in
// the world the server filled shows its orange pixels.
class TextsDevServerTest : public TextsOverTheWorldTest {
protected:
    DevServer server;
};

TEST_F(TextsDevServerTest, ACaptionBesideTheCharacterShowsInTheServersWorld)
{
    ASSERT_GT(server.web, 0);
    ASSERT_TRUE(Start()) << Log();
    Step();
    const auto step = [this] { Step(); };
    ASSERT_TRUE(DevServer_EnterTheWorld(server, 5, [] { return FirstInstance(int32_t(kObjClient)); }, step))
        << Traces();
    ASSERT_TRUE(server.Until([&] { return Count(kObjGUI) == 1 && Exists(Player()); }, step)) << Traces();
    const ScriptVar me = Player();
    const double px = M(me, v_x), py = M(me, v_y);
    m_screen.Watch();
    Step();
    const int before = Around(kOrange, px + 8 - ViewX(), py - 12 - ViewY(), 40, kShaded).pixels;
    Caption(px + 8, py + 8, ScriptVar("Level 2"));
    Step();
    const Spot shown = Around(kOrange, px + 8 - ViewX(), py - 12 - ViewY(), 40, kShaded);
    EXPECT_GT(shown.pixels, before + 20);
    EXPECT_NEAR(shown.x, px + 8 - ViewX(), 3.0);
}

}  // namespace
