// The live-wallpaper configuration: definitions turned into values, the
// messages the wallpaper host gets and sends over the real link (to a
// scripted host on this machine), updates, resets, bad input, the lifetime
// of replaced configurations, and the unsupported app-platform builtins.
#include <gtest/gtest.h>

#include <json-c/json.h>

#include <poll.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Rollback_Fixture.h"
#include "file/Json.h"
#include "host/Error.h"
#include "instance/CEvent.h"
#include "instance/Object_Table.h"
#include "net/NetworkManager.h"
#include "net/peer/Peer.h"
#include "rollback/Rollback_Builtins.h"
#include "rollback/Wallpaper_Config.h"
#include "room/Room.h"
#include "script/Builtin_Table.h"
#include "script/Builtin_Variables.h"
#include "script/GC_Barrier.h"
#include "script/GC_Main.h"
#include "script/Object_Semantics.h"
#include "script/Object_Table.h"
#include "script/RefArray.h"
#include "script/RefString.h"

namespace {

// Gives the value's plain JSON text. An int32 prints as 5 and a real as 5.0, so comparisons built
// on this text also check the number's kind. The string is copied out before the JSON object is
// put, and the put is skipped for a null object.
std::string Text(const RValue& v)
{
    json_object* j = Json_FromValue(&v);
    std::string text = Json_ToText(j, JSON_PLAIN);
    if (j) json_object_put(j);
    return text;
}

// JSON texts equal as documents (member order aside).
::testing::AssertionResult SameJson(const std::string& got, const std::string& want)
{
    json_object* a = json_tokener_parse(got.c_str());
    json_object* b = json_tokener_parse(want.c_str());
    // json-c holds an integer and a double to be different types, so {"speed":5} does not equal
    // {"speed":5.0}; the tests rely on this to tell an int32 from a real. Text that does not parse
    // gives null and fails the comparison instead of matching other bad text.
    const bool same = a && b && json_object_equal(a, b);
    if (a) json_object_put(a);
    if (b) json_object_put(b);
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got << "\n  expected: " << want;
}

// Puts the length in front of the text as four bytes, lowest first, the same frame that
// PumpAndRead takes apart. A text of 300 bytes (0x12C) starts with 2C 01 00 00. The length counts
// the text alone, without these four bytes.
std::string Framed(const std::string& text)
{
    uint32_t n = uint32_t(text.size());
    return std::string{char(n), char(n >> 8), char(n >> 16), char(n >> 24)} + text;
}

// Runs the link until a whole message from it waits for the host, then
// reads it (false when none comes within about five seconds).
bool PumpAndRead(PeerConn& c, std::string* text)
{
    // Link and host share this thread, so the link has to be run here for anything to arrive. Each
    // turn waits at most 1 ms for the socket, which over 5000 turns makes the five seconds. With
    // four bytes already in pending, the length of the next message is at hand and no waiting is
    // needed.
    for (int i = 0; i < 5000 && c.pending.size() < 4; ++i) {
        NetworkManager_ProcessAt(1000);
        pollfd p{c.fd, POLLIN, 0};
        if (poll(&p, 1, 1) > 0) break;
    }
    std::string head;
    if (!c.ReadExact(4, &head)) return false;
    // Read as unsigned bytes: where char is signed, a length byte of 0xC8 would widen to
    // 0xFFFFFFC8 and spoil the sum.
    const auto* p = reinterpret_cast<const uint8_t*>(head.data());
    const uint32_t n = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return c.ReadExact(n, text);
}

// Starts a game of one room with one listening instance, whose event handler writes the
// configuration it sees to log. A test therefore counts events by the size of log and reads the
// state at each event from its text, while errors and said gather the reported errors and the
// console output.
class WallpaperTest : public RollbackTest {
protected:
    void SetUp() override
    {
        RoomGameTest::SetUp();
        GameDataBuilder game;
        GameDataObject o;
        o.name = "obj_listener";
        o.events = {{EVENT_OTHER, 79, EventName("obj_listener", EVENT_OTHER, 79)}};
        game.objects.push_back(o);
        GameDataRoom& room = game.rooms.emplace_back();
        room.name = "room_a";
        GameDataInstance& i = room.instances.emplace_back();
        i.object = "obj_listener";
        ASSERT_TRUE(Start(game, {{EventName("obj_listener", EVENT_OTHER, 79), [this](VXObjectBase*) {
                                      RValue values = RValue_Undefined();
                                      // The value starts as unset, and a failed read is logged as
                                      // its own text, so an event fired without a configuration
                                      // would show up in log rather than pass unnoticed.
                                      values.kind = VALUE_UNSET;
                                      if (!Wallpaper_GetConfig(nullptr, 0, &values)) {
                                          log.push_back("event:unset");
                                          return;
                                      }
                                      // The prefix "event:" is six characters long, which is why
                                      // the tests compare log[0].substr(6). A change to the prefix
                                      // must change those offsets too.
                                      log.push_back("event:" + Text(values));
                                      RValue_Release(&values);
                                  }}}));
        int id;
        // The builtin table outlives a single test, so the functions are registered when the first
        // test finds them absent and left alone afterwards. The Windows group goes in before the
        // wallpaper group, and one wallpaper name stands as the sign for both.
        if (!Function_Find("wallpaper_set_config", &id)) {
            Function_Windows8_Init();
            Function_Wallpaper_Init();
        }
        // errors and said are shared by the tests of the process, since the hooks below capture
        // nothing and can reach only static storage. Each test has to empty them before it starts.
        errors.clear();
        Error_State() = ErrorState{};
        Error_SetScriptHooks(nullptr, [](const char* message, const char*, const char*, int,
                                         const std::vector<std::string>&) { errors.emplace_back(message); });
        said.clear();
        Console_Settings().overlayLogHook = [](const char* text) { said += text; };
    }
    void TearDown() override
    {
        // Unhooked first, so that nothing the shutdowns print is added to said. The link is closed
        // before the configuration behind it is dropped.
        Console_Settings().overlayLogHook = nullptr;
        NetworkManager_Shutdown();
        Wallpaper_Shutdown();
        RollbackTest::TearDown();
    }

