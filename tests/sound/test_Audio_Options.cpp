// The audio system as game code and the game file see it: the status event
// a game receives once it has started, and the options chunk's audio
// setting beside -noaudio.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "RoomGame_Fixture.h"
#include "ds/DS_Map.h"
#include "ds/DS_Table.h"
#include "file/Async_Request.h"
#include "file/Options.h"
#include "script/RefArray.h"
#include "instance/Instance_Builtins.h"
#include "sound/Audio_Main.h"

namespace {

// Read while the test program starts, before any test sets it.
const int32_t g_enabledAtStart = Audio_IsEnabled();

int32_t LiveMaps()
{
    int32_t highest = 0, size = 0;
    return DsMap_Table().CountLive(&highest, &size);
}

std::string TextOf(const RValue& v)
{
    TextBuffer buffer;
    RValue_ToString(&v, &buffer);
    std::string text = buffer.Text();
    TextBuffer_Free(&buffer);
    return text;
}

class AudioGameTest : public RoomGameTest {
protected:
    void SetUp() override
    {
        RoomGameTest::SetUp();
        // The fixture installs the runner's hooks: the options chunk's
        // reader with its audio sink, and the map table behind async maps.
    }
    void TearDown() override
    {
        Async_ForgetPending();
        Options_Get() = EngineOptions{};
        RefArray_SetCopyOnWrite(true);
        Audio_SetNoAudio(false);
        Audio_SetEnabledFlag(false);
        RoomGameTest::TearDown();
    }
    // A game of one obj_f instance with the given options (none: no chunk)
    // whose System event logs async_load's entries as "key=value".
    bool StartGame(std::optional<uint32_t> optionFlags)
    {
        GameDataBuilder game;
        GameDataObject o;
        o.name = "obj_f";
        o.events.push_back({7, 75, EventName("obj_f", 7, 75)});
        game.objects.push_back(o);
        GameDataRoom& room = game.rooms.emplace_back();
        room.name = "room_0";
        room.instances.push_back(GameDataInstance{});
        room.instances.back().object = "obj_f";
        if (optionFlags) {
            game.options = GameDataOptions{};
            game.options->flags = *optionFlags;
        }
        std::map<std::string, EventHandler> handlers;
        handlers[EventName("obj_f", 7, 75)] = [this](VXObjectBase*) {
            const CDS_Map* map = DsMap_Table().Get(Async_LoadMap());
            ASSERT_NE(map, nullptr);
            map->ForEach([&](const DsMapEntry& e) { log.push_back(TextOf(e.key) + "=" + TextOf(e.value)); });
        };
        return Start(game, handlers);
    }
};

// Posted once the game has started, with audio off as well, and handed to
// the System event with exactly its two entries; its map is gone after.
TEST_F(AudioGameTest, StatusEventReachesTheSystemEventOnce)
{
    for (bool audioOn : {false, true}) {
        SCOPED_TRACE(audioOn);
        log.clear();
        ASSERT_TRUE(StartGame(audioOn ? OPTIONS_AUDIO : 0u)) << Log();
        ASSERT_EQ(Audio_IsEnabled(), audioOn ? 1 : 0);
        const int32_t mapsBefore = LiveMaps();
        Audio_PostSystemStatus();
        EXPECT_GT(LiveMaps(), mapsBefore);
        ASSERT_TRUE(Frame());
        ASSERT_TRUE(Frame());
        std::vector<std::string> sorted = log;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::vector<std::string>{"event_type=audio_system_status", "status=available"}));
        EXPECT_EQ(LiveMaps(), mapsBefore);
        RoomGameTest::TearDown();
    }
}

// Audio is off when the process starts; the options chunk's bit 2 turns it
// on or off as the game file is read; -noaudio turns it off whatever the
// game says; a game without the chunk leaves it off.
TEST_F(AudioGameTest, OptionsAndNoAudioSwitchDecideWhetherAudioRuns)
{
    EXPECT_EQ(g_enabledAtStart, 0);
    struct Case {
        std::optional<uint32_t> flags;
        bool noAudio;
        int32_t enabled;
    };
    const Case cases[] = {
        {OPTIONS_AUDIO | OPTIONS_SHOW_CURSOR, false, 1},
        {OPTIONS_SHOW_CURSOR, false, 0},
        {OPTIONS_AUDIO, true, 0},
        {std::nullopt, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flags.value_or(~0u) << " noaudio " << c.noAudio);
        Audio_SetEnabledFlag(false);  // as the process starts
        Audio_SetNoAudio(c.noAudio);
        ASSERT_TRUE(StartGame(c.flags)) << Log();
        Audio_Init();
        EXPECT_EQ(Audio_IsEnabled(), c.enabled);
        Audio_Shutdown();
        RoomGameTest::TearDown();
    }
}

}  // namespace
