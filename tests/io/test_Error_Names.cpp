// The names error reports give events: keys, mouse, other and async
// subtypes, their ranges and the edges of each, and whole event names.
#include <gtest/gtest.h>

#include <string>

#include "instance/Event_Names.h"
#include "io/Error_Names.h"

namespace {

// Feeds event subtype numbers to the four name functions through one table of cases, then checks
// the full event names that Event_GetName builds. The rows sit on both sides of a range's end, so
// a shifted bound shows up: 123 is still "F12", while 124 is "<unknown>".
TEST(ErrorNames, KeysAndSubtypesByTheirTables)
{
    const struct {
        // Each row carries the function to call, because the same number means different things in
        // different tables: 58 is "Glob Middle Released" for the mouse but "Animation Update" for
        // other events.
        const char* (*name)(int);
        int value;
        const char* want;
    } cases[] = {
        {Error_KeyName, 0, "<no key>"},         {Error_KeyName, 46, "<Delete>"},
        {Error_KeyName, 48, "0-key"},           {Error_KeyName, 90, "Z-key"},
        {Error_KeyName, 91, "<unknown>"},       {Error_KeyName, 96, "Keypad-0"},
        {Error_KeyName, 105, "Keypad-9"},       {Error_KeyName, 108, "<unknown>"},
        {Error_KeyName, 111, "Keypad /"},       {Error_KeyName, 112, "F1"},
        {Error_KeyName, 123, "F12"},            {Error_KeyName, 124, "<unknown>"},
        {Error_KeyName, -1, "<unknown>"},       {Error_MouseEventName, 3, "No Button"},
        {Error_MouseEventName, 21, "Joystick 1 Button 1"}, {Error_MouseEventName, 28, "Joystick 1 Button 8"},
        {Error_MouseEventName, 29, "<unknown>"},           {Error_MouseEventName, 43, "Joystick 2 Button 8"},
        {Error_MouseEventName, 58, "Glob Middle Released"}, {Error_MouseEventName, 59, "<unknown>"},
        {Error_MouseEventName, 61, "Mouse Wheel Down"},    {Error_OtherEventName, 10, "User Defined 0"},
        {Error_OtherEventName, 25, "User Defined 15"},     {Error_OtherEventName, 26, "<unknown>"},
        {Error_OtherEventName, 47, "Outside View 7"},      {Error_OtherEventName, 48, "<unknown>"},
        {Error_OtherEventName, 50, "Boundary View 0"},     {Error_OtherEventName, 58, "Animation Update"},
        {Error_AsyncEventName, 63, "Dialog"},              {Error_AsyncEventName, 80, "Audio Playback Ended"},
        {Error_AsyncEventName, 64, "<unknown>"},
    };
    // Wrapping the result in std::string compares the characters, not the pointers.
    for (const auto& c : cases) EXPECT_EQ(std::string(c.name(c.value)), c.want) << c.value;
}

TEST(ErrorNames, EventNamesUseTheTables)
{
    // The key's table text goes in whole before the fixed " Key", hence "A-key Key".
    EXPECT_EQ(std::string(Event_GetName(5, 65)), "Keyboard Event for A-key Key");
    EXPECT_EQ(std::string(Event_GetName(9, 13)), "Key Press Event for <Enter> Key");
    EXPECT_EQ(std::string(Event_GetName(6, 10)), "Mouse Event for Mouse Enter");
    // Type 7 has two prefixes, and the subtype picks between them: 63 gives "Async Event", 4 gives
    // "Other Event".
    EXPECT_EQ(std::string(Event_GetName(7, 63)), "Async Event: Dialog");
    EXPECT_EQ(std::string(Event_GetName(7, 4)), "Other Event: Room Start");
}

}  // namespace
