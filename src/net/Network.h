// The socket table of the network builtins.
#pragma once

// Shutdown: closes every socket and server of the table.
void Network_Shutdown();
// Registers the network builtins (the "Networking.." group).
void Function_Network_Init();
