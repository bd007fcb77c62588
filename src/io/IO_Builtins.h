// Registrars of the input builtin groups. Registration order fixes the
// builtin table indices.
#pragma once

// Keyboard, mouse, dialog and highscore builtins (the "Interaction.." group).
void Function_Interaction_Init();
// Gamepad builtins (the "Gamepad.." group).
void Function_Gamepad_Init();
