// The quest dialogues and lore books of the NPC window, in the game's
// world room: each window's stage against the player's marks, quest
// records and level (text, button, request, open after), the texts
// against their expected bytes, the close and button edges, the bounded
// start request, the pixels, the quest records an updateQuests brings, and
// the lines played through against the dev server.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Npc_Fixture.h"
#include "Text_Recorder.h"
#include "game/peer/Peer_Messages.h"
#include "script/Builtin_Table.h"
#include "script/RefString.h"

// Frame calls this draw script directly, with the GUI object as both self and other and no
// arguments, so the window can be run without the rest of the HUD. The parameter list has to match
// the definition, or the test will not link.
RValue& dvl_Script_menu_shop_npc_draw(VXObjectBase* self, VXObjectBase* other, RValue& result, int argc,
                                      RValue** args);

namespace {

// The entityId that EnterWithNpc puts into its create message. Find(kNpc) looks the NPC up by this
// number, so the two have to change together.
constexpr double kNpc = 2301;
// What npcSelected holds once a window is closed; the close test compares against it.
constexpr double kNoone = -4;
// Open writes this member through the compiled variable, while the other GUI members are set by
// name through SetGUI.
CompiledVariable v_npcSelected{"npcSelected"};

// The texts as they must read, byte for byte.
const std::map<std::string, std::string> kExpected = {
    {"brothers29", "Welcome back honorary barbarian!\n\nOur village has been rescued!\nThanks!\n"},
    {"brothers28", "Hello true barbarian!\nYou killed this horrorous creature!\nReach Odin's temple.\nWe are busy discovering this area.\nFarewell."},
    {"brothers27", "Hello young barbarian!\nYou can now face Ymir.\nGood luck."},
    {"brothers26", "Hello young barbarian!\nDid our brother send you to us?.\n\nWe have discovered this strange area.\nBut we do not know how to get in.\n\nYmir seems to be inside.\nIn order to use this stone pilar, you need 3 nordic runes.\nAnsuz's Rune.\nThurisaz's Rune.\nOdin's Rune.\n\nAll these runes can be crafted at our barbarian camp.\nSoul spheres, demoniacs essences, lava stones and big gems\nyou'd want to use to craft them.\n\nGood luck."},
    {"herold23", "Hello Barbarus!\nCongratulations!\nYou are now a true rude barbarian.\nDo you want a jar of beer?\n"},
    {"heroldHead", "Hello foreign!\nA barbarian is a special person among us.\nWe noticed that you are interested about join to our \ncommunity.\nYou must pass some tests to be considered like that.\n\n"},
    {"herold22", "Mission 4: Exploring\nFind the way to access to our hidden temple.\n\nGood luck."},
    {"herold21", "Mission 3: Strength\nProvide to our village with 200 frozen ears and 100 twigs.\n\nGood luck."},
    {"herold20", "Mission 2: Agility\nReach the sacred fire's basin within the less time possible.\n\nGood luck."},
    {"herold1", "Mission 1: Vision\nFind something characteristic about a barbarian.\n\nGood luck."},
    {"odin29", "Welcome back honorary barbarian!\n\nI can offer you all 5 blessings!\nEach bless has a cost of 250 gold coins per level.\n\nIt will cost you "},
    {"odin29Tail", " gold coins.\n"},
    {"odin28", "Hello true barbarian!\nYou killed this horrorous creature!\n\n\nThere is a last mission you have to do.\nHade's from Inferna set a deeper area.\nIt's all crowded with undead creatures.\nIf you defeat this challenge,\nI will reward you with something special.\nFarewell."},
    {"odin27", "Hello young barbarian!\nYou've met my brothers.\nHelp them beating Ymir.\nGood luck."},
    {"odin26", "Hello young barbarian!\nYour explots are wreaking havoc on our village.\n\nThank you for finding our explorer Thulf's helmet.\nIt is a pity that it was this way,\nI will personally give the helmet to his family.\nThis is not to be regretted, we must continue.\nI need you to cross the frozen path and find my brothers.\nGood luck."},
    {"odin24", "Hello young barbarian!\nYour explots are wreaking havoc on our village.\nAs I told you before, there is a rumor that Ymir is alive.\n\nBut this is a theory I could never prove.\nUnfortunately, I do not have the strength to face him and \nI have no news from my scout.\nCould you please go to check on my scout?"},
    {"odin23", "Welcome to our community!\nIt does not end here.\nWinta has a mystery not solved yet.\n\nNordic mythology will be remembered as the most complex\nto understand.\nLet me give you some context...\nNothingness was originated by two realms.\nFire's Realm: Muspelheim\nIce's Realm: Niflheim\n\nAfter those realms were merged, an explossion occurred.\nIt was the life's origin!\nDue to this explosion a colossal giant was originated,\nIt was called Ymir, a dark creature and evil.\nThese giants eats frozen spirits.\nExterminate them, once you are done, bring me 25 \nfrozen eyes as evidence about your success."},
    {"d1", "Welcome dear player.\nFew years ago, Akenaton, the Raamuzah's governor,\nsent to hell all the soldiers who protect the city of Dragona\nand besieged his city, due to their request of Petra's head.\nTheir souls were reincarnated in undeath creatures.\n\nMission 1:\n\nMeet the Death's Archangel.\n"},
    {"d2", "Welcome dear player.\nA soul contain all the information that below\nto a poorly dead creature.\nSacrifices sometimes can bring back to life\na dead soul in other creature.\nThrought the years, Inferna sacrified everything\nin order to keep alive our nightmares as loyal\ndefensors, that's the main purpose to protect them\nin this cemetery.\n\nMission 1:\n\nBring me 1500 demonic essences.\n"},
    {"d3", "Aaaah... That feeling...\nVisit my brother Nhir.\nThose souls will be sacrified now.\nDue to their behaviour they will be taken to their proper\ninfernum.\nFind the way to continue.\nI don't have nothing to sserve to you.\n\nLeave the souls.\n"},
    {"d4", "Welcome back little soul!\nSeems you gave something to the Archangel.\n\nMission 2: Asphodel's flower\n\nThis is a special ingredient used to create a potion of \nthe deads.\nWhen you use it, you will be allowed to go to Elysium's \nFields.\nThere you will find a place in calm, where the good souls \nlive.\nBeside of them, you can face Hades, the lord of Inferna.\nTo be honest, mythology isn't clear at all, but noone \ndefeated him.\nI wish you all my luck.\n"},
    {"d5", "Welcome back little soul!\nThank you for your contribution.\n\nMission 3: Dead's Potion\n\nMythology says about some benefits when using this potion.\nYou could bring back a dead soul from the Infernum\nYou could talk to dead souls.\nFind the way to continue.\nSome souls here are waiting for justice.\n\n\nCome back later\n"},
    {"d6", "Hell little soul!\nNhir sent you to find me.\nPlease, provide me his potion of the deads.\nIf you do it, I will reward you with my peacefull island.\n\n\nGreetings\n"},
    {"d7", "Welcome back little soul!\nThanks for this potion.\nGreetings.\n"},
    {"d8", "Welcome back little soul!\nSadly, the potion of the deads hasn't work.\nHades decided to punish this soul in Tartarus.\n\nThere should exist another way to help him.\nFind the way to access to Elysian's Fields.\n\nGood luck\n"},
    {"d9", "Welcome little soul!\n\nHades is the Lord of Inferna.\nIf you are ready, welcome to Hell.\nHe lives in a small cavern here, somewhere in this lava.\n\nGood luck!\n"},
    {"d10", "Welcome little soul!\n\n\nYou are now allowed to pull the lever.\nRemember, once you pull it, you won't be able to back.\n\nThere you can face this horrible Lord, Hades.\n\nThis boss has various stages.\nFind the way to beat him.\n\nGood luck!\n"},
    {"d11", "Welcome little soul!\n\nYour contribution in Inferna has ended.\nOur souls now live in a better place.\nGreetings.\n"},
    {"book1", "The invasors I\nOnce upon a time, an army from Dragona came to \nthis desert.\nThey invaded this island for the last 100 years.\nAkenaton was called as the main helper...\nI couldn't believe how a generation so old could manage a\nbig society.\nRumours from population here mention about some Pharaohs.\nUnderstanding their numbers, 83, the numbers aren't a lie...\nShould I trust it?\nIf our army sent were 83...\nDid we really colonise them?\nMaybe our population were renegades from Dragona?\nIf so, it could have some relations with Petra from Jungla.\nAkenaton is comming, he left only me alive.\nHe wanted to give a prove to everyone:\nGod exists, it's on everywhere.\nYou can't see him, but you can feel him'.\nI'm getting crazy in this jail...\n"},
    {"book2", "The invasors II\nIt's been 5 years since I entered in this jail.\nKeops sent soldiers to pick and create lava here.\nMy colleagues are now deads.\nIt's really hot. I don't know how long can I survive.\nPetra arrived to the jail and asked me how many of us.\nI told her only 83, 17 were exploring and 100 are defending\nDragona.\nSeems I lied, maybe, who not? I'm scared.\nMicerinos seems a good person, he brought me water.\nDo they really want to kill me?\nIf so, they are wasting resources on me.\nOtherwise, my colleagues will arrive soon too!.\nHope is something that I can't lost now! MUAHAHAH...\nMeanwhile, I'm listening footsteps from above.\n\n\nPetra came back again and asked me the same.\nThis time I replied 200.\nShe sent a soldier, he brought a crown and put it on me.\nThe 5 Pharaohs came to me, kicked me out from the jail.\nAm I the new Pharaoh?"},
    {"book3", "The invasors IV\nI noticed the following with Petra:\nNot everyone is a bad person, but who knows?\nNot everything visual means something.\nEven reading my diary you won't find my solution.\n\nI sent my soldiers back to Dragona.\nNow is the perfect time to decide what to do with Raamuzah.\nThis island is covered with some pretty treasures...\nSince I have now a rank in their society and they respect me,\nit should be enought to get Akenaton's attention.\nI could access the tomb finally!\nThe deepest creature is the solution!!\n<Drinks wine>\nMaybe I will send my spy to Jungla for further news.\nThe result should be a combination of 3 items.\nI remember Dallas mentioned that blood was usefull but\nWe gave it to him, its a bit suspicious he doesn't give \nus more jobs.\nIs He trying to access the tomb with blood?\nIf blood is the solution, the ancients coins should \nhave a sense... just because we entered here with them...\nor soul orbs like we did in Jungla.\nI noticed there are a place they call Oasis.\nMaybe accessing there, I could find some information."},
    {"book4", "The Oasis I\nI sent some Akenaton's army to explore the Oasis.\nThey found another symbol. It's very weird.\nWe have now 2 symbols, still we can't reach Akenaton's\ntomb.\nWe have slain some Pharaohs who betrayed Petra and \nMicerinos.\nStill we haven't found anything.\nThis is a lie!The blood has no sense, ancient coins teleports \nus everywhere.\nMaybe we need many of them for the sacrifice.\nIf so, I will spent hours for nothing and Micerinos \nis suspecting.\nI'm getting too old for this job and my dream won't be\ncompleted.\nAgain they jailed me... They just let me discover a bit?\nThere are new dead bodies and bones...What did I do wrong?\n\nBefore I could sent my soldiers back, someone stole my \ncrown.\nI would pay for it back again, but I'm not in this jail anymore."},
    {"book5", "Book 5"},
    {"dallas8", "Hello brave heroe.\nThis blood will be really helpful.\n\nI don't have more jobs now.\nTry to find the mechanism to go other place.\nRemember, positions, symbols, blood and death.\nWhat else could a pharaon need?"},
    {"dallas7", "Hello brave heroe.\nAs you can see everything is cover with sand...\nThis island contains mythologic creatures.\nIt's been around 25 years since Petra stonified every human\ninside his deeper, in Jungla.\nWe need to find the way to exit the bars.\nIf my memory is not damaged yet, there is a stair next to \nthe boat.\n\n\nMission 1: A pallid counselor\n\nBring the 7 blood's goblets."},
    {"moraks26", "Hello honorary heroe.\nFind how to access the pharaoh's tombs.\nI need you to bring me:\n- Pharaoh's Magic Key\n- Pharaoh's Golden Key\n- Pharaoh's Blue Note\n- Pharaoh's Emblematic Sword\n\nThe first tomb prove your Knowledge.\nThe second tomb prove your Memory.\nThe third tomb prove your Allies.\nThe fourth tomb is unknown."},
    {"moraks26Opened", "Hello honorary heroe.\nThank you for you brave fights.\nRaamuzah is now a better place since there is no risks.\nWelcome back later."},
    {"kazzalLow", "<Hicks> Im so drunk now...<Hicks>\nPlease, reach me back later."},
    {"kazzal4", "Heh! Yah!\nYou have now access to Catacombs.\nThere you can find hard monsters, take care!\n\nBeck letah."},
    {"kazzal4Not", "Heh! Yah!\nNow I can see that you are a true a adventurer.\n\nMission 3: Poisonous Dream.\nPoison is a corrosive liquid used to dry and break stone easilly,\ncombined with a volcanic stone can enchant your soul.\nBring me a flask of poison from Giant Spiders of Dragona\nand 1 volcanic stone.\n\nBeck letah."},
    {"kazzal3Not", "Heh! Yah!\nSeems you want something from me...\n\nMission 2: The seeker.\nLong time ago, I lost some travelling notes\nFind them for me.\nI remember it was an empty area, it was covered of dirt...\nCyclops! I remember!\n\nBeck letah."},
    {"kazzal2Not", "Heh! Yah!\nThis jungle is a very dangerous, you shouldn't\nbe here.\n... Really?\nOK!\n\nMission 1: the ape's traitor.\nYou need to collect 10 ape furs.\nYou can get them by killing those apes.\n\nBeck letah."},
    {"azzaelLow", "Get out from here.\n You are not a strong enought."},
    {"azzael6", "Your contribution is enought.\nI will attempt to do a sacrifice again.\nPetra is next to us.\nLet's try to find a way to enter the flame\nFarewell."},
    {"azzael4", "Please help me!\nThe sacrifice you performed with Kazzal failed.\nEvery creature there should be petrified.!\nOnce I entered there, my legs felt like a big stone.\nHopefully, I could touch the teleport.\n\nMission 1: The stone feeling.\nI need you to bring me the following items:\n- 25 soul orbs.\n\nWelcome back when you collected them. "},
};
// Turns a key from a case row into the full text the window must draw. Most keys name one entry of
// kExpected, but some texts are put together from pieces. A key the table does not have makes at()
// throw, so a mistyped row fails loudly and is not compared with an empty text.
std::string Expected(const std::string& key)
{
    // No key means no dialogue, and the empty string is also what RunCases starts from when
    // nothing is drawn at the dialogue's place.
    if (key.empty()) return "";
    // The four mission texts share one greeting, kept once as heroldHead. herold23 is left out
    // because its entry carries a greeting of its own.
    if (key == "herold22" || key == "herold21" || key == "herold20" || key == "herold1")
        return kExpected.at("heroldHead") + kExpected.at(key);
    // The part after the seven characters of "odin29=" is the price, set between the two halves of
    // the text. So "odin29=15000" reads "It will cost you 15000 gold coins." A bare "odin29" would
    // fall through to the last line and give the first half alone.
    if (key.rfind("odin29=", 0) == 0) return kExpected.at("odin29") + key.substr(7) + kExpected.at("odin29Tail");
    return kExpected.at(key);
}

// The messages the game sends, as json_stringify wrote them.
BuiltinFunction g_stringify = nullptr;
// Kept in a function because Stringify is a plain function pointer and has no fixture to write to.
// The list outlives a single test, so RecordSends empties it and the tests clear it again just
// before the pass they want to measure.
std::vector<std::string>& Sent()
{
    static std::vector<std::string> sent;
    return sent;
}
// Stands in for json_stringify while a test records. It notes whatever the game turns into JSON
// text, in order, so Requests has to pick the NPC messages out of the rest.
void Stringify(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)
{
    // The original runs first, so the game gets the result it would have had without the recorder,
    // and the text to copy exists by the next line.
    g_stringify(result, self, other, argc, args);
    // A result that holds no string gives no text and is not recorded. The text is copied, so the
    // list does not depend on how long the result lives.
    if (const char* text = RValue_StringText(&result)) Sent().emplace_back(text);
}
// The NPC requests among them.
std::vector<std::string> Requests()
{
    std::vector<std::string> out;
    // The match is by substring and by case. "Quest" finds OdinQuest1, itemQuestCheckInferna1 and
    // RaamuzahQuest, "questLog" finds questLogBosses with its small q, and "Barbarian" finds
    // BarbarianTest2Start. A chat line such as "/quest 32" matches none of them. A request with a
    // new kind of name needs its own word here, or the tests will count it as not sent.
    for (const std::string& s : Sent())
        if (s.find("Quest") != std::string::npos || s.find("questLog") != std::string::npos ||
            s.find("Barbarian") != std::string::npos || s.find("OdinQuest") != std::string::npos)
            out.push_back(s);
    return out;
}

// One row of the window table: the player's state going in, then what must be drawn and what a
// press must do. The request and openAfter are looked at only when label is not empty, since
// RunCases presses nothing otherwise.
struct Case {
    const char* name;
    // JSON for the player's accessTeleport, or the word "unset", which Open turns into an
    // undefined member instead of parsing it.
    const char* marks;
    // JSON for the player's quests. It goes through json_parse in every row, so there is no
    // "unset" form here.
    const char* quests;
    double level;
    const char* text;     // key of the expected text, "" for none
    const char* label;    // the button's label, "" for none
    // The top of the button. The label is looked for three pixels lower, so a button at 126 must
    // have its label at y 129.
    double buttonY;       // where the label's button stands
    // The whole message as JSON, compared member for member, so a member too many fails as well as
    // one missing.
    const char* request;  // what a press on it sends, "" for nothing
    bool openAfter;
};

// Runs the NPC window on a single NPC that is renamed for each case. The usual order is
// EnterWithNpc, Open, Sent().clear(), one or more Frame passes, then Requests and IsOpen. Both the
// json_stringify replacement and the pass surface are undone in TearDown.
class NpcQuestsTest : public NpcWorldTest {
protected:
    void TearDown() override
    {
        // Puts the original function back, as the replacement is not tied to the fixture and would
        // otherwise still be in place for the next test. A null pointer means that RecordSends
        // never got as far as replacing anything.
        if (g_stringify) Function_Replace("json_stringify", g_stringify);
        // Cleared so that a later test which fails before recording does not restore a pointer
        // left over from this one.
        g_stringify = nullptr;
        // The surface is made at the first Frame, so a test that drew no pass has nothing to free.
        // It goes before the base class takes the world down, while the builtins can still be
        // called on it.
        if (m_passTarget.Kind() != VALUE_UNDEFINED) CallBuiltin("surface_free", {m_passTarget});
        m_passTarget = ScriptVar();
        WorldScreenTest::TearDown();
    }
    // Records what json_stringify writes (after the game registered it).
    static bool RecordSends()
    {
        // The false return covers a json_stringify that is not registered yet, which is why the
        // callers run Enter or Start first in the same condition.
        int id = -1;
        const char* found = nullptr;
        int argc = 0;
        if (!Function_Find("json_stringify", &id)) return false;
        // Saves the current function before it is replaced. The order matters: read after the
        // replacement, the pointer would be Stringify itself and its first call would never end.
        // For the same reason a test records once, and TearDown resets it.
        Function_Get(id, &found, &g_stringify, &argc);
        Function_Replace("json_stringify", Stringify);
        // Drops what an earlier test in the same process left in the shared list.
        Sent().clear();
        return true;
    }
    static void SetGUI(const char* name, const ScriptVar& v) { Set(GUI(), name, v); }
    // The world with an NPC beside the player (tile (10, 8)).
    bool EnterWithNpc()
    {
        // The short circuit keeps the order: the world is entered first, and json_stringify is
        // looked up only if that worked.
        if (!Enter() || !RecordSends()) return false;
        // The NPC comes in through a message, as it would from a server, not by making an instance
        // by hand. Its name and sprite are just a start, since Open gives it the name of the
        // window wanted.
        Dispatch(R"({"Type":"Deltas","deltas":[{"event":"create","entity":{"type":2,"entityId":2301,"worldInd":3,)"
                 R"("x":10,"y":8,"name":"Odin","sprite":"sprNpcQuest"}}]})");
        Step();
        // A message that produced no instance shows up here as a failed ASSERT_TRUE in the test,
        // before Open would write to an NPC that is not there.
        return Exists(Find(kNpc));
    }
    // The window of `name` open, with the player's records and level.
    void Open(const char* name, const std::string& marks, const std::string& quests, double level)
    {
        // The dialogue shown follows the NPC's name, so renaming the one NPC is enough to reach
        // any window. Its sprite and place stay as they were.
        Set(Find(kNpc), "name", ScriptVar(name));
        // "unset" leaves the player with no marks member value at all, which is a different input
        // from an empty array; Herold, Dallas and Kazzal are tried with both.
        if (marks == "unset") Set(Player(), "accessTeleport", ScriptVar());
        else Set(Player(), "accessTeleport", Json(marks));
        // The records are replaced as a whole, so nothing from the preceding case can leak into
        // this one.
        Set(Player(), "quests", Json(quests));
        Set(Player(), "level", ScriptVar(level));
        Compiled_SetMember(FirstInstance(int32_t(kObjGUI)), v_npcSelected, Find(kNpc));
        // Forgets the wait left by an earlier window, so a start request that is due shows in the
        // first pass. Tests that want the wait to carry over rename the NPC without calling Open.
        SetGUI("npcStartWait", ScriptVar(0.0));
        // Both members are set to show the window, although IsOpen reads just menu_state_draw.
        SetGUI("menu_state", Compiled_GetGlobal(v_menu_shop_npc));
        SetGUI("menu_state_draw", Compiled_GetGlobal(v_menu_shop_npc_draw));
    }
    // One window pass as the HUD runs it, with a press at (px, py) first
    // when given (released after the pass); its texts, the header's name
    // left out. The HUD's own step is not run, so that a press over its
    // top bar reaches the window alone. The pass draws into a surface of
    // one pixel: nothing looks at its pixels (the texts are recorded, the
    // presses read from the input), and the software renderer filling the
    // window's panels on the screen for each of the thousands of passes of
    // the bounded start was most of this suite's time. The pixels of the
    // windows are looked at in frames of their own (PixelsOfEachWindow).
    std::vector<DrawnText> Frame(double px = -1, double py = -1)
    {
        // A negative px means a pass without a press. Points are given in GUI units, as in the
        // case rows, and kScale turns them into the units the input functions take.
        if (px >= 0) {
            IO_OnMouseMove(px * kScale, py * kScale);
            IO_OnMouseButtonDown(1, px * kScale, py * kScale);
        }
        // Comes after the mouse events and before the draw script, so the pass sees the press as
        // new in this frame.
        IO_Update();
        // Made once and kept for all later passes of the test; thousands of them run in the
        // bounded start test.
        if (m_passTarget.Kind() == VALUE_UNDEFINED)
            m_passTarget = CallBuiltin("surface_create", {ScriptVar(1.0), ScriptVar(1.0)});
        // EXPECT and not ASSERT, because an ASSERT macro returns without a value and this method
        // returns a list.
        EXPECT_TRUE(CallBuiltin("surface_set_target", {m_passTarget}).Bool());
        std::vector<DrawnText> out;
        {
            // The recorder lives just for this block, so it hears the one pass and nothing before
            // or after it. The texts are copied out while it is still there.
            TextRecorder recorder;
            VXObjectBase* gui = FirstInstance(int32_t(kObjGUI));
            RValue result = RValue_Undefined();
            dvl_Script_menu_shop_npc_draw(gui, gui, result, 0, nullptr);
            RValue_Release(&result);
            // The header's name is told apart by its position (280, 66) alone. If the header
            // moves, the name turns up in the list and breaks the tests that count texts or expect
            // none.
            for (const DrawnText& t : RecordedTexts())
                if (t.x != 280 || t.y != 66) out.push_back(t);
        }
        // The target is put back before the method returns, so that a following Step draws to the
        // screen again.
        EXPECT_TRUE(CallBuiltin("surface_reset_target", {}).Bool());
        // The release gets an input update of its own. Without it the next Frame would find the
        // button still down, and its press would not count as a new one.
        if (px >= 0) {
            IO_OnMouseButtonUp(1, px * kScale, py * kScale);
            IO_Update();
        }
        return out;
    }
    // The same JSON value, member for member (a number written 1.0 is 1).
    static bool SameJson(const std::string& want, const std::string& got)
    {
        // A match in one direction lets the message have members the pattern lacks, so it is asked
        // both ways. With {"Type":"RaamuzahQuest","idQuest":1} wanted, a message without idQuest
        // fails one direction and a message with an extra member fails the other.
        return Peer_JsonMatches(want, got) && Peer_JsonMatches(got, want);
    }
    // The dialogue (text at (98, 10) or (93, 51)) and button of each case,
    // and what a press on the button does.
    void RunCases(const std::vector<Case>& cases)
    {
        // Each row gets two passes: one without a press, to read the texts and see that drawing
        // alone sends nothing, and one with a press if the row has a button. Rows do not depend on
        // each other, since Open sets all the state they read.
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + c.marks + " " + c.quests + " level " + std::to_string(int(c.level)));
            Open(c.name, c.marks, c.quests, c.level);
            Sent().clear();
            const std::vector<DrawnText> texts = Frame();
            std::string dialogue, label;
            int dialogues = 0;
            for (const DrawnText& d : texts) {
                // The dialogue has two possible places. The texts for a level below the gate of
                // Kazzal or Azzael stand at (93, 51) and the others at (98, 10).
                if ((d.x == 98 && d.y == 10) || (d.x == 93 && d.y == 51)) {
                    dialogue = d.text;
                    ++dialogues;
                    // 16777215 is 0xFFFFFF, white in any order of the channels.
                    EXPECT_EQ(d.colour, 16777215);
                    EXPECT_EQ(d.scale, 0.5);
                } else if (d.y == c.buttonY + 3) {
                    // Any text on the label's row is taken as the label. In rows without a button
                    // buttonY is 0, so nothing is expected at y 3 and the label stays empty.
                    label = d.text;
                }
            }
            EXPECT_EQ(dialogue, Expected(c.text));
            // Kazzal can draw several dialogues in one pass, and the loop above would keep just
            // the last. Such a state belongs in the test of the close buttons, not in the table.
            EXPECT_LE(dialogues, 1) << "drawn once";
            EXPECT_EQ(label, c.label);
            EXPECT_TRUE(IsOpen());
            // Opening the window must not send by itself. This is why Dallas or Kazzal with no
            // marks of their line is missing from the table: they ask for their start without a
            // press.
            EXPECT_TRUE(Requests().empty());
            if (*c.label) {
                // A press on the button's right and bottom edge.
                Frame(102 + Width(255), c.buttonY + Height(255));
                const std::vector<std::string> sent = Requests();
                if (*c.request) {
                    // Checked before sent[0] is read. A failure here leaves RunCases, so the rows
                    // after it are not run.
                    ASSERT_EQ(sent.size(), 1u);
                    EXPECT_TRUE(SameJson(c.request, sent[0])) << sent[0];
                } else {
                    // A button may be drawn and still do nothing, as in Azzael's farewell, where
                    // the window also has to stay open.
                    EXPECT_TRUE(sent.empty());
                }
                EXPECT_EQ(IsOpen(), c.openAfter);
            }
        }
    }
    // Button sizes come from the game's own sprites, so the edges pressed and the areas counted
    // follow the art. Sprite 255 is the action button and 987 the close button.
    static int Width(double sprite) { return CallBuiltin("sprite_get_width", {ScriptVar(sprite)}).Int(); }
    static int Height(double sprite) { return CallBuiltin("sprite_get_height", {ScriptVar(sprite)}).Int(); }

