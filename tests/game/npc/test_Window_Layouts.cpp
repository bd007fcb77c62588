// Every window of the HUD and every kind of NPC window, opened on the
// development server's data and read back from a 1200 x 756 screen (the
// window the game opens, two screen pixels to a GUI unit): each drawing
// call of the window is one control (a sprite, a shape, or one text with
// all its coloured runs), and its ink is what it changed on the screen.
// Where one control's ink lands on another's, the later one lies wholly
// inside the earlier one's ink (a label in its button, an icon in its
// cell, anything in its panel) unless the game's own coordinates place
// them so (each window lists those pairs); no control is hidden (at least
// a quarter of its ink shows at the end); and every
// run of text reads against what lies under it (its own colour, or its
// black outline, at a contrast of 3 or more).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "GameData_Textures.h"
#include "Npc_Fixture.h"
#include "draw/GUI_Transform.h"
#include "graphics/Graphics_Batch.h"
#include "script/Builtin_Table.h"
#include "script/Compiled_Api.h"
#include "script/RefString.h"

namespace {
namespace layouts {

// --- The controls of one drawing, recorded from the drawing builtins.

struct Control {
    std::string name;  // "sprite 428 @170,96", or the text
    bool text = false;
    std::vector<double> colours;  // a text's runs' colours
    std::vector<uint64_t> ink;    // one bit a screen pixel
    int pixels = 0, left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // right and bottom inclusive
    std::vector<uint8_t> under;   // the screen before it, inside its box (text only)
    std::map<int, int> over;      // pixels of its ink that covered each earlier control's showing ink
};

struct Capture {
    bool active = false;
    bool inText = false;
    double colour = 16777215;
    std::vector<Control> controls;
    std::vector<uint8_t> before;  // the screen before the control being drawn
    std::vector<int> top;         // the control each pixel shows, -1 for none
};
Capture& Cap()
{
    static Capture capture;
    return capture;
}
std::map<std::string, BuiltinFunction>& Originals()
{
    static std::map<std::string, BuiltinFunction> originals;
    return originals;
}

constexpr int kWords = (kWidth * kHeight + 63) / 64;
constexpr int kInkThreshold = 24;  // summed channel difference that counts as ink

std::vector<uint8_t> ReadScreen()
{
    Graphics_Flush();
    return Graphics_GetTextureData(Graphics_GetScreenTarget(), 0, 0, kWidth, kHeight);
}

// Closes the control drawn last: its ink is what it changed.
void Settle()
{
    Capture& c = Cap();
    if (c.controls.empty() || !c.controls.back().ink.empty()) return;
    Control& k = c.controls.back();
    const std::vector<uint8_t> now = ReadScreen();
    k.ink.assign(kWords, 0);
    for (int p = 0; p < kWidth * kHeight; ++p) {
        // Rows the control left alone are skipped whole.
        if (p % kWidth == 0 && std::memcmp(&now[size_t(p) * 4], &c.before[size_t(p) * 4], size_t(kWidth) * 4) == 0) {
            p += kWidth - 1;
            continue;
        }
        const uint8_t* a = &now[size_t(p) * 4];
        const uint8_t* b = &c.before[size_t(p) * 4];
        if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) < kInkThreshold) continue;
        k.ink[size_t(p) / 64] |= uint64_t(1) << (p % 64);
        if (c.top[size_t(p)] >= 0) ++k.over[c.top[size_t(p)]];
        c.top[size_t(p)] = int(c.controls.size()) - 1;
        const int x = p % kWidth, y = p / kWidth;
        ++k.pixels;
        k.left = std::min(k.left, x), k.right = std::max(k.right, x);
        k.top = std::min(k.top, y), k.bottom = std::max(k.bottom, y);
    }
    if (k.text && k.pixels)
        for (int y = k.top; y <= k.bottom; ++y)
            k.under.insert(k.under.end(), c.before.begin() + (size_t(y) * kWidth + size_t(k.left)) * 4,
                           c.before.begin() + (size_t(y) * kWidth + size_t(k.right) + 1) * 4);
    c.before = now;
}

std::string Describe(const std::string& name, int argc, RValue* args)
{
    if (name.rfind("draw_text", 0) == 0) {
        const char* text = argc > 2 ? RValue_StringText(&args[2]) : nullptr;
        return text ? text : "";
    }
    char where[96];
    if (name.rfind("draw_sprite", 0) == 0 && argc >= 4)
        std::snprintf(where, sizeof where, "sprite %g @%g,%g", args[0].AsReal(), args[2].AsReal(), args[3].AsReal());
    else
        std::snprintf(where, sizeof where, "%s", name.c_str());
    return where;
}

