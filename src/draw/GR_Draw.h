// Draw state and primitive shapes.
#pragma once

// Circle precision 24 and its unit-circle tables; once at pre-initialisation.
void GR_Draw_Init();