private:
    ScriptVar m_passTarget;  // the surface Frame's passes draw into, made at the first
};



TEST_F(NpcQuestsTest, EachWindowShowsItsStageAndSendsItsRequest)
{
    ASSERT_TRUE(EnterWithNpc());
    // Rows may list several marks in mixed order, and the expected text shows which one wins.
    // Odin's price is five blessings at 250 coins a level, so level 12 must read 12 x 1250 =
    // 15000. His Buy button is expected at levels 0 and 12 and absent at level 1, so keep those
    // rows apart when changing them.
    const std::vector<Case> cases = {
        // Vili and Ve: the most advanced mark wins, in any order, twice or once.
        {"Vili", "[]", "[]", 1, "", "", 0, "", true},
        {"Vili", R"([{"id":20},{"id":21}])", "[]", 1, "", "", 0, "", true},
        {"Ve", R"([{"id":26,"allow":true}])", "[]", 1, "brothers26", "Deliver", 146, R"({"Type":"OdinQuest3"})", false},
        {"Vili", R"([{"id":28},{"id":26}])", "[]", 1, "brothers28", "", 0, "", true},
        {"Ve", R"([{"id":26},{"id":28},{"id":28}])", "[]", 1, "brothers28", "", 0, "", true},
        {"Vili", R"([{"id":27}])", "[]", 1, "brothers27", "", 0, "", true},
        {"Vili", R"([{"id":29},{"id":26}])", "[]", 1, "brothers29", "", 0, "", true},
        // Herold: Mission 1 only over a non-empty array of other marks.
        {"Herold", "[]", "[]", 1, "", "", 0, "", true},
        {"Herold", "unset", "[]", 1, "", "", 0, "", true},
        {"Herold", R"([{"id":26},{"id":27},{"id":5}])", "[]", 1, "herold1", "", 0, "", true},
        {"Herold", R"([{"id":20}])", "[]", 1, "herold20", "Start", 126, R"({"Type":"BarbarianTest2Start"})", false},
        {"Herold", R"([{"id":20},{"id":21}])", "[]", 1, "herold21", "Deliver", 126, R"({"Type":"BarbarianTest3"})", false},
        {"Herold", R"([{"id":22},{"id":20},{"id":21}])", "[]", 1, "herold22", "", 0, "", true},
        {"Herold", R"([{"id":23},{"id":22}])", "[]", 1, "herold23", "", 0, "", true},
        {"Herold", R"([7,"x",{"id":"20"},{"id":21}])", "[]", 1, "herold21", "Deliver", 126, R"({"Type":"BarbarianTest3"})", false},
        // Odin: the price is level x 1250 through string().
        {"Odin", R"([{"id":25}])", "[]", 1, "", "", 0, "", true},
        {"Odin", R"([{"id":23},{"id":29}])", "[]", 12, "odin29=15000", "Buy", 66, R"({"Type":"OdinQuest3"})", false},
        {"Odin", R"([{"id":29}])", "[]", 0, "odin29=0", "Buy", 66, R"({"Type":"OdinQuest3"})", false},
        {"Odin", R"([{"id":29}])", "[]", 1, "odin29=1250", "", 0, "", true},
        {"Odin", R"([{"id":28}])", "[]", 1, "odin28", "", 0, "", true},
        {"Odin", R"([{"id":27}])", "[]", 1, "odin27", "", 0, "", true},
        {"Odin", R"([{"id":24},{"id":26}])", "[]", 1, "odin26", "Deliver", 146, R"({"Type":"OdinQuest3"})", false},
        {"Odin", R"([{"id":24}])", "[]", 1, "odin24", "Deliver", 146, R"({"Type":"OdinQuest2"})", false},
        {"Odin", R"([{"id":23},{"id":23}])", "[]", 1, "odin23", "Deliver", 146, R"({"Type":"OdinQuest1"})", false},
        // The soul chain: every window at every stage of the line.
        {"Nhir The Priest", "[]", "[]", 1, "", "", 0, "", true},
        {"Death Archangel", "[]", "[]", 1, "", "", 0, "", true},
        {"A Lonely Soul", "[]", "[]", 1, "", "", 0, "", true},
        {"A Pure Soul", "[]", "[]", 1, "", "", 0, "", true},
        {"Nhir The Priest", "[]", R"([{"id":26},{"id":1}])", 1, "d1", "", 0, "", true},
        {"Death Archangel", "[]", R"([{"id":26}])", 1, "d2", "Deliver", 126, R"({"Type":"itemQuestCheckInferna1"})", false},
        {"A Lonely Soul", "[]", R"([{"id":26}])", 1, "d1", "", 0, "", true},
        {"A Pure Soul", "[]", R"([{"id":26}])", 1, "", "", 0, "", true},
        {"Nhir The Priest", "[]", R"([{"id":28}])", 1, "d4", "Deliver", 126, R"({"Type":"itemQuestCheckInferna2"})", false},
        {"Death Archangel", "[]", R"([{"id":28}])", 1, "d3", "", 0, "", true},
        {"A Lonely Soul", "[]", R"([{"id":28}])", 1, "d4", "Deliver", 126, R"({"Type":"itemQuestCheckInferna2"})", false},
        {"Nhir The Priest", "[]", R"([{"id":28},{"id":30}])", 1, "d5", "", 0, "", true},
        {"A Lonely Soul", "[]", R"([{"id":30},{"id":28}])", 1, "d6", "Deliver", 126, R"({"Type":"itemQuestCheckInferna3"})", false},
        {"Nhir The Priest", "[]", R"([{"id":28},{"id":30},{"id":31}])", 1, "d8", "", 0, "", true},
        {"A Lonely Soul", "[]", R"([{"id":31},{"id":30}])", 1, "d7", "", 0, "", true},
        {"A Pure Soul", "[]", R"([{"id":28},{"id":30},{"id":31},{"id":32}])", 1, "d9", "Take my soul", 126,
         R"({"Type":"itemQuestCheckInferna4"})", false},
        {"Nhir The Priest", "[]", R"([{"id":33}])", 1, "d11", "", 0, "", true},
        {"Death Archangel", "[]", R"([{"id":28},{"id":33}])", 1, "d11", "", 0, "", true},
        {"A Lonely Soul", "[]", R"([{"id":33}])", 1, "d1", "", 0, "", true},
        {"A Pure Soul", "[]", R"([{"id":32},{"id":33}])", 1, "d10", "", 0, "", true},
        // Dallas: mark 8 not allowed wins; mark 7 allowed shows nothing.
        {"Dallas", R"([{"id":7,"allow":false}])", "[]", 1, "dallas7", "Deliver", 146,
         R"({"Type":"RaamuzahQuest","idQuest":1})", false},
        {"Dallas", R"([{"id":8,"allow":0},{"id":7,"allow":1}])", "[]", 1, "dallas8", "", 0, "", true},
        {"Dallas", R"([{"id":7,"allow":false},{"id":8,"allow":false}])", "[]", 1, "dallas8", "", 0, "", true},
        {"Dallas", R"([{"id":7,"allow":true}])", "[]", 1, "", "", 0, "", true},
        // Moraks: quest 26 opened or not.
        {"Moraks", "[]", R"([{"id":26,"opened":false}])", 1, "moraks26", "Deliver", 146,
         R"({"Type":"RaamuzahQuest","idQuest":2})", false},
        {"Moraks", "[]", R"([{"id":26,"opened":true}])", 1, "moraks26Opened", "", 0, "", true},
        // Kazzal: the level gate, then the marks in their order.
        {"Kazzal", R"([{"id":2,"allow":false}])", "[]", 79, "kazzalLow", "", 0, "", true},
        {"Kazzal", R"([{"id":2,"allow":false}])", "[]", 80, "kazzal2Not", "Deliver", 126,
         R"({"Type":"itemQuestCheckJungla1"})", false},
        {"Kazzal", R"([{"id":2,"allow":true},{"id":3,"allow":false}])", "[]", 90, "kazzal3Not", "Deliver", 126,
         R"({"Type":"itemQuestCheckJungla2"})", false},
        {"Kazzal", R"([{"id":2,"allow":true},{"id":3,"allow":true},{"id":4,"allow":false}])", "[]", 90, "kazzal4Not",
         "Deliver", 126, R"({"Type":"itemQuestCheckJungla3"})", false},
        {"Kazzal", R"([{"id":2,"allow":true},{"id":3,"allow":true}])", "[]", 90, "", "", 0, "", true},
        {"Kazzal", R"([{"id":2,"allow":true},{"id":4,"allow":true}])", "[]", 90, "kazzal4", "", 0, "", true},
        // Azzael: the level gate; the farewell's button is inert.
        {"Azzael", R"([{"id":4,"allow":true}])", "[]", 119, "azzaelLow", "", 0, "", true},
        {"Azzael", "[]", "[]", 120, "", "", 0, "", true},
        {"Azzael", R"([{"id":4,"allow":false}])", "[]", 120, "", "", 0, "", true},
        {"Azzael", R"([{"id":4,"allow":true}])", "[]", 120, "azzael4", "Deliver", 126,
         R"({"Type":"itemQuestCheckJungla4"})", false},
        {"Azzael", R"([{"id":4,"allow":true},{"id":6,"allow":false}])", "[]", 150, "azzael6", "Deliver", 126, "", true},
        // The books: the page, nothing sent.
        {"Book1", "[]", "[]", 1, "book1", "", 0, "", true},
        {"Book2", "[]", "[]", 1, "book2", "", 0, "", true},
        {"Book3", "[]", "[]", 1, "book3", "", 0, "", true},
        {"Book4", "[]", "[]", 1, "book4", "", 0, "", true},
        {"Book5", "[]", "[]", 1, "book5", "", 0, "", true},
    };
    RunCases(cases);
}

