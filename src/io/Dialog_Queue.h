// System dialogs that outlive one builtin call: the queue of pending
// asynchronous dialogs and the 32 input-dialog slots.
#pragma once

// Shutdown: frees every pending system dialog.
void Dialog_FreePending();
// Shutdown (and process start): resets the 32 input-dialog slots.
void Dialog_ResetInputSlots();
