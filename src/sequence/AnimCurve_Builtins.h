// The animation-curve builtins (animcurve_*), over the curve table and
// the curve objects of Sequence_Curves.h. Registered for version-2 data
// files only.
#pragma once

void AnimCurve_RegisterBuiltins();
