// The animation-curve builtins (animcurve_*), over the curve table and
// the curve objects of Sequence_Curves.h. Registered for version-2 data
// files only, in two runs among the sequence builtins
// (Sequence_RegisterBuiltins): the queries, then the makers.
#pragma once

void AnimCurve_RegisterQueryBuiltins();
void AnimCurve_RegisterMakerBuiltins();
