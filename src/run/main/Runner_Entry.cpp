// The process entry of the runner.
#include "run/Run_Main.h"

int main(int argc, char** argv) { return Runner_Main(argc, argv); }
