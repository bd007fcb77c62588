// The game-wide builtin variables' registrars: the second of the table's
// two (Variable_BuiltIn_SetRegistrars), and the closing group of the
// operating-system, rollback and wallpaper variables it ends with.
#pragma once

void Variable_BuiltIn_InitGlobals();
void Variable_BuiltIn_InitSystemVariables();  // os_*, rollback_*, wallpaper_config
