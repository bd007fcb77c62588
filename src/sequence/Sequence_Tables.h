// The sequence and animation-curve tables as a whole (the timelines are
// Timeline_Table.h's).
#pragma once

// Shutdown, early: empties the animation-curve table (its curves are left
// to the collector's final collection).
void AnimCurve_FreeAll();
// Shutdown, after the fonts: empties the sequence and sequence-instance
// tables the same way; no sequence events run.
void Sequence_FreeAll();
