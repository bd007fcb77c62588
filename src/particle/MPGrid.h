// Motion-planning grids.
#pragma once

// Shutdown: frees every grid and the grid table.
void MPGrid_FreeAll();
