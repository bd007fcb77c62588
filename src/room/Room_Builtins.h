// Registrars of the room subsystem's builtins. Registration order fixes the
// builtin table indices, so the host calls each at its fixed place.
#pragma once

// The camera and view builtins; run at pre-initialisation.
void Camera_RegisterBuiltins();
// The layer, tile and tilemap builtins; run in the "Vexa.." group.
void Layer_RegisterBuiltins();
// The room resource builtins (room_exists, room_add, room_instance_add,
// ...); run in the "Resource.." group. The viewport and camera ones exist
// in version-2 games only.
void Room_RegisterResourceBuiltins();
