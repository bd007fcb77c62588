// The script runtime's view of the loaded game, which the loader above it
// reads and keeps: the game's scripts (functions that game code calls by id
// or makes methods of), the member-slot count of new structs, and the game
// file's image (bytecode inside it belongs to the image; name lists hold
// offsets of its strings). The run layer installs the loader's readers at
// start-up; without them the runtime sees no game: no scripts, no slots,
// no image.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "script/Code_Table.h"

// A script of the game: the loader's table (data/Script_Table.h) owns it;
// the runtime reads it through the view.
class CScript {
public:
    CScript() = default;
    virtual ~CScript() { delete code; }
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;

    CCode* GetCode() const { return code; }

    // Scripts bound to compiled code have none.
    CCode* code = nullptr;
    // The script's entry of the compiled-script table, set by binding.
    const SCompiledScript* compiled = nullptr;
    // As read from the chunk: bit 31 is a flag, dropped when binding.
    int32_t codeIndex = -1;
    // In the game file's image.
    const char* name = nullptr;
};

struct GameDataSource {
    // By plain slot, null outside the table or for an empty slot.
    CScript* (*script)(int32_t slot) = nullptr;
    // The script bound to that compiled function, or null.
    CScript* (*scriptByFunction)(CompiledFunction function) = nullptr;
    int32_t (*memberSlotCount)() = nullptr;
    // Whether the address lies inside the loaded image.
    bool (*inImage)(const void* address) = nullptr;
    // The string at that offset of the image, or null.
    const char* (*string)(uint32_t offset) = nullptr;
};
void GameData_SetSource(const GameDataSource& source);

// The view's readers, answering as for no game when one is missing.
CScript* GameData_Script(int32_t slot);
// A script id (slot + 100000) or a plain slot that names a script.
bool GameData_ScriptExists(int32_t id);
CScript* GameData_ScriptByFunction(CompiledFunction function);
int32_t GameData_MemberSlotCount();
bool GameData_InImage(const void* address);
const char* GameData_String(uint32_t offset);
