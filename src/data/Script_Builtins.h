// The script builtins: script_exists, script_get_name, script_execute and
// script_execute_ext. Ids below 100000 that are builtin indices name
// builtins, which the execute builtins call directly; 100000 + n names
// script n.
#pragma once

// Registers the four, in their fixed order.
void Script_RegisterBuiltins();
