// A rollback game's input: the definition (which label reads which input
// code, in how many bits), this machine's devices packed into the local
// player's bytes once a frame, the per-player blocks the frame sync fills,
// and one player's bytes unpacked into the struct rollback_get_input
// answers, with pressed and released edges from the frame before. Mock
// definitions let a sync test read extra players from this machine's
// devices, live.
//
// Bit layout: fields follow one another from bit 0 (bit n is bit n % 8 of
// byte n / 8), each holding the low bits of its value most significant
// first; the definition is sorted by code, so the layout depends only on the
// set of codes. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "script/RValue.h"

class VXObjectBase;

struct InputDefinition {
    std::string label;
    int32_t keycode = 0;
};

// The bits of a code's field: 8 for the analogue buttons, 9 for the axes,
// 32 for the room mouse, 14 for the window mouse, 1 for everything else.
int32_t RollbackInput_FieldWidth(int32_t code);

// Replaces the definition from a struct's members (a real, or an array of
// reals, per label); the messages of a bad member are raised and the member
// passed over. A definition wider than 240 bits is refused.
void RollbackInput_Define(VXObjectBase* definition);
// The twelve default keys when no definition was made.
void RollbackInput_EnsureDefault();
const std::vector<InputDefinition>& RollbackInput_Definitions();

// Replaces player's mock definition (members in their table's order).
void RollbackInput_DefineMock(int32_t player, VXObjectBase* definition);

// This machine's devices packed by the definition; size in *size.
const uint8_t* RollbackInput_PollLocal(int32_t* size);

// Player's input of the frame being run as a new struct (an empty one for a
// player outside the game); with readMock, the player's mock definition is
// read from this machine's devices over it.
RValue RollbackInput_GetPlayerInput(int32_t player, bool readMock);