// Stands in for the drawing builtins while a capture is active: a new
// text starts at draw_set_font (the text library sets its font first), its
// runs follow; every other drawing call is a control of its own.
void Drawing(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)
{
    const std::string name = Builtin_CurrentName();
    const BuiltinFunction original = Originals()[name];
    Capture& c = Cap();
    if (!c.active) return original(result, self, other, argc, args);
    if (name == "draw_set_colour" || name == "draw_set_color") {
        if (argc > 0) c.colour = args[0].AsReal();
        return original(result, self, other, argc, args);
    }
    if (name == "draw_set_font") {
        c.inText = false;
        return original(result, self, other, argc, args);
    }
    const bool text = name.rfind("draw_text", 0) == 0;
    if (!text || !c.inText) {
        Settle();
        c.controls.push_back({});
        c.controls.back().text = text;
    }
    Control& k = c.controls.back();
    k.name += Describe(name, argc, args);
    if (text) k.colours.push_back(c.colour);
    c.inText = text;
    original(result, self, other, argc, args);
}

// The text library's one-call text, while a capture is active: the whole
// text, its runs in the run's colour or the text's (value 5), four values
// a run after the eight of the head.
CompiledTextRun g_textRun = nullptr;
void TextRun(int argc, RValue* const* block)
{
    Capture& c = Cap();
    if (c.active) {
        Settle();
        c.controls.push_back({});
        Control& k = c.controls.back();
        k.text = true;
        for (int i = 8; i + 3 < argc; i += 4) {
            const char* run = RValue_StringText(block[i + 1]);
            k.name += run ? run : "";
            k.colours.push_back(block[i]->Kind() == VALUE_UNDEFINED ? block[5]->AsReal() : block[i]->AsReal());
        }
        c.inText = false;
    }
    g_textRun(argc, block);
}

constexpr const char* kDrawingBuiltins[] = {
    "draw_sprite", "draw_sprite_ext", "draw_sprite_stretched", "draw_sprite_stretched_ext", "draw_sprite_part",
    "draw_sprite_part_ext", "draw_sprite_general", "draw_sprite_tiled", "draw_self", "draw_text", "draw_text_ext",
    "draw_text_transformed", "draw_text_ext_transformed", "draw_text_colour", "draw_text_color", "draw_rectangle",
    "draw_rectangle_colour", "draw_rectangle_color", "draw_roundrect", "draw_line", "draw_line_colour",
    "draw_line_color", "draw_line_width", "draw_circle", "draw_circle_colour", "draw_circle_color", "draw_healthbar",
    "draw_surface", "draw_surface_ext", "draw_surface_part", "draw_surface_stretched", "draw_triangle",
    "draw_point", "vertex_submit", "draw_set_font", "draw_set_colour", "draw_set_color"};

class DrawingCapture {
public:
    DrawingCapture()
    {
        for (const char* name : kDrawingBuiltins) {
            int id = -1, argc = 0;
            const char* found = nullptr;
            BuiltinFunction original = nullptr;
            if (!Builtin_Find(name, &id)) continue;
            Function_Get(id, &found, &original, &argc);
            Originals()[name] = original;
            Function_Replace(name, Drawing);
        }
        g_textRun = Compiled_SetTextRun(TextRun);
    }
    ~DrawingCapture()
    {
        for (const auto& [name, original] : Originals()) Function_Replace(name.c_str(), original);
        Originals().clear();
        Compiled_SetTextRun(g_textRun);
    }
    DrawingCapture(const DrawingCapture&) = delete;
    DrawingCapture& operator=(const DrawingCapture&) = delete;
};

// --- Reading the controls.

