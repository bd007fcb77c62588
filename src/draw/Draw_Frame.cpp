// Drawing one frame of the current room: the room colour, then the Draw
// events of the visible instances in depth order (deepest first) through
// one view over the whole room; an instance without a Draw event draws its
// sprite. Views, layers, the application surface and
// the GUI layer build on this.
#include "draw/Draw_Frame.h"

#include <algorithm>
#include <vector>

#include "draw/Draw_SpriteBuiltins.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Transform.h"
#include "instance/CEvent.h"
#include "instance/CInstance.h"
#include "instance/CObject.h"
#include "instance/Event_Perform.h"
#include "room/Room.h"
#include "room/Room_Table.h"

void Draw_Frame()
{
    CRoom* room = Room_Current();
    if (!room || !Graphics_HasDevice()) return;
    int sw = 0, sh = 0;
    Graphics_GetScreenSize(&sw, &sh);
    Graphics_SetViewPort(0, 0, sw, sh);
    Graphics_SetViewArea(0, 0, float(room->width), float(room->height), 0);
    Graphics_Clear(0xFF000000u | (room->colour & 0xFFFFFF), 1.0f, room->showColour ? 3u : 2u);

    std::vector<CInstance*> drawn;
    for (CInstance* i = room->activeHead; i; i = i->next) {
        if ((i->instanceFlags & kInstanceSkipMask) || !(i->instanceFlags & INSTANCE_VISIBLE)) continue;
        // An instance without a Draw event draws its sprite.
        if ((i->object && i->object->HasEvent(EVENT_DRAW, 0)) || i->spriteIndex >= 0) drawn.push_back(i);
    }
    std::stable_sort(drawn.begin(), drawn.end(), [](const CInstance* a, const CInstance* b) { return a->depth > b->depth; });
    for (CInstance* i : drawn) {
        if (i->instanceFlags & kInstanceSkipMask) continue;
        Graphics_SetDepth(i->depth);
        if (i->object && i->object->HasEvent(EVENT_DRAW, 0)) Perform_Event_Safe(i, i, EVENT_DRAW, 0);
        else Draw_InstanceDefault(i);
    }
    Graphics_Flush();
}
