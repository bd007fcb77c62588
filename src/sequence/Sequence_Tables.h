// The sequence, animation-curve and timeline tables as a whole.
#pragma once

// Shutdown, early: empties the animation-curve table (its curves are left
// to the collector's final collection).
void AnimCurve_FreeAll();
// Shutdown, after the fonts: empties the sequence and sequence-instance
// tables the same way; no sequence events run.
void Sequence_FreeAll();

// The timeline's name, "<undefined>" when no such timeline exists.
const char* TimeLine_Name(int timelineIndex);