TEST_F(NpcQuestsTest, CloseButtonsPressesAndTheBoundedStart)
{
    ASSERT_TRUE(EnterWithNpc());
    // The size of the close button, used to press its last reacting corner.
    const int w = Width(987), h = Height(987);
    // Odin's second close reacts from y 10 down, edges included.
    Open("Odin", R"([{"id":23}])", "[]", 1);
    // Two pixels above the first row that reacts, so the window must ignore it.
    Frame(278, 8);
    EXPECT_TRUE(IsOpen());
    Frame(278 + w, 10 + h);
    EXPECT_FALSE(IsOpen());
    // Closing has to let go of the NPC as well as hide the window.
    EXPECT_EQ(Get(GUI(), "npcSelected").Real(), kNoone);
    EXPECT_TRUE(Requests().empty());
    // Dallas has none: the same press leaves it open.
    Open("Dallas", R"([{"id":7,"allow":true}])", "[]", 1);
    // Mark 7 allowed leaves Dallas with nothing to draw and nothing to ask for, so whatever the
    // press did would be due to a close button.
    Frame(278, 10);
    EXPECT_TRUE(IsOpen());

    // Kazzal draws his rows over each other in one pass: the Catacombs,
    // then Mission 2 with the button that sends its request.
    Open("Kazzal", R"([{"id":2,"allow":true},{"id":4,"allow":true},{"id":3,"allow":false}])", "[]", 80);
    Sent().clear();
    std::vector<std::string> dialogues;
    // Takes all the texts at the dialogue's place in the order they were drawn, where RunCases
    // would keep one.
    for (const DrawnText& d : Frame())
        if (d.x == 98 && d.y == 10) dialogues.push_back(d.text);
    EXPECT_EQ(dialogues, (std::vector<std::string>{Expected("kazzal4"), Expected("kazzal3Not")}));
    // The top left corner of the button, the opposite end from the corner RunCases presses.
    Frame(102, 126);
    ASSERT_EQ(Requests().size(), 1u);
    EXPECT_TRUE(SameJson(R"({"Type":"itemQuestCheckJungla2"})", Requests()[0]));
    EXPECT_FALSE(IsOpen());

    // A held button sends once; a press outside every rectangle nothing.
    Open("Herold", R"([{"id":20}])", "[]", 1);
    // Uses whole game steps from here on, not Frame, because Frame lets go of the button after its
    // pass and this part needs it held.
    Step();
    Sent().clear();
    Frame(300, 200);
    EXPECT_TRUE(IsOpen());
    // The point (110, 130) in GUI units, inside the button that starts at (102, 126), written for
    // a scale of 2.
    IO_OnMouseMove(2 * 110, 2 * 130);
    IO_OnMouseButtonDown(1, 2 * 110, 2 * 130);
    // The new press sends the request and closes the window.
    Step();
    // The window comes back while the button is still down. The five steps that follow must send
    // nothing, or a player holding the mouse over a reopened window would start the test again.
    Open("Herold", R"([{"id":20}])", "[]", 1);
    for (int i = 0; i < 5; ++i) Step();
    IO_OnMouseButtonUp(1, 2 * 110, 2 * 130);
    Step();
    // Compared as text, not as JSON, so this also fixes how the message is written: no spaces and
    // Type as its one member.
    EXPECT_EQ(Requests(), std::vector<std::string>{R"({"Type":"BarbarianTest2Start"})"});

    // Moraks asks once for the line and closes, also over other lines' records.
    for (const char* quests : {"[]", R"([{"id":1,"opened":true}])"}) {
        Open("Moraks", "[]", quests, 1);
        Sent().clear();
        // No press is needed: the first step both sends and closes. A record with another id
        // counts the same as no record, since what Moraks looks for is quest 26.
        Step();
        EXPECT_EQ(Requests(), std::vector<std::string>{R"({"Type":"questLogBosses"})"});
        EXPECT_FALSE(IsOpen());
    }

    // Dallas and Kazzal ask at once, then every 5 s of open window.
    for (const char* name : {"Dallas", "Kazzal"}) {
        // The third set holds a mark that belongs to another line, so a non-empty array must not
        // be mistaken for a line already started.
        for (const char* marks : {"[]", "unset", R"([{"id":20,"allow":true}])"}) {
            SCOPED_TRACE(std::string(name) + " " + marks);
            Open(name, marks, "[]", 100);
            Sent().clear();
            Frame();
            EXPECT_EQ(Requests().size(), 1u) << "at once";
            // Starts at 1 because the pass above was the first, which makes 600 in all.
            for (int i = 1; i < 600; ++i) Frame();
            const size_t n = Requests().size();
            // The one-second setting below gives ten requests in 600 passes, so 60 passes count as
            // a second and this run lasts 10 s. At 5 s apart the requests fall at 0 and 5 s, and a
            // third is allowed for one landing right at the end.
            EXPECT_GE(n, 2u);
            EXPECT_LE(n, 3u);
            EXPECT_TRUE(IsOpen());
        }
    }
    // The setting shortens the wait: every second, ten times in 600 passes.
    CallBuiltin("variable_global_set", {ScriptVar("QUEST_START_EVERY"), ScriptVar(1.0)});
    Open("Kazzal", "[]", "[]", 100);
    Sent().clear();
    for (int i = 0; i < 600; ++i) Frame();
    // One at once and then one for every 60 passes: 600 / 60 = 10.
    EXPECT_EQ(Requests().size(), 10u);
    CallBuiltin("variable_global_set", {ScriptVar("QUEST_START_EVERY"), ScriptVar(5.0)});
    // The wait is the line's own: Kazzal asks at once after Dallas.
    Open("Dallas", "[]", "[]", 100);
    Sent().clear();
    Frame();
    // Renames the NPC without Open, which would set npcStartWait to 0 and hide a wait shared
    // between the two lines. The second Kazzal pass shows that he does not repeat himself right
    // away.
    Set(Find(kNpc), "name", ScriptVar("Kazzal"));
    Frame();
    Frame();
    EXPECT_EQ(Requests(), (std::vector<std::string>{R"({"Type":"questLogStartRaamuzah"})",
                                                    R"({"Type":"questLogStartJungla"})"}));
    // Mark 7 present: Dallas asks no more.
    Open("Dallas", R"([{"id":7,"allow":true}])", "[]", 1);
    Sent().clear();
    // Ten passes are far less than the 5 s wait, but Open has cleared it, so a request would
    // already show in the first one.
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_TRUE(Requests().empty());
}

