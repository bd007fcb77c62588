// The resource builtins' registrar ("Resource.." group).
#pragma once

void Function_Resource_Register();
