// Highscore table; its file format comes with the file layer.
#include "file/Score.h"

#include <string>

namespace {

// Keeps ten entries in memory, highest value first.
struct Entry {
    std::string name = "<nobody>";
    int32_t value = 0;
};
Entry g_table[10];

}  // namespace

void Score_Clear()
{
    for (Entry& e : g_table) e = Entry{};
}

void Score_ReadFile() {}
void Score_WriteFile() {}

void Score_Add(const char* name, int32_t value)
{
    // Equal values stay ahead of the new one, so a tie with the lowest entry is not added: 0 never
    // enters a fresh table.
    int at = 0;
    while (at < 10 && g_table[at].value >= value) ++at;
    if (at == 10) return;
    // Moves from the bottom up, so no entry is overwritten before it is copied.
    for (int i = 9; i > at; --i) g_table[i] = g_table[i - 1];
    g_table[at] = Entry{name ? name : "", value};
}

const char* Score_GetName(int position)
{
    return position >= 1 && position <= 10 ? g_table[position - 1].name.c_str() : "";
}

int32_t Score_GetValue(int position) { return position >= 1 && position <= 10 ? g_table[position - 1].value : 0; }
