// The monsters' sprite sets: each monster name picks a set, a set holds one
// sprite per action and facing, by sprite index in the game data.
#pragma once
#include <cstdint>
#include <string_view>

#include "script/Script_Var.h"

struct MonsterName {
    std::string_view name;
    int set;
};

// Searched in this order; names on one set share its sprites.
constexpr MonsterName kMonsterNames[26] = {
    {"Phantom", 0},      {"Vampire", 1},       {"Dragon Lord", 2},  {"Goblin", 3},
    {"Behemoth", 4},     {"Cave Beast", 4},    {"Beastinder", 4},   {"Warlock", 5},
    {"Demon", 6},        {"Target Dummy", 7},  {"Dwarf Soldier", 8}, {"Dwarf Guard", 9},
    {"Dwarf", 10},       {"Devourer", 11},     {"Elf", 12},         {"Centipede", 13},
    {"Zombie", 14},      {"Ron The Bone", 14}, {"Gofnaf The Possesive", 14}, {"Cyclops", 15},
    {"Snake", 16},       {"Wolf", 17},         {"Rat", 18},         {"Dragon", 19},
    {"Dragondouser", 19}, {"Tarantula", 20}};

// Stand E, W, N, S, then Walk E, W, N, S.
constexpr int16_t kMonsterSprites[21][8] = {
    {716, 434, 236, 1047, 82, 104, 495, 402},    {923, 102, 448, 947, 223, 1038, 944, 713},
    {187, 276, 828, 575, 756, 42, 48, 641},      {253, 259, 325, 712, 66, 452, 365, 894},
    {44, 855, 816, 968, 748, 49, 305, 599},      {1048, 965, 297, 993, 647, 379, 700, 544},
    {171, 631, 451, 532, 757, 369, 381, 103},    {989, 989, 989, 989, 989, 989, 989, 989},
    {585, 328, 444, 404, 189, 499, 74, 559},     {821, 193, 946, 768, 169, 656, 197, 547},
    {464, 121, 1013, 722, 964, 976, 142, 604},   {2, 688, 837, 654, 2, 688, 837, 654},
    {112, 607, 937, 397, 705, 474, 242, 773},    {318, 334, 449, 1043, 484, 578, 515, 707},
    {531, 400, 472, 144, 154, 970, 1008, 952},   {633, 62, 406, 739, 322, 420, 1031, 995},
    {808, 623, 1017, 822, 349, 672, 576, 72},    {435, 675, 380, 996, 393, 658, 867, 123},
    {110, 75, 222, 1026, 330, 412, 583, 617},    {254, 721, 324, 79, 1037, 69, 776, 852},
    {424, 801, 732, 998, 132, 245, 1021, 4}};

// The set of a monster name, or -1 when the table has none (also for a
// name that is no string). The name is read where it stands.
int Monster_SpriteSet(const RValue& name);

constexpr double kSprTargetMark = 266;
