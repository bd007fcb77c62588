// Draw state; the circle tables are built here with the primitive shapes.
#include "draw/GR_Draw.h"

void GR_Draw_Init() {}
