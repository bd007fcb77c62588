// The background (tileset) table.
#pragma once

// At exit: frees the names, every background's texture, the backgrounds and
// the table.
void Background_Shutdown();