    // Goes through the builtin by its name, as a script's call would, so argument passing is
    // tested along with the parsing.
    static void SetConfig(RValue definition) { Call("wallpaper_set_config", {definition}); }

    // A definition item; members holding undefined are left out.
    static RValue Item(const char* type, const char* name, RValue value, RValue children = RValue_Undefined())
    {
        // A null type or name leaves that member out altogether, which is a different input from
        // an empty string. The parser's handling of untyped and nameless items is tested this way.
        VXObjectBase* item = NewStruct();
        if (type) Set(item, "type", Str(type));
        if (name) Set(item, "name", Str(name));
        if (value.Kind() != VALUE_UNDEFINED) Set(item, "value", value);
        if (children.Kind() != VALUE_UNDEFINED) Set(item, "children", children);
        return Obj(item);
    }
    static RValue Int32(int32_t i)
    {
        // Built by hand to get a true int32. A real 5 would print as 5.0, and the tests could not
        // show that the defined value keeps its kind until a reset.
        RValue v = RValue_Undefined();
        v.v32 = i;
        v.kind = VALUE_INT32;
        return v;
    }
    static RValue Bool(bool b)
    {
        RValue v = RValue_Undefined();
        v.InitBool(b);
        return v;
    }
    // The demo's kind of definition: speed (int32 5) and a section "look"
    // with a colour text.
    static RValue Definition()
    {
        // Builds new structs on each call. The speed item names its type and the tint item has
        // none, yet both become plain values; the section becomes a nested object.
        return Array({Item("property", "speed", Int32(5)),
                      Item("section", "look", RValue_Undefined(), Array({Item(nullptr, "tint", Str("#FF8800"))}))});
    }
    // The current values as text, or "none" while no configuration exists, so a test can compare
    // both states in the same way.
    static std::string Values()
    {
        VXObjectBase* v = Wallpaper_Values();
        return v ? Text(Obj(v)) : "none";
    }

