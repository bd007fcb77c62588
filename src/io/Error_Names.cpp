// Key and event-subtype names for error reports (Error_Names.h).
#include "io/Error_Names.h"

#include <cstddef>
#include <cstdio>

namespace {

// Turns raw key codes and event subtype numbers into readable text for reports. Codes that form
// regular runs are formatted into a static buffer inside the function concerned; the others go
// through Find and Named to the constant tables, which give "<unknown>" when no row matches. Each
// formatting function has a buffer of its own, so a key name and a mouse event name can be held
// together, but two key names can't.
struct NameEntry {
    int value;
    const char* name;
};

const char* Named(const NameEntry* table, int count, int value)
{
    for (int i = 0; i < count; ++i)
        if (table[i].value == value) return table[i].name;
    return "<unknown>";
}

constexpr NameEntry kKeys[] = {
    {0, "<no key>"},     {1, "<any key>"},    {8, "<Backspace>"}, {9, "<Tab>"},      {13, "<Enter>"},
    {16, "<Shift>"},     {17, "<Ctrl>"},      {18, "<Alt>"},      {27, "<Escape>"},  {32, "<Space>"},
    {33, "<Page Up>"},   {34, "<Page Down>"}, {35, "<End>"},      {36, "<Home>"},    {37, "<Left>"},
    {38, "<Up>"},        {39, "<Right>"},     {40, "<Down>"},     {45, "<Insert>"},  {46, "<Delete>"},
    {106, "Keypad *"},   {107, "Keypad +"},   {109, "Keypad -"},  {110, "Keypad ."}, {111, "Keypad /"},
};

constexpr NameEntry kMouse[] = {
    {0, "Left Button"},         {1, "Right Button"},          {2, "Middle Button"},        {3, "No Button"},
    {4, "Left Pressed"},        {5, "Right Pressed"},         {6, "Middle Pressed"},       {7, "Left Released"},
    {8, "Right Released"},      {9, "Middle Released"},       {10, "Mouse Enter"},         {11, "Mouse Leave"},
    {16, "Joystick 1 Left"},    {17, "Joystick 1 Right"},     {18, "Joystick 1 Up"},       {19, "Joystick 1 Down"},
    {31, "Joystick 2 Left"},    {32, "Joystick 2 Right"},     {33, "Joystick 2 Up"},       {34, "Joystick 2 Down"},
    {50, "Glob Left Button"},   {51, "Glob Right Button"},    {52, "Glob Middle Button"},  {53, "Glob Left Pressed"},
    {54, "Glob Right Pressed"}, {55, "Glob Middle Pressed"},  {56, "Glob Left Released"},  {57, "Glob Right Released"},
    {58, "Glob Middle Released"}, {60, "Mouse Wheel Up"},     {61, "Mouse Wheel Down"},
};

constexpr NameEntry kOther[] = {
    {0, "Outside Room"}, {1, "Intersect Boundary"}, {2, "Game Start"},      {3, "Game End"},
    {4, "Room Start"},   {5, "Room End"},           {6, "No More Lives"},   {7, "Animation End"},
    {8, "End Of Path"},  {9, "No More Health"},     {30, "Close Button"},   {58, "Animation Update"},
};

constexpr NameEntry kAsync[] = {
    {60, "Image Loaded"}, {61, "Sound Loaded"},  {62, "HTTP"},          {63, "Dialog"},
    {67, "Cloud"},        {68, "Networking"},    {70, "Social"},        {71, "Push"},
    {72, "Save-Load"},    {73, "Audio Recording"}, {74, "Audio Playback"}, {75, "System Event"},
    {80, "Audio Playback Ended"},
};

// The row count comes from the array type, so rows can be added to a table without keeping a
// separate count in step.
template <size_t N>
const char* Find(const NameEntry (&table)[N], int value)
{
    return Named(table, int(N), value);
}

}  // namespace

const char* Error_KeyName(int key)
{
    // Static so that the text outlives the call; the next formatted key overwrites it, so copy one
    // name before asking for another.
    static char buffer[64];
    // Digit and letter key codes equal their ASCII characters, so the code itself prints as the
    // character: 65 gives "A-key".
    if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90)) {
        std::snprintf(buffer, sizeof buffer, "%c-key", key);
        return buffer;
    }
    if (key >= 96 && key <= 105) {
        std::snprintf(buffer, sizeof buffer, "Keypad-%d", key - 96);
        return buffer;
    }
    // 112 gives "F1" and 123 gives "F12".
    if (key >= 112 && key <= 123) {
        std::snprintf(buffer, sizeof buffer, "F%d", key - 111);
        return buffer;
    }
    return Find(kKeys, key);
}

const char* Error_MouseEventName(int subtype)
{
    static char buffer[32];
    // Two runs of eight buttons, numbered from 1: 21 - 20 and 36 - 35 both give button 1. The
    // direction subtypes around them come from the table.
    if ((subtype >= 21 && subtype <= 28) || (subtype >= 36 && subtype <= 43)) {
        const bool first = subtype <= 28;
        std::snprintf(buffer, sizeof buffer, "Joystick %d Button %d", first ? 1 : 2, subtype - (first ? 20 : 35));
        return buffer;
    }
    return Find(kMouse, subtype);
}

const char* Error_OtherEventName(int subtype)
{
    static char buffer[32];
    // User events count from 0: subtype 10 is "User Defined 0" and 25 is "User Defined 15".
    if (subtype >= 10 && subtype <= 25) {
        std::snprintf(buffer, sizeof buffer, "User Defined %d", subtype - 10);
        return buffer;
    }
    // Both runs start at a multiple of ten, so the last digit is the view number: 43 gives
    // "Outside View 3". Subtype 58 must stay out of the range, as the table names it "Animation
    // Update".
    if ((subtype >= 40 && subtype <= 47) || (subtype >= 50 && subtype <= 57)) {
        std::snprintf(buffer, sizeof buffer, "%s View %d", subtype < 50 ? "Outside" : "Boundary", subtype % 10);
        return buffer;
    }
    return Find(kOther, subtype);
}

const char* Error_AsyncEventName(int subtype) { return Find(kAsync, subtype); }
