// The process entry of the runner: the compiled game logic linked into the
// program is handed to the loader before the game is loaded.
#include "run/Run_Main.h"
#include "script/Compiled_Api.h"

int main(int argc, char** argv)
{
    Compiled_HandOver();
    return Runner_Main(argc, argv);
}