    static inline std::string said;
};

// What Definition() turns into. The 5 is written as an integer on purpose: SameJson would refuse
// 5.0 here.
constexpr const char* kValues = R"({"speed":5,"look":{"tint":"#FF8800"}})";

TEST_F(WallpaperTest, DefinitionTable)
{
    // No configuration yet: the variable has no value, host messages
    // change nothing.
    RValue none = RValue_Undefined();
    EXPECT_FALSE(Wallpaper_GetConfig(nullptr, 0, &none));
    NetworkManager_HandleMessage(R"({"type":"config_update","value":{"speed":1}})");
    NetworkManager_HandleMessage(R"({"type":"config_reset"})");
    NetworkManager_HandleMessage(R"({"type":"connected","value":{"speed":1}})");
    EXPECT_EQ(Values(), "none");
    EXPECT_TRUE(log.empty());

    SetConfig(Definition());
    EXPECT_TRUE(SameJson(Values(), kValues));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(SameJson(log[0].substr(6), kValues));
    EXPECT_TRUE(errors.empty());
    // Kept to compare by address after the table, which shows that an accepted definition brings a
    // new values struct instead of refilling the old one.
    VXObjectBase* first = Wallpaper_Values();

    struct Case {
        const char* what;
        RValue definition;
        std::vector<std::string> errors;
        const char* values;  // null: the previous configuration stays
    };
    // A definition is taken whole or not at all: in the second case speed 2 comes before the bad
    // list and is still dropped. A failure inside the array adds the general parse line after its
    // own message, while a definition that is no array gives one message. In the last case the
    // nameless section is skipped without a look at its children, since their number 1 would be an
    // error, and "Section" with a capital is an ordinary property, so s is 4.
    Case cases[] = {
        {"a struct", Obj(NewStruct()), {"Error in ZidaRivirizod config definition. Expected array."}, nullptr},
        {"an array value",
         Array({Item(nullptr, "speed", Real(2)), Item(nullptr, "list", Array({Real(1)}))}),
         {"Error in ZidaRivirizod config definition. Unsupported value of property 'list' of kind '2'.",
          "Error parsing ZidaRivirizod initial config."},
         nullptr},
        {"a member that is no object",
         Array({Real(3)}),
         {"Error in ZidaRivirizod config definition. Array members should be objects.",
          "Error parsing ZidaRivirizod initial config."},
         nullptr},
        {"children that are no array",
         Array({Item("section", "look", RValue_Undefined(), Real(1))}),
         {"Error in ZidaRivirizod config definition. Expected array in children property in section.",
          "Error parsing ZidaRivirizod initial config."},
         nullptr},
        {"bools and a later name winning",
         Array({Item(nullptr, "on", Bool(true)), Item(nullptr, "off", Bool(false)), Item("x", "n", Real(1)),
                Item("x", "n", Str("two"))}),
         {},
         R"({"on":1.0,"off":0.0,"n":"two"})"},
        {"items without name or value, a nameless section, an empty item",
         Array({Item(nullptr, nullptr, Real(1)), Item(nullptr, "novalue", RValue_Undefined()),
                Item("section", nullptr, RValue_Undefined(), Array({Real(1)})), Obj(NewStruct()),
                Item("Section", "s", Real(4))}),
         {},
         R"({"s":4.0})"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        errors.clear();
        log.clear();
        // The cases run in order on one configuration, so a rejected definition is measured
        // against whatever the case before it left.
        VXObjectBase* before = Wallpaper_Values();
        SetConfig(c.definition);
        EXPECT_EQ(errors, c.errors);
        if (c.values) {
            EXPECT_TRUE(SameJson(Values(), c.values));
            EXPECT_EQ(log.size(), 1u);
        } else {
            // Compared by address, not by text: a struct rebuilt with equal values would count as
            // a change. A rejected definition also fires no event.
            EXPECT_EQ(Wallpaper_Values(), before);
            EXPECT_TRUE(log.empty());
        }
    }
    EXPECT_NE(Wallpaper_Values(), first);
    // A bool reads back as a real.
    SetConfig(Array({Item(nullptr, "on", Bool(true))}));
    // Read through the getter that the event handler uses, because the JSON text shows the number
    // but not how a script would receive it.
    RValue values = RValue_Undefined();
    ASSERT_TRUE(Wallpaper_GetConfig(nullptr, 0, &values));
    RValue on = RValue_Undefined();
    JS_GetOwnProperty(values.obj, &on, "on");
    EXPECT_EQ(on.Kind(), VALUE_REAL);
    EXPECT_EQ(on.val, 1.0);
}

TEST_F(WallpaperTest, UpdatesAndBadInputFromTheHost)
{
    SetConfig(Definition());
    log.clear();
    struct Case {
        const char* message;
        const char* values;
        size_t events;
        const char* error;
    };
    // Numbers from the host arrive as reals, so 7 becomes 7.0 and true becomes 1.0. The integer
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so it stays a 64-bit integer and
    // prints as hex 20000000000001 between its marks. An unsupported array inside the object
    // reports an error and still fires the event, whereas a value that is no object reports and
    // fires nothing. A missing value or an unknown type is passed over silently.
    const Case cases[] = {
        {R"({"type":"config_update","value":{"speed":7}})", R"({"speed":7.0,"look":{"tint":"#FF8800"}})", 1,
         nullptr},
        // A nested object for a property ends that level; the event fires.
        {R"({"type":"config_update","value":{"speed":{"x":1}}})", R"({"speed":7.0,"look":{"tint":"#FF8800"}})", 1,
         nullptr},
        // Ending a nested level leaves the level above going.
        {R"({"type":"config_update","value":{"look":{"tint":{"x":1}},"extra":"a\"b\n\u0001"}})",
         R"({"speed":7.0,"look":{"tint":"#FF8800"},"extra":"a\"b\n\u0001"})", 1, nullptr},
        {R"({"type":"config_update","value":{"look":{"new":true,"big":1e300,"wide":9007199254740993}}})",
         R"({"speed":7.0,"look":{"tint":"#FF8800","new":1.0,"big":1e300,"wide":"@i64@20000000000001$i64$"},
            "extra":"a\"b\n\u0001"})",
         1, nullptr},
        {R"({"type":"config_update","value":{"speed":[1]}})", nullptr, 1,
         "Error in ZidaRivirizod config update. Unsupported value of property 'speed' of kind '2'."},
        {R"({"type":"config_update","value":[1]})", nullptr, 0,
         "Error in ZidaRivirizod config update. Expected object as argument."},
        {R"({"type":"config_update","value":3})", nullptr, 0,
         "Error in ZidaRivirizod config update. Expected object as argument."},
        {R"({"type":"config_update"})", nullptr, 0, nullptr},
        {R"({"type":"config_update","value":{"speed":)", nullptr, 0, "JSON parse error of packet."},
        {R"([1,2])", nullptr, 0, "Unsupported structure of packet."},
        {R"({"type":7,"value":{"speed":1}})", nullptr, 0, nullptr},
        {R"({"type":"other","value":{"speed":1}})", nullptr, 0, nullptr},
    };
    // Updates pile up: each case starts from the values the previous one left, and a null in the
    // table means they stay as they were. Reordering the cases would change the expected texts.
    std::string values = Values();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        errors.clear();
        log.clear();
        NetworkManager_HandleMessage(c.message);
        if (c.values) values = c.values;
        EXPECT_TRUE(SameJson(Values(), values));
        EXPECT_EQ(log.size(), c.events);
        EXPECT_EQ(errors, c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{});
    }
    // A reset restores the defined values as JSON gives them back (the
    // int32 as a real); what updates added stays.
    log.clear();
    // Here speed goes from 7.0 back to 5.0 and tint is set to its defined text again, while new,
    // big, wide and extra, which the definition does not mention, survive.
    NetworkManager_HandleMessage(R"({"type":"config_reset"})");
    EXPECT_TRUE(SameJson(Values(), R"({"speed":5.0,"look":{"tint":"#FF8800","new":1.0,"big":1e300,
        "wide":"@i64@20000000000001$i64$"},"extra":"a\"b\n\u0001"})"));
    EXPECT_EQ(log.size(), 1u);
    RValue speed = RValue_Undefined();
    JS_GetOwnProperty(Wallpaper_Values(), &speed, "speed");
    EXPECT_EQ(speed.Kind(), VALUE_REAL);
    // Outside wallpaper mode nothing was sent or reported.
    EXPECT_EQ(said.find("Wallpaper message"), std::string::npos);
}