// Feeds the window records and levels of the wrong size or kind. The draw has to fall back to a
// plain reading, such as level 0 or an empty list, and still show what it can.
TEST_F(NpcQuestsTest, BadRecordsAndLevelsNeverRaise)
{
    ASSERT_TRUE(EnterWithNpc());
    std::string many = "[";
    // The ids run through 0 to 19 again and again, none of them a stage of Odin. The one that
    // counts, 23, is added last, so the search has to get through all 10000 before it.
    for (int k = 0; k < 10000; ++k) many += (k ? "," : "") + std::string(R"({"id":)") + std::to_string(k % 20) + "}";
    many += R"(,{"id":23}])";
    Open("Odin", many, "[]", 1);
    const std::vector<DrawnText> odin = Frame();
    // Checked before the texts are indexed. Frame has already left out the header's name, so two
    // is the dialogue and the button's label.
    ASSERT_EQ(odin.size(), 2u) << "stage 23 among 10^4 marks: its text and its button's label";
    EXPECT_EQ(odin[0].text, Expected("odin23"));
    for (const char* name : {"Kazzal", "Azzael", "Odin"}) {
        for (const ScriptVar& level : {ScriptVar("80"), ScriptVar(std::nan(""))}) {
            // Opens with a plain level first, because Open takes a number and could not pass a
            // string; the odd level is written over it on the next line. The records are odd too:
            // quests is a struct and one allow is the text "yes".
            Open(name, R"([{"id":29},{"id":4,"allow":true},{"id":2,"allow":"yes"}])", R"({"id":3})", 1);
            Set(Player(), "level", level);
            const std::vector<DrawnText> texts = Frame();
            ASSERT_FALSE(texts.empty()) << name;
            // A level given as the string "80" must count as 0, not as 80: the price reads 0 and
            // not 80 x 1250 = 100000. For Kazzal, whose gate is at 80, the same string must not
            // open the gate.
            if (std::string(name) == "Odin") EXPECT_EQ(texts[0].text, Expected("odin29=0"));
            else EXPECT_EQ(texts[0].x, 93) << name << ": the lowest level's text";
        }
    }
    // quests as a struct counts as empty.
    Open("Nhir The Priest", "[]", R"({"id":33})", 1);
    // In an array, id 33 would bring up the text d11, so an empty result shows that the struct was
    // not read as a record.
    EXPECT_TRUE(Frame().empty());
}

