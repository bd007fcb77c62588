// Tables above the script runtime that point at collector objects (the
// sequence and curve tables, their prototypes) register a hook here: the
// object table's teardown (GCObjectTable_FreeAll) calls every hook before
// it frees the objects, so no table keeps a pointer into freed memory.
//
// Main thread only.
#pragma once

// Adds the hook once (a second registration of the same hook is ignored).
void GCObjectTable_AddFreeAllHook(void (*hook)());
