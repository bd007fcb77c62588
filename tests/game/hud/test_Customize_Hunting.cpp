// The customize and hunting statistics windows on the game's own data file
// in world 3: what each draws (sprites through a recorder, texts through a
// stand-in for `lettering`), their presses, and the roads through the
// peer: a colour and an outfit chosen in the customize window, and a
// premium hunting session that picks up gold.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Call_Recorder.h"
#include "Dev_Server.h"
#include "Text_Recorder.h"
#include "World_Screen_Fixture.h"
#include "lettering/__LetteringSystem/Lettering.h"
#include "foundation/Foundation_Scripts.h"
#include "game/peer/Peer_Messages.h"
#include "hud/objGUI/objGUI.h"

RValue& dvl_Script_menu_customize_draw(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc,
                                       RValue** args);
RValue& dvl_Script_menu_analyzer_draw(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc,
                                      RValue** args);

namespace {

CompiledVariable v_items{"items"};
CompiledVariable v_optionSelected{"optionSelected"};
CompiledVariable v_menu_customize{"menu_customize"};
CompiledVariable v_menu_customize_draw{"menu_customize_draw"};
CompiledVariable v_menu_analyzer{"menu_analyzer"};
CompiledVariable v_menu_analyzer_draw{"menu_analyzer_draw"};
CompiledVariable v_experienceGained{"experienceGained"};
CompiledVariable v_experienceMinute{"experienceMinute"};
CompiledVariable v_resultExperience{"resultExperience"};
CompiledVariable v_timeStart{"timeStart"};
CompiledVariable v_timeActual{"timeActual"};
CompiledVariable v_applySprites{"applySprites"};

using Script = RValue& (*)(VXObjectBase*, VXObjectBase*, RValue&, int, RValue**);

// One drawing of a window: its sprites as "sprite@x,y" (",scale" when not
// 1) and its texts as "text@x,y".
struct Drawing {
    std::vector<std::string> sprites;
    std::vector<DrawnText> texts;
    bool Has(const std::string& text) const
    {
        for (const DrawnText& d : texts)
            if (d.text == text) return true;
        return false;
    }
    const DrawnText* Find(const std::string& text) const
    {
        for (const DrawnText& d : texts)
            if (d.text == text) return &d;
        return nullptr;
    }
    std::string Sprites() const
    {
        std::string out;
        for (const std::string& s : sprites) out += (out.empty() ? "" : " ") + s;
        return out;
    }
};

std::string Str(const ScriptVar& v) { return CallBuiltin("string", {v}).Text(); }
ScriptVar Json(const std::string& text) { return CallBuiltin("json_parse", {ScriptVar(text.c_str())}); }

// Seven outfits, the third not available; the knight has no face, the
// hunter's name is markup (no outfit's art).
const char* kOutfits = R"([{"name":"player","available":true},{"name":"knight","available":true},)"
                       R"({"name":"mage","available":false},{"name":"[c_red]hunter","available":true},)"
                       R"({"name":"noble","available":true},{"name":"warrior","available":true},)"
                       R"({"name":"druid","available":true}])";

class CustomizeHuntingTest : public WorldScreenTest {
protected:
    static void Set(const ScriptVar& ins, const char* name, const ScriptVar& v)
    {
        CallBuiltin("variable_instance_set", {ins, ScriptVar(name), v});
    }
    static VXObjectBase* Gui() { return FirstInstance(int32_t(kObjGUI)); }
    // A press of device 0 at a GUI point that the next IO update sees.
    void Down(int x, int y)
    {
        IO_OnMouseMove(x * kScale, y * kScale);
        IO_OnMouseButtonDown(1, x * kScale, y * kScale);
        Step();
    }
    void Up(int x, int y)
    {
        IO_OnMouseButtonUp(1, x * kScale, y * kScale);
        Step();
    }
    void Click(int x, int y)
    {
        Down(x, y);
        Up(x, y);
    }
    // The window's drawing script called once, with a press at (px, py)
    // in that step when px >= 0.
    Drawing Draw(Script script, int px = -1, int py = -1)
    {
        if (px >= 0) {
            IO_OnMouseMove(px * kScale, py * kScale);
            IO_OnMouseButtonDown(1, px * kScale, py * kScale);
        }
        IO_Update();
        Drawing out;
        {
            CallRecorder sprites({"draw_sprite", "draw_sprite_ext"});
            TextRecorder texts;
            RValue result = RValue_Undefined();
            script(Gui(), Gui(), result, 0, nullptr);
            RValue_Release(&result);
            for (const RecordedCall& c : Calls()) {
                std::string s = c.args.at(0) + "@" + c.args.at(2) + "," + c.args.at(3);
                if (c.name == "draw_sprite_ext" && c.args.at(4) != "1") s += "," + c.args[4];
                out.sprites.push_back(s);
            }
            out.texts = RecordedTexts();
        }
        if (px >= 0) {
            IO_OnMouseButtonUp(1, px * kScale, py * kScale);
            IO_Update();
        }
        return out;
    }
    static bool Is(const char* variable, const CompiledVariable& pair)
    {
        return Get(GUI(), variable) == Compiled_GetGlobal(pair);
    }
    void Install(const CompiledVariable& input, const CompiledVariable& drawing)
    {
        Compiled_CallScript(dvl_Script_menu_swap, Gui(), Gui(), Compiled_GetGlobal(v_menu_closed),
                            Compiled_GetGlobal(v_menu_closed_draw), Compiled_GetGlobal(input),
                            Compiled_GetGlobal(drawing));
    }
};

// The customize window's first drawing: panel, title, close button, the
// four parts, the available outfits in a grid that also advances for the
// unavailable one, eighteen swatches at 1.25 in three rows of six, and
// the preview's layers; outfits without some layers; server names drawn
// literally.
TEST_F(CustomizeHuntingTest, CustomizeDrawsPartsOutfitsSwatchesAndThePreview)
{
    ASSERT_TRUE(Enter()) << Log();
    const ScriptVar p = Player();
    Set(p, "outfits", Json(kOutfits));
    Set(p, "outfit", ScriptVar("player"));
    for (const char* m : {"feet_sprite_color", "legs_sprite_color", "body_sprite_color", "head_sprite_color"})
        Set(p, m, ScriptVar(4210752.0));
    Set(GUI(), "image_index", ScriptVar(0.0));
    const Drawing d = Draw(dvl_Script_menu_customize_draw);
    std::string expected = "80@160,66 987@395,60 718@165,91 718@165,111 718@165,131 718@165,151 "
                           "718@175,196 718@229,196 718@337,196 718@175,220 718@229,220 718@283,220";
    const int swatches[] = {1025, 508, 401, 17, 784, 176, 134, 943, 895, 261, 35, 925, 344, 699, 383, 984, 731, 690};
    for (int k = 0; k < 18; ++k)
        expected += " " + std::to_string(swatches[k]) + "@" + std::to_string(220 + 24 * (k % 6)) + "," +
                    std::to_string(86 + 24 * (k / 6)) + ",1.25";
    const std::string player = " 1132@390,126 1133@390,126 1128@390,126 1129@390,126 1130@390,126 1131@390,126";
    EXPECT_EQ(d.Sprites(), expected + player);
    ASSERT_NE(d.Find("Customize Character"), nullptr);
    EXPECT_EQ(d.Find("Customize Character")->x, 280);
    EXPECT_EQ(d.Find("Customize Character")->scale, 0.75);
    const char* parts[] = {"Hair", "Body", "Legs", "Feet"};
    for (int i = 0; i < 4; ++i) {
        const DrawnText* t = d.Find(parts[i]);
        ASSERT_NE(t, nullptr) << parts[i];
        EXPECT_EQ(t->x, 187);
        EXPECT_EQ(t->y, 100 + 20 * i);
        EXPECT_EQ(t->scale, 0.6);
        EXPECT_EQ(t->h, 1);
    }
    EXPECT_FALSE(d.Has("mage"));
    EXPECT_FALSE(d.Has("[c_red]hunter")) << "a server's name is never markup";
    const std::string literal = Compiled_CallScript(dvl_Script_LetteringLiteral, nullptr, nullptr,
                                                    ScriptVar("[c_red]hunter")).Text();
    ASSERT_NE(d.Find(literal), nullptr);
    EXPECT_EQ(d.Find(literal)->x, 337 + 22);
    // Each sprite the swatch grid draws carries the COLOR_LIST name of its
    // place.
    const ScriptVar names = CallBuiltin("variable_struct_get_names", {Get(GUI(), "COLOR_LIST")});
    std::vector<std::string> colourNames;
    for (const char* n : {"sprWhite", "sprGray", "sprBlack", "sprYellow", "sprLightOrange", "sprOrange", "sprLightRed",
                          "sprRed", "sprDarkRed", "sprLightBlue", "sprBlue", "sprDarkBlue", "sprLightGreen", "sprGreen",
                          "sprDarkGreen", "sprLightViolet", "sprViolet", "sprDarkViolet"})
        colourNames.push_back(n);
    EXPECT_EQ(names.Length(), 18);
    for (int k = 0; k < 18; ++k)
        EXPECT_EQ(Str(CallBuiltin("sprite_get_name", {ScriptVar(double(swatches[k]))})), colourNames[k]) << k;

    // Outfits without some layers: the knight has no face; an outfit of no
    // art draws no layer at all, with no error (the four coloured layers
    // too); a colour that is no number draws white.
    for (const char* outfit : {"knight", "nobody", ""}) {
        Set(p, "outfit", ScriptVar(outfit));
        const Drawing k = Draw(dvl_Script_menu_customize_draw);
        std::string got;
        for (size_t i = 30; i < k.sprites.size(); ++i) got += " " + k.sprites[i];
        auto index = [](const char* name) {
            return std::to_string(int(CallBuiltin("asset_get_index", {ScriptVar(name)}).Real()));
        };
        std::string want;
        if (std::string(outfit) == "knight")
            for (const char* l : {"knightStandShands", "knightStandSF", "knightStandSL", "knightStandSB", "knightStandSH"})
                want += " " + index(l) + "@390,126";
        EXPECT_EQ(got, want) << outfit;
    }
    EXPECT_EQ(Log().find("ERROR"), std::string::npos) << Log();
    Set(p, "outfit", ScriptVar("player"));
    Compiled_SetGlobal(v_optionSelected, ScriptVar("Legs"));
    Draw(dvl_Script_menu_customize_draw, 250, 116);
    EXPECT_EQ(Get(p, "legs_sprite_color").Real(), 255);
    Set(p, "legs_sprite_color", ScriptVar("red"));
    {
        CallRecorder sprites({"draw_sprite_ext"});
        RValue result = RValue_Undefined();
        dvl_Script_menu_customize_draw(Gui(), Gui(), result, 0, nullptr);
        ASSERT_EQ(Calls().size(), 24u);
        EXPECT_EQ(Calls()[21].args.at(7), "16777215") << "legs white";
        EXPECT_EQ(Calls()[20].args.at(7), "4210752") << "feet as set";
    }
    // Without the local player: the frame and the parts, nothing of it.
    CallBuiltin("instance_deactivate_object", {p});
    EXPECT_EQ(Draw(dvl_Script_menu_customize_draw).sprites.size(), 6u);
    CallBuiltin("instance_activate_object", {p});
}

// The character of the customize road: the seven outfits, the player
// outfit and four colours of its own.
std::string CustomizeCharacter()
{
    std::string text = ResChar();
    const std::string name = R"("name":"Brenna",)";
    text.replace(text.find(name), name.size(),
                 name + R"("outfit":"player","outfits":)" + kOutfits +
                     R"(,"feet_sprite_color":8421504,"legs_sprite_color":4210752,"body_sprite_color":12632256,)"
                     R"("head_sprite_color":16777215,)");
    return text;
}

// The messages of the given types among what the peer heard, in order.
std::vector<std::string> Heard(GamePeer& peer, std::initializer_list<const char*> types)
{
    std::vector<std::string> out;
    for (const std::string& m : peer.Received())
        for (const char* type : types)
            if (Peer_JsonMatches(std::string(R"({"Type":")") + type + "\"}", m)) out.push_back(m);
    return out;
}

// The customize window against the peer: opened from the top bar; a
// swatch before any part sends the colours as they are; "Legs" and the
// red swatch turn the legs red in that very frame and send them; the right
// fifth of a drawn swatch takes no press; "Hair" and blue; a swatch whose
// name COLOR_LIST lacks changes nothing but still sends; the empty cell of
// the unavailable outfit takes no press; the knight is asked for and worn
// once the server's outfitSelect comes; the close button closes. Only the
// close button takes the press from the HUD.
TEST_F(CustomizeHuntingTest, CustomizeChoosesColoursAndOutfitsThroughThePeer)
{
    m_screen.Watch();
    GamePeer peer({});
    const std::vector<PeerStep> steps = {
        Peer_Listen(R"({"Type":"ChangeOutfit","outfit":"knight"})"),
        Peer_Send(R"({"Type":"Deltas","deltas":[{"event":"outfitSelect","entityId":1001,"outfit":"knight"}]})"),
        Peer_Listen(R"({"Type":"Chat","textual":"end"})"),
    };
    ASSERT_TRUE(EnterThrough(peer, steps, kWorld, kOther, CustomizeCharacter())) << Log() << Traces();
    const ScriptVar p = Player();
    Click(228, 8);
    ASSERT_TRUE(Is("menu_state", v_menu_customize));
    Step();
    // The legs layer of the preview (grey 128 tinted by the colour).
    auto legs = [&](int r, int g, int b) { return Count(385, 130, 395, 136, r, g, b, 6); };
    EXPECT_GT(legs(32, 32, 32), 30) << "legs 4210752";
    auto pressAt = [&](int x, int y) {
        Down(x, y);
        const bool taken = Get(GUI(), "menu_clicked").Bool();
        Up(x, y);
        return taken;
    };
    Compiled_SetGlobal(v_optionSelected, ScriptVar());
    EXPECT_FALSE(pressAt(226, 92)) << "white, no part chosen";
    EXPECT_EQ(Get(p, "legs_sprite_color").Real(), 4210752);
    EXPECT_FALSE(pressAt(170, 136));
    EXPECT_EQ(Str(Compiled_GetGlobal(v_optionSelected)), "Legs");
    Down(250, 116);  // sprRed
    EXPECT_EQ(Get(p, "legs_sprite_color").Real(), 255);
    EXPECT_GT(legs(128, 0, 0), 30) << "red in the frame of the press";
    EXPECT_FALSE(Get(GUI(), "menu_clicked").Bool());
    Up(250, 116);
    pressAt(262, 116);  // the right fifth of the red swatch, drawn but not hit
    pressAt(170, 96);   // Hair
    pressAt(322, 116);  // sprBlue
    EXPECT_EQ(Get(p, "head_sprite_color").Real(), 16711680);
    CallBuiltin("variable_struct_remove", {Get(GUI(), "COLOR_LIST"), ScriptVar("sprDarkRed")});
    pressAt(274, 116);  // sprDarkRed, no longer a colour of the list
    EXPECT_EQ(Get(p, "head_sprite_color").Real(), 16711680);
    EXPECT_EQ(Str(CallBuiltin("variable_global_get", {ScriptVar("colorSelected")})), "sprDarkRed");
    pressAt(290, 204);  // the unavailable outfit's cell
    // The knight: asked for; worn only when the server says so.
    auto preview = [&] {
        std::vector<uint8_t> out;
        for (int y = 110 * kScale; y < 140 * kScale; ++y)
            for (int x = 374 * kScale; x < 406 * kScale; ++x)
                out.insert(out.end(), &m_screen[(size_t(y) * kWidth + size_t(x)) * 4],
                           &m_screen[(size_t(y) * kWidth + size_t(x)) * 4] + 3);
        return out;
    };
    Set(GUI(), "image_speed", ScriptVar(0.0));
    Set(GUI(), "image_index", ScriptVar(0.0));
    Step();
    const std::vector<uint8_t> before = preview();
    Down(235, 204);
    EXPECT_FALSE(Get(GUI(), "menu_clicked").Bool());
    EXPECT_EQ(Str(Get(p, "outfit")), "player") << "worn only when the server says so";
    Up(235, 204);
    ASSERT_TRUE(Await([&] {
        peer.Frame();
        return Str(Get(p, "outfit")) == "knight";
    })) << Traces();
    Set(GUI(), "image_speed", ScriptVar(0.0));
    Set(GUI(), "image_index", ScriptVar(0.0));
    Step();
    EXPECT_NE(preview(), before) << "the knight's layers";
    // The close button takes the press and closes.
    EXPECT_TRUE(pressAt(400, 65));
    EXPECT_TRUE(Is("menu_state", v_menu_closed));

    Compiled_CallScript(dvl_Script_scrSend, Gui(), Gui(), Json(R"({"Type":"Chat","textual":"end"})"));
    ASSERT_TRUE(Await([&] {
        peer.Frame();
        return peer.Finished();
    })) << Traces();
    peer.Join();
    ASSERT_TRUE(peer.Failures().empty()) << peer.Failures()[0];
    const std::vector<std::string> sent = Heard(peer, {"ChangeColour", "ChangeOutfit"});
    const char* expected[] = {
        R"({"Type":"ChangeColour","outfit":"player","feet_sprite_color":8421504,"legs_sprite_color":4210752,)"
        R"("body_sprite_color":12632256,"head_sprite_color":16777215})",
        R"({"Type":"ChangeColour","outfit":"player","feet_sprite_color":8421504,"legs_sprite_color":255,)"
        R"("body_sprite_color":12632256,"head_sprite_color":16777215})",
        R"({"Type":"ChangeColour","legs_sprite_color":255,"head_sprite_color":16711680})",
        R"({"Type":"ChangeColour","legs_sprite_color":255,"head_sprite_color":16711680})",
        R"({"Type":"ChangeOutfit","outfit":"knight"})",
    };
    ASSERT_EQ(sent.size(), std::size(expected)) << (sent.empty() ? "" : sent.back());
    for (size_t i = 0; i < sent.size(); ++i) EXPECT_TRUE(Peer_JsonMatches(expected[i], sent[i])) << i << " " << sent[i];
}

// The hunting statistics window drawn call by call: the stopped body and
// the premium test (no premium record, an expired one, one without a
// number), the figures cleared in every stopped frame, the snapshot frame,
// the running body with its grids (the gold at its amount, others at a
// quarter, the "k" form above 1,000, a fifth entry opening a column, the
// store keys' empty cells), the close rectangle 4 pixels below the drawn
// button, Stop, and the first gain after a reset.
TEST_F(CustomizeHuntingTest, HuntingStatisticsWindowStatesGridsAndButtons)
{
    ASSERT_TRUE(Enter()) << Log();
    const ScriptVar p = Player();
    Install(v_menu_analyzer, v_menu_analyzer_draw);
    const double now = Compiled_CallScript(dvl_Script_get_ms_now, nullptr, nullptr).Real();
    const std::string frame = "893@95,2 987@278,6";
    auto help = [](const Drawing& d) {
        const DrawnText* t = d.Find("This feature allows you to interpret your hunting \ndetails.\n\nHow does it works?\n"
                                "By pressing the button 'Start', your session timer \nwill start running.\nYour "
                                "experience gain is the amount of experience earned \nactually.\nThe amount of "
                                "experience per hour it's up to your hunting \nstyle.");
        return t && t->x == 98 && t->y == 15 && t->scale == 0.5 && t->h == 0;
    };
    Drawing d = Draw(dvl_Script_menu_analyzer_draw);
    EXPECT_EQ(d.Sprites(), frame + " 255@260,236");
    EXPECT_TRUE(help(d));
    ASSERT_NE(d.Find("Start"), nullptr);
    EXPECT_EQ(d.Find("Start")->x, 280);
    EXPECT_EQ(d.Find("Start")->h, 1);
    ASSERT_NE(d.Find("Hunting Statistics"), nullptr);
    EXPECT_EQ(d.Find("Hunting Statistics")->scale, 0.6);

    // Start without premium: the message each time, still stopped.
    const std::string refusal = "Only premium players can use this service.";
    const char* premiums[] = {nullptr, R"({})", R"({"expires":"tomorrow"})", "past"};
    for (const char* premium : premiums) {
        if (premium == nullptr) {
            CallBuiltin("variable_instance_set", {p, ScriptVar("premium"), ScriptVar()});
        } else if (std::string(premium) == "past") {
            Set(p, "premium", Json(R"({"expires":)" + std::to_string(int64_t(now) - 1000) + "}"));
        } else {
            Set(p, "premium", Json(premium));
        }
        const size_t asked = dialogs.asked.size();
        Draw(dvl_Script_menu_analyzer_draw, 265, 240);
        Step();
        ASSERT_EQ(dialogs.asked.size(), asked + 1) << (premium ? premium : "none");
        EXPECT_EQ(dialogs.asked.back().prompt, refusal);
        EXPECT_EQ(Get(p, "analyzer_state").Real(), 2);
    }
    // Every stopped frame clears the figures and lists.
    Compiled_SetGlobal(v_experienceGained, ScriptVar(40.0));
    Compiled_SetGlobal(v_resultExperience, ScriptVar(9.0));
    Set(p, "resultListLoot", Json("[[582,3,3]]"));
    Draw(dvl_Script_menu_analyzer_draw);
    EXPECT_EQ(Compiled_GetGlobal(v_experienceGained).Real(), 0);
    EXPECT_EQ(Compiled_GetGlobal(v_resultExperience).Real(), 0);
    EXPECT_EQ(Get(p, "resultListLoot").Length(), 0);

    // Supplies: item 1 a potion (sprite 848, worth 10), item 2 a potion
    // keyed "Store Potion", item 3 a rune (sprite 759, worth 2).
    Compiled_SetGlobal(v_items, Json(R"([{"id":0,"sprite":582},)"
                                     R"({"id":1,"sprite":848,"tags":[{"id":"potion"},{"id":"value","val":10}]},)"
                                     R"({"id":2,"sprite":"Store Potion","tags":[{"id":"potion"},{"id":"value","val":5}]},)"
                                     R"({"id":3,"sprite":759,"tags":[{"id":"rune"},{"id":"value","val":2}]}])"));
    Set(p, "inv", Json(R"([{"id":1,"amt":10},{"id":2,"amt":10},{"id":3,"amt":10}])"));
    Set(p, "premium", Json(R"({"expires":)" + std::to_string(int64_t(now) + 3600000) + "}"));
    Compiled_SetGlobal(v_experienceGained, ScriptVar(40.0));
    d = Draw(dvl_Script_menu_analyzer_draw, 265, 240);
    EXPECT_EQ(Get(p, "analyzer_state").Real(), 0);
    EXPECT_TRUE(help(d)) << "the stopped body in the frame Start is taken";
    EXPECT_EQ(Compiled_GetGlobal(v_experienceGained).Real(), 0);
    d = Draw(dvl_Script_menu_analyzer_draw);
    EXPECT_EQ(Get(p, "analyzer_state").Real(), 1);
    EXPECT_EQ(d.Sprites(), frame) << "the snapshot frame draws nothing below the title";
    EXPECT_EQ(d.texts.size(), 1u);
    EXPECT_EQ(Str(Get(p, "initItemCounter")), R"([ [ 848,10,10 ],[ "Store Potion",10,5 ],[ 759,10,2 ] ])");

    // Running with empty lists.
    d = Draw(dvl_Script_menu_analyzer_draw);
    for (const char* line : {"Experience gain: 0", "Experience per hour: 0", "Stop"}) EXPECT_TRUE(d.Has(line)) << line;
    ASSERT_NE(d.Find("Loot: 0"), nullptr);
    EXPECT_EQ(d.Find("Loot: 0")->colour, 65280);
    EXPECT_EQ(d.Find("Loot: 0")->y, 46);
    ASSERT_NE(d.Find("Supplies: 0"), nullptr);
    EXPECT_EQ(d.Find("Supplies: 0")->colour, 255);
    EXPECT_EQ(d.Find("Supplies: 0")->y, 146);
    EXPECT_EQ(d.Sprites(), frame + " 255@260,236");

    // Loot and supplies.
    Set(p, "resultListLoot", Json("[[582,1000,1000],[848,3,10],[582,500,500],[759,1000,0],[301,1,4],[967,2,4]]"));
    Set(p, "inv", Json(R"([{"id":1,"amt":7},{"id":2,"amt":4},{"id":3,"amt":9}])"));
    d = Draw(dvl_Script_menu_analyzer_draw);
    EXPECT_TRUE(d.Has("Loot: 1510")) << "1500 + floor(30 / 4) + 0 + 1 + 2";
    EXPECT_TRUE(d.Has("Supplies: 32")) << "3 x 10 + 1 x 2, the store potion skipped";
    std::string cells;
    for (const DrawnText& t : d.texts)
        if (t.text[0] == 'x') cells += t.text + "@" + std::to_string(int(t.x)) + "," + std::to_string(int(t.y)) + " ";
    EXPECT_EQ(cells, "x1k@116,61 x3@116,81 x1000@116,101 x1@116,121 x2@156,61 x3@116,161 x1@116,201 ");
    EXPECT_EQ(d.Sprites(), frame + " 582@98,56,0.75 848@98,76,0.75 759@98,96,0.75 301@98,116,0.75 967@138,56,0.75 "
                                   "848@98,156,0.75 759@98,196,0.75 255@260,236");
    EXPECT_EQ(Str(Get(p, "resultListLoot")), "[ [ 582,1500,1000 ],[ 848,3,10 ],[ 759,1000,0 ],[ 301,1,4 ],[ 967,2,4 ] ]");

    // The close rectangle starts 4 pixels below the drawn button.
    Draw(dvl_Script_menu_analyzer_draw, 284, 8);
    EXPECT_TRUE(Is("menu_state", v_menu_analyzer));
    d = Draw(dvl_Script_menu_analyzer_draw, 284, 10);
    EXPECT_TRUE(Is("menu_state", v_menu_closed));
    EXPECT_EQ(d.Sprites(), frame);
    EXPECT_TRUE(d.texts.empty());
    EXPECT_EQ(Get(p, "analyzer_state").Real(), 1) << "the session goes on";

    // Stop: the stopped body and cleared lists from the next frame.
    Install(v_menu_analyzer, v_menu_analyzer_draw);
    Draw(dvl_Script_menu_analyzer_draw, 265, 240);
    EXPECT_EQ(Get(p, "analyzer_state").Real(), 2);
    d = Draw(dvl_Script_menu_analyzer_draw);
    EXPECT_TRUE(help(d));
    EXPECT_TRUE(d.Has("Start"));
    EXPECT_EQ(Get(p, "resultListLoot").Length(), 0);
    EXPECT_EQ(Get(p, "resultListWaste").Length(), 0);

    // Gains while the window is closed add up, the first one after a reset
    // divided by the few milliseconds since it; the stopped window clears
    // them.
    Install(v_menu_analyzer, v_menu_analyzer_draw);
    ASSERT_TRUE(Is("menu_state", v_menu_closed));
    Dispatch(R"({"Type":"Deltas","deltas":[{"event":"experienceGain","entityId":1001,"experienceGain":50,"worldInd":3}]})");
    EXPECT_EQ(Compiled_GetGlobal(v_experienceGained).Real(), 50);
    EXPECT_EQ(Compiled_GetGlobal(v_experienceMinute).Real(),
              std::floor(50 / Compiled_GetGlobal(v_timeActual).Real() * 3600));
    EXPECT_NE(Compiled_GetGlobal(v_timeStart).Real(), 0);
    Draw(dvl_Script_menu_analyzer_draw);
    EXPECT_EQ(Compiled_GetGlobal(v_experienceGained).Real(), 0);
    EXPECT_EQ(Compiled_GetGlobal(v_timeStart).Real(), 0);
    EXPECT_EQ(Log().find("ERROR"), std::string::npos) << Log();
}

// The hunting pair installed by menu_swap against the peer: Start without
// premium shows the refusal; the server's premium event; Start; a gold
// drop of 1,500 picked up with the loot button reads "x1k" and adds 1,500
// to the loot.
TEST_F(CustomizeHuntingTest, AHuntingSessionCountsAGoldPickupThroughThePeer)
{
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    GamePeer peer({});
    const std::vector<PeerStep> steps = {
        Peer_Listen(R"({"Type":"Chat","textual":"premium"})"),
        Peer_Send(R"({"Type":"Deltas","deltas":[{"event":"premium","premium":)" + std::to_string(now + 3600000) + "}]}"),
        Peer_Listen(R"({"Type":"Chat","textual":"gold"})"),
        Peer_Send(R"({"Type":"Deltas","deltas":[{"event":"create","entity":{"type":4,"entityId":2301,"worldInd":3,)"
                  R"("x":11,"y":7,"itemId":0,"amount":1500}}]})"),
        Peer_Listen(R"({"Type":"ItemInvPickup"})"),
        Peer_Send(R"({"Type":"Deltas","deltas":[{"event":"delete","entityId":2301}]})"),
        Peer_Listen(R"({"Type":"Chat","textual":"end"})"),
    };
    ASSERT_TRUE(EnterThrough(peer, steps)) << Log() << Traces();
    const ScriptVar p = Player();
    auto say = [&](const char* text) {
        Compiled_CallScript(dvl_Script_scrSend, Gui(), Gui(), Json(std::string(R"({"Type":"Chat","textual":")") + text + "\"}"));
    };
    Install(v_menu_analyzer, v_menu_analyzer_draw);
    Step();
    Click(265, 240);
    ASSERT_FALSE(dialogs.asked.empty());
    EXPECT_EQ(dialogs.asked.back().prompt, "Only premium players can use this service.");
    EXPECT_EQ(Get(p, "analyzer_state").Real(), 2);
    say("premium");
    ASSERT_TRUE(Await([&] {
        peer.Frame();
        return CallBuiltin("is_struct", {Get(p, "premium")}).Bool();
    })) << Traces();
    Click(265, 240);
    ASSERT_TRUE(Until([&] { return Get(p, "analyzer_state").Real() == 1; }));
    say("gold");
    ASSERT_TRUE(Await([&] {
        peer.Frame();
        return Exists(Find(2301));
    })) << Traces();
    Step();
    Click(285, 88);  // the loot button
    ASSERT_TRUE(Await([&] {
        peer.Frame();
        return !Exists(Find(2301));
    })) << Traces();
    Step();
    const Drawing d = Draw(dvl_Script_menu_analyzer_draw);
    EXPECT_TRUE(d.Has("Loot: 1500"));
    ASSERT_NE(d.Find("x1k"), nullptr);
    EXPECT_EQ(d.Find("x1k")->x, 116);
    EXPECT_EQ(d.Find("x1k")->y, 61);

    say("end");
    ASSERT_TRUE(Await([&] {
        peer.Frame();
        return peer.Finished();
    })) << Traces();
    peer.Join();
    ASSERT_TRUE(peer.Failures().empty()) << peer.Failures()[0];
}

// Against the development server (tools/devserver): every outfit it names
// (the character's list, the costumes its store sells, bought, and the
// character list's rows) has the art the game asks for, the four body
// layers of each action and facing in the game's data file, and, worn
// through the server, shows in the customize window's preview and on the
// character in the world (whose layers follow at the next step of a walk,
// which calls applySprites).
class CustomizeDevServerTest : public CustomizeHuntingTest {
protected:
    // The session's socket closed while the server still runs.
    void TearDown() override
    {
        const ScriptVar socket = Compiled_GetGlobal(dev_server_names::v_clientSocket);
        if (World_IsNumber(socket) && socket.Real() >= 0) CallBuiltin("network_destroy", {socket});
        CustomizeHuntingTest::TearDown();
    }
    // Screen pixels of the GUI rectangle (left, top) to (right, bottom) that
    // differ from the same pixels of `reference` (a copy of the screen).
    int Changed(const std::vector<uint8_t>& reference, int left, int top, int right, int bottom) const
    {
        int n = 0;
        for (int y = top * kScale; y < bottom * kScale; ++y)
            for (int x = left * kScale; x < right * kScale; ++x) {
                const size_t at = (size_t(y) * kWidth + size_t(x)) * 4;
                int d = 0;
                for (size_t c = 0; c < 3; ++c) d += std::abs(int(m_screen[at + c]) - int(reference[at + c]));
                n += d > 24;
            }
        return n;
    }
    std::vector<uint8_t> Screen() const
    {
        std::vector<uint8_t> out(size_t(kWidth) * kHeight * 4);
        for (size_t i = 0; i < out.size(); ++i) out[i] = m_screen[i];
        return out;
    }
    DevServer server{{"--walk-every", "1000", "--respawn-every", "1000", "--chat-every", "1000"}};
};

TEST_F(CustomizeDevServerTest, EveryOutfitTheServerNamesIsDrawnInThePreviewAndTheWorld)
{
    ASSERT_GT(server.web, 0);
    m_screen.Watch();
    ASSERT_TRUE(Start()) << Log();
    Step();
    const auto step = [this] { Step(); };
    ASSERT_TRUE(DevServer_EnterTheWorld(server, 5, [] { return FirstInstance(int32_t(kObjClient)); }, step))
        << Traces();
    ASSERT_TRUE(server.Until([&] { return Count(kObjGUI) == 1 && Exists(Player()); }, step)) << Traces();
    const ScriptVar p = Player();
    VXObjectBase* self = CInstance_Find(p.Int());
    for (const char* product : {"Warrior Outfit", "Mage Outfit", "Assassin Outfit", "Protector Outfit", "Slayer Outfit"})
        Compiled_CallScript(dvl_Script_scrSend, Gui(), Gui(),
                            Json(std::string(R"({"Type":"buyShop","optionProduct":")") + product + "\"}"));
    // Each bought costume is in the list, available: the list has no gap.
    ASSERT_TRUE(server.Until(
        [&] {
            const ScriptVar outfits = Get(p, "outfits");
            if (outfits.Length() != 10) return false;
            for (int32_t j = 0; j < outfits.Length(); ++j)
                if (!Member(outfits[j], "available").Bool()) return false;
            return true;
        },
        step))
        << Traces();
    std::vector<std::string> names;
    const ScriptVar outfits = Get(p, "outfits");
    for (int32_t j = 0; j < outfits.Length(); ++j) names.push_back(Str(Member(outfits[j], "name")));
    const ScriptVar rows = Compiled_GetGlobal(v_Account);
    ASSERT_GT(rows.Length(), 0);
    for (int32_t j = 0; j < rows.Length(); ++j) {
        const std::string row = Str(Member(rows[j], "outfit"));
        if (std::find(names.begin(), names.end(), row) == names.end()) names.push_back(row);
    }
    for (const char* named : {"player", "knight", "mage", "hunter", "noble", "warrior", "druid", "assassin", "protector",
                              "slayer", "Citizen"})
        EXPECT_NE(std::find(names.begin(), names.end(), named), names.end()) << named;

    // The sprites the player's layers and the preview look up.
    for (const std::string& name : names)
        for (const char* action : {"Stand", "Walk"})
            for (const char* facing : {"E", "N", "W", "S"})
                for (const char* part : {"F", "L", "B", "H"}) {
                    const std::string sprite = name + action + facing + part;
                    const ScriptVar index = CallBuiltin("asset_get_index", {ScriptVar(sprite.c_str())});
                    EXPECT_TRUE(CallBuiltin("sprite_exists", {index}).Bool()) << sprite;
                }

    for (int i = 0; i < 60; ++i) Step();  // the view catches up with the character
    // Each outfit against what the preview and the character show of one
    // with no art in the frame before.
    auto wear = [&](const std::string& name) {
        Set(p, "outfit", ScriptVar(name.c_str()));
        Compiled_CallMethod(Compiled_GetMember(p, v_applySprites), self, self);
        Step();
    };
    const ScriptVar camera = CallBuiltin("view_get_camera", {ScriptVar(0.0)});
    const int px = int(Get(p, "draw_x").Real() - CallBuiltin("camera_get_view_x", {camera}).Real());
    const int py = int(Get(p, "draw_y").Real() - CallBuiltin("camera_get_view_y", {camera}).Real());
    Click(228, 8);  // Customize
    ASSERT_TRUE(Is("menu_state", v_menu_customize));
    for (size_t j = 0; j < names.size(); ++j) {
        const std::string& name = names[j];
        SCOPED_TRACE(name);
        Set(p, "outfit", ScriptVar("nobody"));
        Step();
        const std::vector<uint8_t> barePreview = Screen();
        if (j < size_t(outfits.Length())) {
            // Chosen in the window: the server's outfitSelect puts it on.
            Click(175 + 54 * int(j % 4) + 10, 196 + 24 * int(j / 4) + 6);
            ASSERT_TRUE(server.Until([&] { return Str(Get(p, "outfit")) == name; }, step)) << Traces();
        } else {
            Set(p, "outfit", ScriptVar(name.c_str()));
        }
        Step();
        EXPECT_GT(Changed(barePreview, 374, 100, 406, 142), 400) << "the preview";
        Click(228, 8);
        ASSERT_TRUE(Is("menu_state", v_menu_closed));
        wear("nobody");
        const std::vector<uint8_t> bare = Screen();
        wear(name);
        EXPECT_GT(Changed(bare, px - 16, py - 24, px + 16, py + 16), 400) << "the character";
        Click(228, 8);
        ASSERT_TRUE(Is("menu_state", v_menu_customize));
    }
}

}  // namespace