// Looks at real pixels, so it draws with Step. Frame would send the window to its surface of one
// pixel and leave the screen without it.
TEST_F(NpcQuestsTest, PixelsOfEachWindow)
{
    m_screen.Watch();
    ASSERT_TRUE(EnterWithNpc());
    // What to expect on the screen for one window. buttonY doubles as the flag for a button, and
    // secondClose tells whether the red close button at x 278 is drawn.
    struct Look {
        const char* name;
        const char* marks;
        const char* quests;
        double level;
        double buttonY;  // 0: none
        bool secondClose;
    };
    const Look looks[] = {
        {"Vili", R"([{"id":26}])", "[]", 1, 146, true},
        {"Herold", R"([{"id":20}])", "[]", 1, 126, true},
        {"Odin", R"([{"id":29}])", "[]", 3, 66, true},
        {"A Pure Soul", "[]", R"([{"id":32}])", 1, 126, true},
        {"A Lonely Soul", "[]", R"([{"id":30}])", 1, 126, true},
        {"Death Archangel", "[]", R"([{"id":3}])", 1, 126, true},
        {"Nhir The Priest", "[]", R"([{"id":28}])", 1, 126, true},
        {"Book3", "[]", "[]", 1, 0, false},
        {"Moraks", "[]", R"([{"id":26,"opened":false}])", 1, 146, false},
        {"Dallas", R"([{"id":7,"allow":false}])", "[]", 1, 146, false},
        {"Kazzal", R"([{"id":3,"allow":false}])", "[]", 90, 126, false},
        {"Azzael", R"([{"id":4,"allow":true}])", "[]", 130, 126, false},
    };
    // The art's colours: the panel's fill, the action button's blue, the
    // close button's red.
    const int bw = Width(255), bh = Height(255), cw = Width(987), ch = Height(987);
    for (const Look& l : looks) {
        SCOPED_TRACE(l.name);
        Open(l.name, l.marks, l.quests, l.level);
        Step();
        // The rectangle is about 200 by 256, or 51200 pixels. Asking for 20000 leaves room for the
        // text and buttons drawn over the panel.
        EXPECT_GT(Count(95, 2, 295, 258, 150, 160, 185), 20000) << "the panel";
        EXPECT_GT(White(98, 10, 260, 40), 30) << "white text at (98, 10)";
        // The art is counted from y 6, although the close button takes presses from y 10 down.
        const int red = Count(278, 6, 278 + cw, 6 + ch, 190, 40, 40);
        // A third of the sprite's area is enough, as the art need not be red all over. Windows
        // without this button must show none of that red at all.
        if (l.secondClose) EXPECT_GT(red, cw * ch / 3);
        else EXPECT_EQ(red, 0);
        const int y = int(l.buttonY);
        // The same measure for the action button's blue. Without a button the search covers the
        // strip from y 60 to 200, which takes in the tops 66, 126 and 146 used by the other
        // windows.
        if (l.buttonY > 0) EXPECT_GT(Count(102, y, 102 + bw, y + bh, 46, 111, 216), bw * bh / 3);
        else EXPECT_EQ(Count(102, 60, 102 + bw, 200, 46, 111, 216), 0);
    }
}

