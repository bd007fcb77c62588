// The local player's ban notice (objPlayer's Alarm 0).
#pragma once
#include "script/Compiled_Api.h"

// alarm[0] = room_speed: the first look at the ban a second after Create.
void objPlayer_ArmBanNotice(VXObjectBase* self, VXObjectBase* other);