TEST_F(WallpaperTest, HostConversationOverTheLink)
{
    // Declared before the link exists: nothing is sent.
    SetConfig(Definition());
    // The declaration itself fired one event; clearing it lets the counts below cover the host's
    // messages alone.
    log.clear();
    PeerServer host;
    NetworkManager_StartAt("127.0.0.1", host.Port());
    PeerConn c = host.Accept(5000);
    ASSERT_GE(c.fd, 0);
    std::string ping, definition, config, afterReset, newDefinition, newConfig;
    // The ping is the link's first message and must be read before the rest, as PumpAndRead hands
    // over messages strictly in the order sent.
    ASSERT_TRUE(PumpAndRead(c, &ping));
    EXPECT_EQ(ping, R"({"type": "ping"})");

    c.WriteAll(Framed(R"({"type":"connected"})"));
    // The host's "connected" is answered with two messages, the definition first and the values
    // second. Neither fires an event, because no value changed.
    ASSERT_TRUE(PumpAndRead(c, &definition));
    ASSERT_TRUE(PumpAndRead(c, &config));
    EXPECT_TRUE(SameJson(definition, R"({"type":"config_definition","value":[{"type":"property","name":"speed",
        "value":5},{"type":"section","name":"look","children":[{"name":"tint","value":"#FF8800"}]}]})"));
    EXPECT_TRUE(SameJson(config, std::string(R"({"type":"config","value":)") + kValues + "}"));
    EXPECT_TRUE(log.empty());

    // Three frames in one write, so the link has to split them itself. Updates are not echoed to
    // the host: the next message it reads is already the answer to the reset, with speed back at
    // 5.0 and the added "other" kept.
    c.WriteAll(Framed(R"({"type":"config_update","value":{"speed":7}})") +
               Framed(R"({"type":"config_update","value":{"other":"x"}})") + Framed(R"({"type":"config_reset"})"));
    ASSERT_TRUE(PumpAndRead(c, &afterReset));
    // The int32 initial value comes back from the reset as a real.
    EXPECT_TRUE(SameJson(afterReset, R"({"type":"config","value":{"speed":5.0,"look":{"tint":"#FF8800"},
        "other":"x"}})"));
    // One event for each of the two updates and one for the reset. The first entry shows speed
    // 7.0, so the event ran between the messages and not after the whole batch.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_TRUE(SameJson(log[0].substr(6), R"({"speed":7.0,"look":{"tint":"#FF8800"}})"));

    // A new definition while connected goes out at once.
    SetConfig(Array({Item(nullptr, "speed", Real(1))}));
    ASSERT_TRUE(PumpAndRead(c, &newDefinition));
    ASSERT_TRUE(PumpAndRead(c, &newConfig));
    EXPECT_TRUE(SameJson(newDefinition, R"({"type":"config_definition","value":[{"name":"speed","value":1.0}]})"));
    EXPECT_TRUE(SameJson(newConfig, R"({"type":"config","value":{"speed":1.0}})"));
    EXPECT_EQ(log.size(), 4u);
    EXPECT_TRUE(errors.empty());
    close(c.fd);
}

