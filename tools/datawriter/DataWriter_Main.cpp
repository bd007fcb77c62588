// datawriter: writes a game data file from a game's source folder.
//   datawriter <source folder> <output file> [--code <names file>] [--debug]
//   datawriter --clip <output file>   (the demo's two-second video clip)
// With --debug the debug companion file (".vxdebug", one debug record per
// code entry) is written beside the output. The names file is the compiled-code table of the program that will run
// the file, one compiled name per line in code-index order; without it the
// game may name no code.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "GameData_Debug.h"
#include "GameData_Manifest.h"
#include "GameData_VideoClip.h"

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--clip") == 0) {
        VideoClipShape clip;
        clip.width = 160;
        clip.height = 120;
        clip.frames = 50;
        clip.audio = true;
        clip.movingBar = true;
        std::string error;
        if (GameData_WriteVideoClip(argv[2], clip, &error)) return 0;
        std::fprintf(stderr, "datawriter: %s\n", error.c_str());
        return 1;
    }
    const bool withDebug = argc >= 4 && std::strcmp(argv[argc - 1], "--debug") == 0;
    if (withDebug) --argc;
    const bool withCode = argc == 5 && std::strcmp(argv[3], "--code") == 0;
    if (argc != 3 && !withCode) {
        std::fprintf(stderr, "usage: datawriter <source folder> <output file> [--code <names file>] [--debug]\n");
        return 2;
    }
    try {
        GameDataBuilder game;
        std::string error;
        bool ok = !withCode || GameData_ReadCodeNames(argv[4], &game.codeNames, &error);
        ok = ok && GameData_ReadManifest(argv[1], &game, &error) && game.Write(argv[2], &error);
        if (ok && withDebug) {
            DebugCompanionSource debug;
            debug.codeNames = game.codeNames;
            for (const GameDataBytecode& b : game.bytecode)
                debug.bytecode.push_back({b.name, b.source, b.program.debugPairs});
            ok = GameData_WriteDebugCompanion(argv[2], debug, &error);
        }
        if (!ok) {
            std::fprintf(stderr, "datawriter: %s\n", error.c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "datawriter: %s\n", e.what());
        return 1;
    }
    return 0;
}