TEST_F(NpcQuestsTest, AnUpdateQuestsArrayReachesTheRecords)
{
    ASSERT_TRUE(EnterWithNpc());
    // Entity 1001 is the player, as the records are read back from Player() below.
    Dispatch(R"({"Type":"Deltas","deltas":[{"event":"updateQuests","entityId":1001,)"
             R"("quests":[{"id":28,"opened":true},{"id":30,"opened":false}]}]})");
    const ScriptVar quests = Get(Player(), "quests");
    // The kind and length are checked first, so that At and Member below work on an array that has
    // a second element.
    ASSERT_EQ(quests.Kind(), VALUE_ARRAY);
    ASSERT_EQ(quests.Length(), 2);
    EXPECT_EQ(Member(At(quests, 1), "id").Real(), 30);
    // A struct is still taken; a number is dropped.
    Dispatch(R"({"Type":"Deltas","deltas":[{"event":"updateQuests","entityId":1001,"quests":{"q1":2}}]})");
    EXPECT_EQ(Member(Get(Player(), "quests"), "q1").Real(), 2);
    Dispatch(R"({"Type":"Deltas","deltas":[{"event":"updateQuests","entityId":1001,"quests":5}]})");
    // Still 2 from the struct sent before, so the number neither replaced nor emptied the records.
    EXPECT_EQ(Member(Get(Player(), "quests"), "q1").Real(), 2);
}

