// The tables of the six data-structure kinds.
#pragma once

// Shutdown: destroys every container of every kind, holding "DsMutex".
void DsAll_Destroy();
