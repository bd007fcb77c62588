// The notice lists (objText, objTextBroadcast): one list of entries
// {script, text, life, customAttr, customFunc}, aged each step and drawn
// over the local player (or the entity customAttr.entityId names). Both
// objects' events run these.
#pragma once
#include "script/Compiled_Api.h"

void NoticeList_Create(VXObjectBase* self, VXObjectBase* other, CompiledFunction addText,
                       CompiledFunction textExists);
void NoticeList_Step(VXObjectBase* self, VXObjectBase* other);
// Draw End: the entries over the world, unless the HUD has a window open
// (the choice is kept in `overWindow` for the GUI pass of the frame).
// broadcast: objTextBroadcast's red rows, higher, over the world.
void NoticeList_Draw(VXObjectBase* self, VXObjectBase* other, bool broadcast);
// Draw GUI End: the entries the Draw End of this frame left for the GUI
// pass, at the same places on the screen, over the HUD and its window.
void NoticeList_DrawOverWindow(VXObjectBase* self, VXObjectBase* other, bool broadcast);
// The methods' bodies (self the list's instance).
ScriptVar NoticeList_AddText(VXObjectBase* self, VXObjectBase* other, int argc, RValue** args);
ScriptVar NoticeList_TextExists(VXObjectBase* self, VXObjectBase* other, const ScriptVar& text);