// --- Against the dev server: the lines played as a player plays them.

class NpcQuestsRoadTest : public NpcQuestsTest {
protected:
    // Beside the NPC with its window open, one pass (with a press on the
    // action button at y when given); the dialogue drawn last.
    std::string Talk(const char* name, double buttonY = 0)
    {
        // Opens the window anew on each call, so Talk can follow a press that closed it. The NPC
        // must already be in the room, which the test waits for before the first line.
        Beside(name);
        // A word that no expected text has, so a window that drew nothing cannot pass for one
        // whose text is empty.
        std::string dialogue = "<none>";
        for (const DrawnText& d : buttonY > 0 ? Frame(105, buttonY + 5) : Frame())
            if ((d.x == 98 && d.y == 10) || (d.x == 93 && d.y == 51)) dialogue = d.text;
        return dialogue;
    }
    static void Say(const char* line)
    {
        VXObjectBase* gui = FirstInstance(int32_t(kObjGUI));
        // The line is set as a member after parsing, not pasted into the JSON, so it needs no
        // escaping. The message then leaves through the game's own send script, as a chat from the
        // player would.
        ScriptVar chat = CallBuiltin("json_parse", {ScriptVar(R"({"Type":"Chat"})")});
        Set(chat, "textual", ScriptVar(line));
        Compiled_CallScript(dvl_Script_scrSend, gui, gui, chat);
    }
    // The player's record of that id in `member` has the flag (1 true, 0
    // false, -1 either).
    static bool Holds(const char* member, double id, int flag)
    {
        const ScriptVar records = Get(Player(), member);
        // Until the server has answered, the member may not be an array yet. That counts as not
        // granted, so Wait keeps stepping.
        if (records.Kind() != VALUE_ARRAY) return false;
        // The two lists name their flag differently: quests have "opened" and marks have "allow".
        const char* key = std::string(member) == "quests" ? "opened" : "allow";
        // Goes on past a record with the right id and the wrong flag, so one matching record is
        // enough even when an id occurs twice.
        for (int32_t k = 0; k < records.Length(); ++k)
            if (Member(records[k], "id").Real() == id && (flag < 0 || Member(records[k], key).Bool() == (flag == 1)))
                return true;
        return false;
    }
};

