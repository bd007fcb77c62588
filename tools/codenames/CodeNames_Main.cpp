// codenames: prints the compiled-code table of the game logic linked into
// the runner, one compiled name per line in code-index order: the names
// file the data writer needs to number a game's code as the runner does.
#include <cstdio>

#include "data/Code_Binding.h"
#include "script/Compiled_Api.h"

int main()
{
    const SCodeLink& link = Compiled_LinkRecord();
    for (uint32_t i = 0; i < link.codeEntryCount; ++i) std::printf("%s\n", link.compiledScripts[i].name);
    return 0;
}