TEST_F(WallpaperTest, MessagesTooLongForTheLinkStayHere)
{
    PeerServer host;
    NetworkManager_StartAt("127.0.0.1", host.Port());
    PeerConn c = host.Accept(5000);
    ASSERT_GE(c.fd, 0);
    std::string ping, config;
    ASSERT_TRUE(PumpAndRead(c, &ping));
    // The host has not answered "connected" here; an open link is enough for a new definition to
    // be sent. The blob alone has NetworkManager_MaxMessage characters, so with the JSON around it
    // the definition must exceed the limit.
    SetConfig(Array({Item(nullptr, "n", Real(1)), [] {
                         // Its text makes the definition too long; the item
                         // itself has no value and adds nothing.
                         VXObjectBase* big = NewStruct();
                         Set(big, "name", Str("pad"));
                         Set(big, "blob", Str(std::string(NetworkManager_MaxMessage, 'x').c_str()));
                         return Obj(big);
                     }()}));
    // The first message after the ping is the configuration, which shows that the long definition
    // was dropped whole and did not hold up the short message behind it.
    ASSERT_TRUE(PumpAndRead(c, &config));
    EXPECT_NE(said.find("Wallpaper message of "), std::string::npos) << said;
    EXPECT_NE(said.find(" bytes is too long for the link.\n"), std::string::npos);
    EXPECT_TRUE(SameJson(config, R"({"type":"config","value":{"n":1.0}})"));
    close(c.fd);
}

