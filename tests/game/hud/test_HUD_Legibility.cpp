// Every text of the HUD readable where the layout places it, read back from
// the screen: each top-bar label inside its button, the chat lines and the
// task lines on rows of their own, and item icons with their rarity marks
// inside the inventory's cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "World_Screen_Fixture.h"
#include "foundation/Foundation_Scripts.h"

namespace {

CompiledVariable v_chatMessages{"chatMessages"};
CompiledVariable v_pad{"pad"};
CompiledVariable v_txt{"txt"};
CompiledVariable v_x{"x"};
CompiledVariable v_y{"y"};
CompiledVariable v_tasksLists{"tasksLists"};

// The top bar's entries of `pad`, left to right.
constexpr int kBarEntries[] = {17, 15, 14, 13, 11, 9, 10, 16};
constexpr int kButtonW = 44, kButtonH = 16;

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // screen pixels, right and bottom inclusive
    bool Empty() const { return right < 0; }
};

class HudLegibilityTest : public WorldScreenTest {
protected:

    static VXObjectBase* Hud() { return FirstInstance(int32_t(kObjGUI)); }
    static void Set(const ScriptVar& ins, const char* name, const ScriptVar& v)
    {
        CallBuiltin("variable_instance_set", {ins, ScriptVar(name), v});
    }
    // The screen pixels of the GUI rectangle that differ from `before`.
    Box Changed(const std::vector<uint8_t>& before, int left, int top, int right, int bottom) const
    {
        Box b;
        for (int y = top * kScale; y < bottom * kScale; ++y)
            for (int x = left * kScale; x < right * kScale; ++x) {
                const size_t at = (size_t(y) * kWidth + size_t(x)) * 4;
                if (std::abs(m_screen[at] - before[at]) + std::abs(m_screen[at + 1] - before[at + 1]) +
                        std::abs(m_screen[at + 2] - before[at + 2]) <
                    24)
                    continue;
                b.left = std::min(b.left, x), b.top = std::min(b.top, y);
                b.right = std::max(b.right, x), b.bottom = std::max(b.bottom, y);
            }
        return b;
    }
    // Runs of ink rows apart by more than a glyph's own gaps (an i's dot):
    // three empty screen rows or more between two lines.
    static int Bands(const std::set<int>& rows)
    {
        int bands = rows.empty() ? 0 : 1;
        for (auto it = std::next(rows.begin()); it != rows.end(); ++it) bands += *it > *std::prev(it) + 3;
        return bands;
    }
    // Screen rows of the GUI rectangle holding a pixel the test accepts.
    template <class F>
    std::set<int> Rows(int left, int top, int right, int bottom, F ink) const
    {
        std::set<int> rows;
        for (int y = top * kScale; y < bottom * kScale; ++y)
            for (int x = left * kScale; x < right * kScale; ++x) {
                const uint8_t* p = &m_screen[(size_t(y) * kWidth + size_t(x)) * 4];
                if (ink(p[0], p[1], p[2])) {
                    rows.insert(y);
                    break;
                }
            }
        return rows;
    }
};

// Each label alone on the bar: what it changes on the screen lies inside its
// own 44 x 16 button, and something does.
TEST_F(HudLegibilityTest, EveryTopBarLabelStaysInsideItsButton)
{
    m_screen.Watch();
    ASSERT_TRUE(Enter()) << Log();
    Set(Player(), "canChangeName", ScriptVar(false));
    const ScriptVar pad = Compiled_GetMember(Hud(), v_pad);
    std::vector<ScriptVar> labels;
    for (int e : kBarEntries) {
        labels.push_back(Compiled_GetMember(pad[e], v_txt));
        CallBuiltin("variable_struct_set", {pad[e], ScriptVar("txt"), ScriptVar("")});
    }
    Step();
    const std::vector<uint8_t> bare = m_screen;
    for (size_t k = 0; k < std::size(kBarEntries); ++k) {
        const ScriptVar button = pad[kBarEntries[k]];
        CallBuiltin("variable_struct_set", {button, ScriptVar("txt"), labels[k]});
        Step();
        const int bx = Compiled_GetMember(button, v_x).Int(), by = Compiled_GetMember(button, v_y).Int();
        const Box ink = Changed(bare, 150, 0, 600, 24);
        SCOPED_TRACE(labels[k].Text());
        ASSERT_FALSE(ink.Empty());
        EXPECT_GE(ink.left, bx * kScale);
        EXPECT_LT(ink.right, (bx + kButtonW) * kScale);
        EXPECT_GE(ink.top, by * kScale);
        EXPECT_LT(ink.bottom, (by + kButtonH) * kScale);
        CallBuiltin("variable_struct_set", {button, ScriptVar("txt"), ScriptVar("")});
    }
}

