// The path table.
#pragma once

// Pre-initialisation: forgets the path table (slots and capacity).
void Path_TableReset();
