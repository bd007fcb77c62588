// A player character's name plate, drawn in the first GUI pass (Draw 74)
// of objPlayer and objOtherPlayer: the health bar and the name (staff in
// red with "GM "), relative to the view. Returns false, having drawn
// nothing, while the character is hidden (override_visible false).
#pragma once
#include <string>

#include "script/Compiled_Api.h"

bool objPlayer_DrawPlate(VXObjectBase* self, VXObjectBase* other);

// The window caption for a character's name: "Harlun MMO - " + the name's
// text, with any byte that does not start or continue a valid UTF-8
// sequence replaced by U+FFFD.
std::string objPlayer_Caption(const char* name);
