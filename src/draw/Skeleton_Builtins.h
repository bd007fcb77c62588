// The skeleton builtins: animation, skins, attachments, slots, bones,
// bounds, the sprite lists and the skeleton drawing. Instances hold no
// skeleton state yet, so each builtin on a caller's state gives its failure
// value; the sprite lists and draw_skeleton read the sprite.
#pragma once

// Registered by the graphics registrar.
void Function_Skeleton_Init();
