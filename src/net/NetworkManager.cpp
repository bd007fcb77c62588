// Live-wallpaper link; filled in with the link's connection and messages.
#include "net/NetworkManager.h"

void NetworkManager_Start() {}
