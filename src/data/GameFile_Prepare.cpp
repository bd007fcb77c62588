// Preparing the loaded game before the main loop starts (PrepareGame). The
// subsystems above the loader take part through their hooks, each at its
// place in the order.
#include "data/Game_File.h"
#include "data/Script_Table.h"
#include "host/Console.h"

namespace {

GameFilePrepareHooks& PrepareHooks()
{
    static GameFilePrepareHooks hooks;
    return hooks;
}

bool Failed(const char* message)
{
    GameFile_ShowMessage(message);
    return false;
}

}  // namespace

void GameFile_SetPrepareHooks(const GameFilePrepareHooks& hooks) { PrepareHooks() = hooks; }

void GameFile_ShowMessage(const char* text)
{
    if (const auto show = GameFile_Settings().showMessage) {
        show(text);
        return;
    }
    MainConsole.Output("%s\n", text);
}

bool PrepareGame()
{
    const GameFilePrepareHooks& hooks = PrepareHooks();
    const GameFileTimelineHooks& tables = GameFile_TimelineHooks();
    QuietConsole.Output("Audio_Init()\n");
    if (hooks.audio) hooks.audio();
    // The run's timing and globals are reset before the global code runs,
    // so what that code sets (score, lives, the cursor) stays.
    QuietConsole.Output("Game_Prepare()\n");
    if (hooks.timing) hooks.timing();
    QuietConsole.Output("Script_Prepare() \n");
    if (!Script_Prepare()) return Failed("Failed to compile the scripts.");
    QuietConsole.Output("TimeLine_Prepare() \n");
    if (tables.prepare && !tables.prepare()) return Failed("Failed to compile the actions in the time lines.");
    QuietConsole.Output("Object_Prepare() \n");
    if (hooks.objects && !hooks.objects()) return Failed("Failed to compile the actions in the objects.");
    QuietConsole.Output("Room_Prepare() \n");
    if (tables.prepareSequences && !tables.prepareSequences()) return Failed("Failed to prepare Sequences");
    if (hooks.audioGroups) hooks.audioGroups();
    if (hooks.saveRenderState) hooks.saveRenderState();
    QuietConsole.Output("Finished PrepareGame() \n");
    return true;
}
