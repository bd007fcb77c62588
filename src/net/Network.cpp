// Socket table; filled in with the socket layer.
#include "net/Network.h"

void Network_Shutdown() {}

void Function_Network_Init() {}