double Luminance(double r, double g, double b)
{
    auto lin = [](double c) {
        c /= 255;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}
double Contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

bool Inside(const Control& k, const Control& j)
{
    return k.left >= j.left && k.right <= j.right && k.top >= j.top && k.bottom <= j.bottom;
}
std::string Box(const Control& k)
{
    char text[64];
    std::snprintf(text, sizeof text, " [%g,%g - %g,%g]", k.left / 2.0, k.top / 2.0, (k.right + 1) / 2.0,
                  (k.bottom + 1) / 2.0);
    return text;
}
// The colour that covers most of the box under a text.
double Background(const Control& k)
{
    std::map<uint32_t, int> counts;
    for (size_t i = 0; i + 3 < k.under.size(); i += 4)
        ++counts[uint32_t(k.under[i]) | uint32_t(k.under[i + 1]) << 8 | uint32_t(k.under[i + 2]) << 16];
    uint32_t best = 0;
    int most = -1;
    for (const auto& [colour, n] : counts)
        if (n > most) best = colour, most = n;
    return Luminance(best & 0xFF, (best >> 8) & 0xFF, (best >> 16) & 0xFF);
}

// One window of the table: how it is opened, and the pairs of controls
// (by a part of their names) whose overlap the game's coordinates or
// drawing order make.
struct Placed {
    const char* first;
    const char* second;
};
struct Window {
    const char* name;
    std::function<bool()> open;
    std::vector<Placed> placed;
};

// A part "*" matches any control.
bool Matches(const Control& c, const char* part)
{
    return std::string(part) == "*" || c.name.find(part) != std::string::npos;
}
bool IsPlaced(const Window& w, const Control& a, const Control& b)
{
    for (const Placed& p : w.placed)
        if ((Matches(a, p.first) && Matches(b, p.second)) || (Matches(a, p.second) && Matches(b, p.first))) return true;
    return false;
}

// --- The windows.

struct Pair {
    Pair(const char* in, const char* draw) : input(in), drawing(draw) {}
    CompiledVariable input, drawing;
};
Pair kInventory{"menu_inventory", "menu_inventory_draw"};
Pair kStatus{"menu_status", "menu_status_draw"};
Pair kRanking{"menu_ranking", "menu_ranking_draw"};
Pair kCustomize{"menu_customize", "menu_customize_draw"};
Pair kAnalyzer{"menu_analyzer", "menu_analyzer_draw"};
Pair kOptions{"menu_options", "menu_options_draw"};
Pair kStore{"menu_ostrand_shop", "menu_ostrand_shop_draw"};
Pair kDisconnect{"menu_disconnect", "menu_disconnect_draw"};
Pair kGuild{"menu_ostrand_guild", "menu_ostrand_guild_draw"};
Pair kMyOffers{"menu_offerts", "menu_offerts_draw"};
Pair kTheirOffers{"other_player_offert", "other_player_offert_draw"};
Pair kOtherPlayer{"menu_otherPlayer", "menu_otherPlayer_draw"};
Pair kPartyReply{"menu_party_reply", "menu_party_reply_draw"};
Pair kClosed{"menu_closed", "menu_closed_draw"};

constexpr double kBob = 5102;
constexpr double kHelmet = 30;  // rarity 2, forged from two recipes

class WindowLayoutTest : public NpcWorldTest {
protected:
    void TearDown() override
    {
        const ScriptVar socket = Compiled_GetGlobal(dev_server_names::v_clientSocket);
        if (World_IsNumber(socket) && socket.Real() >= 0) CallBuiltin("network_destroy", {socket});
        NpcWorldTest::TearDown();
    }
    static void Open(const Pair& pair)
    {
        Set(GUI(), "menu_state", Compiled_GetGlobal(pair.input));
        Set(GUI(), "menu_state_draw", Compiled_GetGlobal(pair.drawing));
    }
    static bool IsOpen(const Pair& pair) { return Get(GUI(), "menu_state_draw") == Compiled_GetGlobal(pair.drawing); }
    // The window the pair draws is drawn below from the state set here.
    static bool Shown(const Pair& pair)
    {
        Open(pair);
        return IsOpen(pair);
    }
    static bool ShownBeside(const char* npc)
    {
        if (NpcNamed(npc).Kind() == VALUE_UNDEFINED) return false;
        Beside(npc);
        return NpcWorldTest::IsOpen();
    }

    // Omar's window on one of its pages, with the stack chosen (or none).
    static bool OmarPage(const char* page, const ScriptVar& selected)
    {
        if (!ShownBeside("Omar")) return false;
        Set(GUI(), "optionDailySelected", ScriptVar(page));
        Set(GUI(), "forgeItemSelected", selected.Kind() == VALUE_UNDEFINED ? ScriptVar("") : selected);
        return true;
    }
    // The player's first stack of an item.
    static ScriptVar Stack(double id)
    {
        const ScriptVar inv = Get(Player(), "inv");
        for (int32_t k = 0; k < inv.Length(); ++k)
            if (Member(inv[k], "id").Real() == id) return inv[k];
        return ScriptVar();
    }

    // The HUD's drawing (the window closed) or the open window's alone, on
    // a clear screen, with the GUI layer set up as the frame sets it.
    std::vector<Control> Draw(bool hud)
    {
        DrawingCapture capture;
        Capture& c = Cap();
        c = Capture{};
        EXPECT_TRUE(Graphics_StartFrame());
        TextureLoadManager_Get()->Update();
        GR_Draw_Clear(0xFFFF00FFu);
        GUI_SetDrawing(true);
        GUI_SetupView();
        c.before = ReadScreen();
        c.top.assign(size_t(kWidth) * kHeight, -1);
        c.active = true;
        VXObjectBase* gui = FirstInstance(int32_t(kObjGUI));
        if (hud)
            Compiled_CallScript(dvl_Object_objGUI_Draw_64, gui, gui);
        else
            // As the HUD calls it: method(self, menu_state_draw)().
            Compiled_CallMethod(CallBuiltin("method", {GUI(), Compiled_GetMember(gui, v_menu_state_draw)}), gui, gui);
        Settle();
        c.active = false;
        GUI_SetDrawing(false);
        m_screen.Keep();
        Graphics_EndDeviceFrame();
        m_top = std::move(c.top);
        std::vector<Control> controls = std::move(c.controls);
        c = Capture{};
        return controls;
    }

    // What is wrong with the window's controls, one line each.
    std::vector<std::string> Faults(const Window& w, const std::vector<Control>& controls)
    {
        std::vector<std::string> faults;
        for (size_t k = 0; k < controls.size(); ++k) {
            const Control& ck = controls[k];
            if (!ck.pixels) continue;
            bool placed = false;
            for (const auto& [j, n] : ck.over) {
                const Control& cj = controls[size_t(j)];
                if (n < 3 || Inside(ck, cj)) continue;
                if (IsPlaced(w, cj, ck)) {
                    placed = true;
                    continue;
                }
                faults.push_back("\"" + ck.name + "\"" + Box(ck) + " lies over \"" + cj.name + "\"" + Box(cj));
            }
            for (size_t j = k + 1; j < controls.size(); ++j) placed = placed || IsPlaced(w, ck, controls[j]);
            // Hidden: less than a quarter of its ink left on the screen.
            int shown = 0;
            for (int y = ck.top; y <= ck.bottom; ++y)
                for (int x = ck.left; x <= ck.right; ++x) shown += m_top[size_t(y) * kWidth + size_t(x)] == int(k);
            if (!placed && shown * 4 < ck.pixels)
                faults.push_back("\"" + ck.name + "\"" + Box(ck) + " is hidden (" + std::to_string(shown) + " of " +
                                 std::to_string(ck.pixels) + " pixels show)");
            if (ck.text) {
                const double under = Background(ck);
                for (double colour : ck.colours) {
                    const uint32_t bgr = uint32_t(colour);
                    const double l = Luminance(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
                    if (std::max(Contrast(l, under), Contrast(l, 0)) >= 3) continue;
                    char text[64];
                    std::snprintf(text, sizeof text, " (colour %06X, contrast %.2f)", bgr,
                                  std::max(Contrast(l, under), Contrast(l, 0)));
                    faults.push_back("\"" + ck.name + "\"" + Box(ck) + " does not read on what lies under it" + text);
                }
            }
        }
        return faults;
    }
    // RUNNER_LAYOUT_PICTURES=<folder> keeps each window's drawing as a PNG.
    void Keep(const char* name) const
    {
        const char* folder = std::getenv("RUNNER_LAYOUT_PICTURES");
        if (!folder) return;
        const std::vector<uint8_t> png = GameData_WritePNG(m_screen.data(), kWidth, kHeight);
        std::ofstream(std::string(folder) + "/" + name + ".png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }

    std::vector<int> m_top;  // the control each pixel of the last drawing shows
    DevServer server{{"--walk-every", "1000", "--respawn-every", "1000", "--chat-every", "1000"}};
};

TEST_F(WindowLayoutTest, EveryWindowKeepsItsControlsApartVisibleAndReadable)
{
    ASSERT_GT(server.web, 0);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(EnterTheWorld(server)) << Traces();
    ASSERT_TRUE(Wait([&] {
        return Exists(Player()) && Exists(Find(kBob)) && NpcNamed("Trader").Kind() != VALUE_UNDEFINED &&
               CallBuiltin("is_array", {Get(Player(), "inv")}).Bool() &&
               CallBuiltin("variable_global_exists", {ScriptVar("guild")}).Bool() &&
               CallBuiltin("is_array", {CallBuiltin("variable_global_get", {ScriptVar("guild")})}).Bool();
    })) << Traces();

    // An NPC's window; those with a panel of their own draw it (893, at
    // (95, 2)) over the window's frame and its title.
    auto npc = [&](const char* label, const char* name) {
        return Window{label, [name] { return ShownBeside(name); },
                      {{"sprite 893 @", "sprite 80 @"}, {"sprite 893 @", name}}};
    };
    std::vector<Placed> omar = npc("", "Omar").placed;
    omar.insert(omar.end(), {{"sprite 428 @", "sprite "}, {"sprite 310 @", "sprite 428 @"},
                             {"Item selected", "sprite "}, {"Rarity level", "sprite 428 @"}});
    const std::vector<Window> windows = {
        // The change-name button at (281, 1) lies on the Ranking button.
        {"hud", [&] { return Shown(kClosed); }, {{"sprite 592 @", "Ranking"}, {"sprite 592 @", "sprite 718 @266"}}},
        {"inventory",
         [&] {
             Open(kInventory);
             Set(GUI(), "slot_selected", ScriptVar(0.0));  // the first stack's details and buttons
             return IsOpen(kInventory);
         },
         {}},
        {"status", [&] { return Shown(kStatus); }, {}},
        {"ranking", [&] { return Shown(kRanking); }, {}},
        {"customize",
         [&] {
             Set(GUI(), "image_index", ScriptVar(0.0));
             return Shown(kCustomize);
         },
         // The preview's layers make one figure at one point.
         {{"@390,126", "@390,126"}}},
        {"hunting", [&] { return Shown(kAnalyzer); }, {}},
        {"account", [&] { return Shown(kOptions); }, {}},
        {"store", [&] { return Shown(kStore); }, {}},
        {"disconnect", [&] { return Shown(kDisconnect); }, {}},
        // The war invitations' heading and icons lie on the member table's
        // lower rows.
        {"guild", [&] { return Shown(kGuild); }, {{"Guild's War Invitations", "*"}, {"sprite 543 @", "*"}}},
        {"my offers", [&] { return Shown(kMyOffers); }, {}},
        {"other player",
         [&] {
             Set(GUI(), "viewTarget", Find(kBob));
             return Shown(kOtherPlayer);
         },
         {}},
        {"their offers",
         [&] {
             Set(GUI(), "viewTarget", Find(kBob));
             Set(GUI(), "viewOfferts", ScriptVar(true));
             return Shown(kTheirOffers);
         },
         {}},
        {"party reply",
         [&] {
             Set(Player(), "inviteId", ScriptVar(kBob));
             return Shown(kPartyReply);
         },
         {}},
        npc("trader", "Trader"),
        npc("depot", "Depot"),
        npc("banker", "Enoi"),
        npc("adam", "Adam"),
        npc("omar", "Omar"),
        // Omar's pages of the inventory by rarity, the second with the
        // helmet's two recipes' materials: the 31-unit cell frame, ring
        // and icon that the other windows lay 31 or 32 apart stand here 24
        // apart (25 down), each frame over the last 7 units of the cell
        // before it, and the selection's lines at y 110 and 126 meet the
        // grid's second row and the materials' row.
        {"omar forge", [&] { return OmarPage("Forge", ScriptVar()); }, omar},
        {"omar improve", [&] { return OmarPage("Improve", Stack(kHelmet)); }, omar},
        npc("arny", "Arny"),
        npc("king", "Forgotten King"),
        npc("oraculum", "Oraculum"),
        npc("protector", "Protector Melchor"),
        npc("exchanger", "Exchanger"),
        npc("caronte", "Caronte"),
        npc("death servant", "Death Servant"),
        npc("sailor", "Frello"),
        npc("vili", "Vili"),
        npc("herold", "Herold"),
        npc("odin", "Odin"),
        // The soul's label starts two units left of its button, by its
        // coordinates.
        {"pure soul", [] { return ShownBeside("A Pure Soul"); },
         {{"sprite 893 @", "sprite 80 @"}, {"sprite 893 @", "A Pure Soul"}, {"Take my soul", "sprite 255 @"}}},
        npc("lonely soul", "A Lonely Soul"),
        npc("archangel", "Death Archangel"),
        npc("nhir", "Nhir The Priest"),
        npc("dallas", "Dallas"),
        npc("kazzal", "Kazzal"),
        npc("azzael", "Azzael"),
        npc("book", "Book1"),
    };
    for (const Window& w : windows) {
        SCOPED_TRACE(w.name);
        Open(kClosed);
        ASSERT_TRUE(w.open()) << Traces();
        const bool hud = std::string(w.name) == "hud";
        const std::vector<Control> controls = Draw(hud);
        Keep(w.name);
        EXPECT_GE(controls.size(), hud ? 20u : 3u);
        for (const std::string& fault : Faults(w, controls)) ADD_FAILURE() << fault;
    }
}

}  // namespace layouts
}  // namespace
