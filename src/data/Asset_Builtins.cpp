// Registrar of the resource builtins; each asset family adds its builtins.
#include "data/Asset_Builtins.h"

void Function_Resource_Register() {}
