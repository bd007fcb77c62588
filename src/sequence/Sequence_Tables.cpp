// The curve table; the sequence tables are Sequence_Model.cpp's.
#include "sequence/Sequence_Tables.h"

void AnimCurve_FreeAll() {}
