// The byte-buffer table.
#pragma once

// Shutdown: destroys every buffer and empties every slot.
void Buffer_FreeAll();
