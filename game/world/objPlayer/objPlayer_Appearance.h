// A player character's appearance, drawn by the Draw events of objPlayer
// and objOtherPlayer: the outfit layers at the drawn position, then the
// skull, party and guild marks beside it.
#pragma once
#include "script/Compiled_Api.h"

void objPlayer_DrawAppearance(VXObjectBase* self, VXObjectBase* other);
