// The options chunk from the writer to the loader: the named constants and
// the flag word reach the settings that act on them.
#include "GameFile_Fixture.h"
#include "data/Game_Options.h"
#include "file/LoadSave.h"
#include "file/Options.h"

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

    LoadSave_Settings().sandboxOff = false;
    Game_Options() = GameOptions{};
    Options_Get() = EngineOptions{};
    GameFile_SetChunkReader(GameFile_Tag("OPTN"), nullptr);
}

}  // namespace
