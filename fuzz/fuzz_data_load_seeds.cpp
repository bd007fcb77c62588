// Writes the fuzz target's seed corpus: one game data file per seed game.
//   fuzz_data_load_seeds <folder>
#include <cstdio>
#include <string>

#include "Fuzz_GameData.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_data_load_seeds <folder>\n");
        return 2;
    }
    std::vector<GameDataBuilder> seeds = FuzzGame_Seeds();
    for (size_t i = 0; i < seeds.size(); ++i) {
        std::string error;
        const std::string path = std::string(argv[1]) + "/seed" + std::to_string(i) + ".win";
        if (!seeds[i].Write(path, &error)) {
            std::fprintf(stderr, "fuzz_data_load_seeds: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
