// Dialog queue; filled in with the asynchronous dialogs.
#include "io/Dialog_Queue.h"

void Dialog_FreePending() {}

void Dialog_ResetInputSlots() {}
