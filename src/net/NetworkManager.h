// The live-wallpaper link to its host program.
#pragma once

// Start-up in wallpaper mode: makes the link and connects it; once per
// process, a second call does nothing.
void NetworkManager_Start();
