// The script runtime's view of the loaded game (see GameData_View.h).
#include "script/GameData_View.h"

#include "script/Builtin_Table.h"

namespace {
// Passes the runtime's questions about the game to function pointers held in one shared record,
// which GameData_SetSource replaces whole. A missing pointer is answered with null, false or zero,
// so the readers also work before a source is set.
GameDataSource g_source;
}  // namespace

void GameData_SetSource(const GameDataSource& source) { g_source = source; }

CScript* GameData_Script(int32_t slot) { return g_source.script ? g_source.script(slot) : nullptr; }

bool GameData_ScriptExists(int32_t id)
{
    // Slot 7 can be given as 7 or as kFunctionIdScript + 7.
    return GameData_Script(id >= kFunctionIdScript ? id - kFunctionIdScript : id) != nullptr;
}

CScript* GameData_ScriptByFunction(CompiledFunction function)
{
    return g_source.scriptByFunction ? g_source.scriptByFunction(function) : nullptr;
}

int32_t GameData_MemberSlotCount() { return g_source.memberSlotCount ? g_source.memberSlotCount() : 0; }

bool GameData_InImage(const void* address) { return g_source.inImage && g_source.inImage(address); }

const char* GameData_String(uint32_t offset) { return g_source.string ? g_source.string(offset) : nullptr; }
