// The sequence builtins that reach a sequence's objects and a playing
// instance's track instances: sequence_get_objects and
// sequence_instance_override_object. Registered for version-2 data files
// only.
#pragma once

void Sequence_RegisterBuiltins();
