// The process entry of the runner: the compiled game logic linked into the
// program is handed to the loader before the game is loaded.
#include "data/Code_Binding.h"
#include "run/Run_Main.h"

int main(int argc, char** argv)
{
    Compiled_HandOver();
    return Runner_Main(argc, argv);
}
