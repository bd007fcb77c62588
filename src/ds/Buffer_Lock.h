// The buffer-table lock ("g_pBufferMutex"): the frame loop holds it while
// the audio tick runs, which hands recorded sound to byte buffers.
#pragma once

void Buffer_LockTable();
void Buffer_UnlockTable();
