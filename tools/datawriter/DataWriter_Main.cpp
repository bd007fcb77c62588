// datawriter: writes a game data file from a game's source folder.
//   datawriter <source folder> <output file>
#include <cstdio>
#include <exception>
#include <string>

#include "GameData_Manifest.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: datawriter <source folder> <output file>\n");
        return 2;
    }
    try {
        GameDataBuilder game;
        std::string error;
        if (!GameData_ReadManifest(argv[1], &game, &error) || !game.Write(argv[2], &error)) {
            std::fprintf(stderr, "datawriter: %s\n", error.c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "datawriter: %s\n", e.what());
        return 1;
    }
    return 0;
}
