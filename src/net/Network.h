// The socket table of the network builtins.
#pragma once

// Shutdown: closes every socket and server of the table.
void Network_Shutdown();
// The per-frame networking pass: connects, reads, events.
void Network_Process();
// Network debugging (-networkdebug): every received message is dumped to
// the debug console after "RCV : ".
void Network_SetDebug(bool on);
// Registers the network builtins (the "Networking.." group).
void Function_Network_Init();