// One step of a line: the NPC's dialogue and a press on its button (y, or
// 0 for none), or a chat command; then what the server must grant.
struct RoadStep {
    const char* npc;   // nullptr: the chat line instead
    const char* text;  // key of the dialogue
    double buttonY;
    const char* chat;
    const char* member;  // "accessTeleport", "quests" or "level"; nullptr: nothing awaited
    // For "level" this is the level itself, such as 120, and the flag is not looked at.
    double id;
    int flag;
};

// A new character plays the barbarian tests, the soul chain and the jungle
// line through, and reads a book.
TEST_F(NpcQuestsRoadTest, TheBarbarianTestsTheSoulChainAndJunglaPlayThrough)
{
    // The server is local to the test and is declared before anything that uses it, because the
    // fixture keeps a pointer to it for Wait.
    DevServer server{{"--walk-every", "1000", "--respawn-every", "1000", "--chat-every", "1000"}};
    ASSERT_GT(server.web, 0);
    // Recording starts after the game does, since json_stringify has to be registered before it
    // can be replaced.
    ASSERT_TRUE(Start() && RecordSends());
    ASSERT_TRUE(EnterTheWorld(server)) << Traces();
    // The room and the player's records arrive over several frames. The first mark is needed
    // because Herold's Mission 1 shows only over a non-empty list, and the first quest because
    // Nhir has nothing to say without one.
    ASSERT_TRUE(Wait([&] {
        return NpcNamed("Herold").Kind() != VALUE_UNDEFINED && NpcNamed("Book3").Kind() != VALUE_UNDEFINED &&
               Holds("accessTeleport", 1, 1) && Holds("quests", 1, 1);
    }));
    // The rows build on each other and cannot be reordered. Delivering to the Death Archangel
    // grants quest 28, for instance, and that record is what makes Nhir show d4 two rows later.
    // Level 120 passes both Kazzal's gate at 80 and Azzael's at 120. Kazzal's third mission waits
    // for mark 4 to turn from not allowed to allowed, so there the flag matters and not the id
    // alone.
    const RoadStep line[] = {
        // Herold's four tests: Mission 1 over the first mark, the last passed by a command.
        {"Herold", "herold1", 0, nullptr, nullptr, 0, 0},
        {nullptr, nullptr, 0, "/mark 20", "accessTeleport", 20, 1},
        {"Herold", "herold20", 126, nullptr, "accessTeleport", 21, 1},
        {"Herold", "herold21", 126, nullptr, "accessTeleport", 22, 1},
        {"Herold", "herold22", 0, "/mark 23", "accessTeleport", 23, 1},
        {"Herold", "herold23", 0, nullptr, nullptr, 0, 0},
        // The soul chain, D1 to D11.
        {"Nhir The Priest", "d1", 0, nullptr, nullptr, 0, 0},
        {"Death Archangel", "d2", 126, nullptr, "quests", 28, 1},
        {"Death Archangel", "d3", 0, nullptr, nullptr, 0, 0},
        {"Nhir The Priest", "d4", 126, nullptr, "quests", 30, 1},
        {"Nhir The Priest", "d5", 0, nullptr, nullptr, 0, 0},
        {"A Lonely Soul", "d6", 126, nullptr, "quests", 31, 1},
        {"A Lonely Soul", "d7", 0, nullptr, nullptr, 0, 0},
        {"Nhir The Priest", "d8", 0, "/quest 32", "quests", 32, 1},
        {"A Pure Soul", "d9", 126, nullptr, "quests", 33, 1},
        {"A Pure Soul", "d10", 0, nullptr, nullptr, 0, 0},
        {"Nhir The Priest", "d11", 0, nullptr, nullptr, 0, 0},
        // Jungla: Kazzal's drink, his start and three missions, Azzael's orbs.
        {"Kazzal", "kazzalLow", 0, nullptr, "accessTeleport", 2, 0},  // his first pass starts the line
        {nullptr, nullptr, 0, "/level 120", "level", 120, 0},
        {"Kazzal", "kazzal2Not", 126, nullptr, "accessTeleport", 3, 0},
        {"Kazzal", "kazzal3Not", 126, nullptr, "accessTeleport", 4, 0},
        {"Kazzal", "kazzal4Not", 126, nullptr, "accessTeleport", 4, 1},
        {"Kazzal", "kazzal4", 0, nullptr, nullptr, 0, 0},
        {"Azzael", "azzael4", 126, nullptr, "accessTeleport", 6, 1},
        {"Azzael", "azzael6", 0, nullptr, nullptr, 0, 0},
        // A book: its page, "<Drinks wine>" as written.
        {"Book3", "book3", 0, nullptr, nullptr, 0, 0},
    };
    for (const RoadStep& step : line) {
        SCOPED_TRACE(step.npc ? std::string(step.npc) + " " + step.text : std::string(step.chat));
        if (step.npc) {
            // A pass without a press comes first, so the text is checked even when the press that
            // follows closes the window.
            EXPECT_EQ(Talk(step.npc), Expected(step.text));
            if (step.buttonY > 0) {
                // Clears what the reading pass may have sent, such as Kazzal's start request, so
                // that the count below is the press alone.
                Sent().clear();
                Talk(step.npc, step.buttonY);
                EXPECT_EQ(Requests().size(), 1u);
                EXPECT_FALSE(IsOpen());
            }
        }
        if (step.chat) Say(step.chat);
        if (step.member) {
            // An ASSERT, because the next rows need what this one grants; going on without it
            // would just add failures that follow from the first.
            ASSERT_TRUE(Wait([&] {
                return std::string(step.member) == "level" ? Get(Player(), "level").Real() == step.id
                                                           : Holds(step.member, step.id, step.flag);
            }));
        }
    }
    // A book is a page to read and must send nothing, also against a live server.
    Sent().clear();
    EXPECT_EQ(Talk("Book1"), Expected("book1"));
    EXPECT_TRUE(Requests().empty());
}

}  // namespace
