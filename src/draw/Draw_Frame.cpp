// Frame drawing; filled in with the views and the application surface.
#include "draw/Draw_Frame.h"

void Draw_Frame() {}