// Six chat lines, staff (red) and player (yellow) by turns: no screen row
// holds ink of two neighbouring lines. The task and bonus lines: two bands
// of ink with an empty row between them.
TEST_F(HudLegibilityTest, ChatLinesAndTaskLinesKeepRowsOfTheirOwn)
{
    m_screen.Watch();
    ASSERT_TRUE(Enter()) << Log();
    const ScriptVar cedric = Find(kOther);
    Set(cedric, "name", ScriptVar("Harlun"));
    Set(cedric, "level", ScriptVar(100.0));
    const ScriptVar history = Compiled_GetMember(Hud(), v_chatMessages);
    for (int k = 0; k < 6; ++k) {
        ScriptVar r = Compiled_NewStruct();
        CallBuiltin("variable_struct_set", {r, ScriptVar("owner"), k % 2 ? Player() : cedric});
        CallBuiltin("variable_struct_set", {r, ScriptVar("level"), ScriptVar(k % 2 ? 1.0 : 100.0)});
        CallBuiltin("variable_struct_set", {r, ScriptVar("msgs"), ScriptVar("Hgjpqy WMW lines")});
        CallBuiltin("array_push", {history, r});
    }
    Step();
    const auto red = [](int r, int g, int b) { return r > 180 && g < 70 && b < 70; };
    const auto yellow = [](int r, int g, int b) { return r > 180 && g > 180 && b < 90; };
    const std::set<int> redRows = Rows(197, 312, 300, 362, red), yellowRows = Rows(197, 312, 300, 362, yellow);
    ASSERT_FALSE(redRows.empty());
    ASSERT_FALSE(yellowRows.empty());
    std::vector<int> both;
    std::set_intersection(redRows.begin(), redRows.end(), yellowRows.begin(), yellowRows.end(),
                          std::back_inserter(both));
    EXPECT_TRUE(both.empty()) << both.size() << " rows hold two chat lines, the first at " << both.front();

    const double msNow = Compiled_CallScript(dvl_Script_get_ms_now, nullptr, nullptr).Real();
    Set(Player(), "currentTask", ScriptVar(3.0));
    Set(Player(), "taskKills", ScriptVar(25.0));
    Set(Player(), "experienceBonus", ScriptVar(msNow + 3600000));
    Compiled_SetGlobal(v_tasksLists,
                       CallBuiltin("json_parse", {ScriptVar(R"([{"idTask":3,"monster":{"name":["Rat"]}}])")}));
    Step();
    const auto white = [](int r, int g, int b) { return r > 220 && g > 220 && b > 220; };
    const std::set<int> rows = Rows(98, 190, 240, 216, white);
    ASSERT_FALSE(rows.empty());
    const int bands = Bands(rows);
    EXPECT_EQ(bands, 2) << "the two task lines share rows";
}

// Two notices under the character go downward on rows of their own.
TEST_F(HudLegibilityTest, StackedNoticesKeepRowsOfTheirOwn)
{
    m_screen.Watch();
    ASSERT_TRUE(Enter()) << Log();
    const std::string up = R"({"event":"levelUp","entityId":1001,"hp":90,"maxHp":100,"mp":40,"maxMp":50,)"
                           R"("moveSpeed":3,"currentAttributePoints":0,"level":)";
    Dispatch(R"({"Type":"Deltas","deltas":[)" + up + "2," + R"("experience":500},)" + up + R"(3,"experience":900}]})");
    Step();
    // The character stands in the middle of the view (300, 189); the
    // notices go down from 20 units under it, 10 units a row.
    const auto white = [](int r, int g, int b) { return r > 220 && g > 220 && b > 220; };
    const std::set<int> rows = Rows(200, 190, 400, 300, white);
    ASSERT_FALSE(rows.empty());
    const int bands = Bands(rows);
    std::string runs;
    for (int r : rows) runs += std::to_string(r) + " ";
    EXPECT_EQ(bands, 2) << "the two notices share rows: " << runs;
}

// Items in the inventory's cells and the hotkey bar: the icon's ink (its
// gold frame) lies inside its cell, as does the rarity mark.
TEST_F(HudLegibilityTest, ItemIconsAndRarityMarksStayInsideTheirCells)
{
    m_screen.Watch();
    ASSERT_TRUE(Enter()) << Log();
    Set(Player(), "inv",
        CallBuiltin("json_parse", {ScriptVar(R"([{"id":33,"amt":1,"rarity":4},{"id":37,"amt":2,"rarity":1}])")}));
    std::string items = "[";
    for (int k = 0; k < 255; ++k)
        items += (k ? "," : "") + std::string(R"({"id":)") + std::to_string(k) + R"(,"name":"Item","sprite":)" +
                 std::to_string(k == 33 ? 33 : k == 37 ? 37 : 33) + R"(,"tags":[{"id":"value"}]})";
    CallBuiltin("variable_global_set", {ScriptVar("items"), CallBuiltin("json_parse", {ScriptVar((items + "]").c_str())})});
    // The top bar's Inventory button opens the window.
    const ScriptVar button = Compiled_GetMember(Hud(), v_pad)[9];
    Press(Compiled_GetMember(button, v_x).Int() + 22, Compiled_GetMember(button, v_y).Int() + 8);
    Step();
    // The icons' gold frame (200, 160, 40) and the marks' colours, in the
    // window's area: every such pixel inside one of the first two cells
    // (x 266 and 297, y 76, 31 units apart, 32 wide).
    const auto gold = [](int r, int g, int b) { return std::abs(r - 200) < 30 && std::abs(g - 160) < 30 && b < 90; };
    int inside = 0, outside = 0;
    for (int y = 60 * kScale; y < 120 * kScale; ++y)
        for (int x = 240 * kScale; x < 340 * kScale; ++x) {
            const uint8_t* p = &m_screen[(size_t(y) * kWidth + size_t(x)) * 4];
            if (!gold(p[0], p[1], p[2])) continue;
            const bool cell = y >= 76 * kScale && y < 108 * kScale &&
                              ((x >= 266 * kScale && x < 298 * kScale) || (x >= 297 * kScale && x < 329 * kScale));
            (cell ? inside : outside)++;
        }
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, 0);
}

}  // namespace
