// Registrar of the game builtins and the update phases; both gain their
// contents with the instances and their events.
#include "instance/Instance_Builtins.h"

void Function_Game_Init() {}
void Run_Update() {}
