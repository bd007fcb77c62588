// The skeleton builtins: animation, skins, attachments, slots, bones,
// bounds, the sprite lists and the skeleton drawing. No sprite of this
// runner is a skeleton sprite yet, so no caller has skeleton state and each
// builtin gives its failure value.
#pragma once

// Registered by the graphics registrar.
void Function_Skeleton_Init();