TEST_F(WallpaperTest, ReplacedConfigurationsAreCollected)
{
    // Forces the collector on for this test and turns it off again at the end, as the setting
    // would otherwise carry over to later tests.
    GC_SetForcedOn(true);
    // The first plain struct makes the shared prototype it links to.
    SetConfig(Definition());
    // One configuration is made and dropped before counting, so objects that are created once and
    // then stay are part of the baseline and not mistaken for a leak.
    Wallpaper_Shutdown();
    GC_FullCollect();
    const int32_t start = GCObjectTable_Get().count;
    RValue definition = Definition();
    for (int i = 0; i < 1000; ++i) {
        RValue copy = RValue_Undefined();
        // Each call gets its own copy, which leaves the original definition usable for the next
        // turn and for the last call below.
        RValue_CopyInit(&copy, &definition);
        SetConfig(copy);
    }
    // A script still holding an old values struct keeps it.
    VXObjectBase* held = Wallpaper_Values();
    // The root stack stands in for a script's reference. The next SetConfig replaces this struct,
    // so without the push the full collection would be free to take it and the reads after it
    // would touch a dead object.
    GCRootStack_Push(held);
    SetConfig(definition);
    GC_FullCollect();
    ASSERT_GE(held->tableIndex, 0);
    RValue speed = RValue_Undefined();
    JS_GetOwnProperty(held, &speed, "speed");
    EXPECT_EQ(speed.AsReal(), 5);
    // With the root gone, the second collection can take the old struct. Of the 1001
    // configurations set since the baseline, the last one alone remains.
    GCRootStack_PopOne();
    GC_FullCollect();
    // One configuration: its message, values and section struct.
    EXPECT_EQ(GCObjectTable_Get().count, start + 3);
    EXPECT_TRUE(SameJson(Values(), kValues));
    Wallpaper_Shutdown();
    GC_FullCollect();
    EXPECT_EQ(GCObjectTable_Get().count, start);
    GC_SetForcedOn(false);
}

TEST_F(WallpaperTest, UnsupportedPlatformBuiltinsAnswerZero)
{
    struct Case {
        const char* name;
        std::vector<RValue> args;
        const char* notice;
    };
    Case cases[] = {
        {"win8_device_touchscreen_available", {}, "Windows8 functionality not supported\n"},
        {"uwp_device_touchscreen_available", {}, "Windows UWP functionality not supported\n"},
        {"uwp_appbar_add_element",
         {Str("a"), Real(1), Array({Real(2)}), Obj(NewStruct()), RValue_Undefined(), Int32(3), Bool(true)},
         "Windows UWP functionality not supported\n"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Called twice to show that the notice is printed on each call and not just the first
        // time.
        for (int round = 0; round < 2; ++round) {
            said.clear();
            std::vector<RValue> args;
            // The calls work on copies, so the table's own arguments last for both rounds and are
            // released once after them.
            for (const RValue& a : c.args) {
                RValue copy = RValue_Undefined();
                RValue_CopyInit(&copy, &a);
                args.push_back(copy);
            }
            // Starts as undefined, so the real 0 checked below must have been written by the
            // builtin.
            RValue result = RValue_Undefined();
            Call(c.name, args, &result);
            EXPECT_EQ(result.Kind(), VALUE_REAL);
            EXPECT_EQ(result.val, 0.0);
            EXPECT_EQ(said, c.notice);
        }
        for (RValue& a : c.args) RValue_Release(&a);
    }
    EXPECT_TRUE(errors.empty());
    // Registration: 33 win8_ names before 21 uwp_ names, with their counts.
    int first = -1, last = -1, appbar = -1;
    ASSERT_TRUE(Function_Find("win8_livetile_tile_notification", &first));
    ASSERT_TRUE(Function_Find("uwp_device_touchscreen_available", &last));
    ASSERT_TRUE(Function_Find("win8_appbar_add_element", &appbar));
    // 33 and 21 names make 54 in a row, so the last index lies 53 after the first. A name added,
    // removed or moved between the two ends changes this difference.
    EXPECT_EQ(last - first, 53);
    const char* name = nullptr;
    BuiltinFunction f = nullptr;
    int count = -1;
    // The win8_ form is registered with six arguments and the uwp_ form with seven, which is the
    // number the last case above passes.
    Function_Get(appbar, &name, &f, &count);
    EXPECT_EQ(count, 6);
    ASSERT_TRUE(Function_Find("uwp_appbar_add_element", &appbar));
    Function_Get(appbar, &name, &f, &count);
    EXPECT_EQ(count, 7);
}

}  // namespace
