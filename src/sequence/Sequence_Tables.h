// The sequence and animation-curve tables as a whole (the timelines are
// Timeline_Table.h's).
#pragma once

// Shutdown, early: empties the animation-curve table (its curves are left
// to the collector's final collection).
void AnimCurve_FreeAll();
// Shutdown, after the fonts: empties the sequence and sequence-instance
// tables and drops the sprites' own sequences the same way; no sequence
// events run.
void Sequence_FreeAll();
// The sequence and sequence-instance tables alone (the sequence chunk's
// start): the sprites' own sequences, read earlier with their sprites,
// stay.
void Sequence_FreeTable();
// The sprites' own sequences alone (with the sprite table's sprites).
void Sequence_FreeSpriteSequences();
