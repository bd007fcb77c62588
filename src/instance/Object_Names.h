// Object names for diagnostics.
#pragma once

// The object's name (null for an object without one), or "<undefined>" for
// an index that names no object.
const char* Object_Name(int objectIndex);
