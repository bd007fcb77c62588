// The party button's shared reading of the local player's party.
#pragma once
#include "script/Compiled_Api.h"

// The local player's `partyId` while the player is in a party; undefined
// when there is no local player, or its `partyId` is missing or
// pointer_null. The id is only compared, whatever its kind.
ScriptVar btnParty_Party(VXObjectBase* self, VXObjectBase* other);
