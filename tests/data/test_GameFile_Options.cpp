// The options chunk from the writer to the loader: the named constants and
// the flag word reach the settings that act on them.
#include "GameFile_Fixture.h"
#include "data/Game_Options.h"
#include "file/LoadSave.h"
#include "file/Options.h"
#include "script/RefArray.h"

namespace {

TEST_F(GameFileTest, OptionsChunkIsWrittenAndRead)
{
    SetCompiledCode(kSampleCode);
    Options_InstallChunkReader();
    Options_Get() = EngineOptions{};
    GameDataBuilder game = SampleGame();
    GameDataOptions options;
    options.flags = OPTIONS_SANDBOX_OFF;
    options.constants = {{"@@DrawColour", "0x00FF00"}, {"@@VersionMajor", "4"}};
    game.options = options;
    ASSERT_TRUE(LoadAndPrepare(game));
    EXPECT_EQ(Options_Get().flags, OPTIONS_SANDBOX_OFF);
    EXPECT_EQ(Options_Get().version[0], 4);
    EXPECT_EQ(Game_Options().drawColour, 0x00FF00u);
    EXPECT_TRUE(LoadSave_Settings().sandboxOff);
    EXPECT_FALSE(Game_Options().showCursor);
    EXPECT_FALSE(RefArray_CopyOnWrite());  // bit 29 clear

    // A second game without the chunk starts from the defaults, not from
    // the first game's options.
    const EngineOptions first = Options_Get();
    Options_Reset();
    const EngineOptions defaults = Options_Get();
    Options_Get() = first;
    ASSERT_TRUE(LoadAndPrepare(SampleGame()));
    EXPECT_EQ(Options_Get().flags, defaults.flags);
    EXPECT_NE(Options_Get().flags, first.flags);
    EXPECT_EQ(Options_Get().version[0], 0);

    LoadSave_Settings().sandboxOff = false;
    Game_Options() = GameOptions{};
    Options_Get() = EngineOptions{};
    RefArray_SetCopyOnWrite(true);
    GameFile_SetChunkReader(GameFile_Tag("OPTN"), nullptr);
    GameFile_SetChunkReset(GameFile_Tag("OPTN"), nullptr);
}

}  // namespace
