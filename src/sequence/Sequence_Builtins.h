// The sequence resource builtins: sequences made, destroyed, read and
// changed (sequence_*), tracks and keyframes made and read
// (sequence_track_*, sequence_keyframe_new, sequence_keyframedata_new),
// the objects a sequence's instance tracks use and the redirection of a
// playing instance's instance tracks. Registered for version-2 data files
// only, with the animation-curve builtins among them, in their group's
// fixed order.
#pragma once

void Sequence_RegisterBuiltins();
