// objTextBroadcast: the broadcast notices' list, kept, aged and drawn as
// objText keeps its own (Create, Step, Draw End).
//
// Create: textList = []; addText = ...; textExists = ...;   (as objText)
// Step:   (as objText)
// Draw End: (as objText, in red and 26 px higher, after depth = y - 10000)
// Draw GUI End: (as objText, in red and 26 px higher)
#include "social/objText/Notice_List.h"

COMPILED_FUNCTION(dvl_Script_addText_dvl_Object_objTextBroadcast_Create_0)
{
    CompiledFrame frame(dvl_Script_addText_dvl_Object_objTextBroadcast_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    return frame.Return(NoticeList_AddText(self, other, argc, args));
}

COMPILED_FUNCTION(dvl_Script_textExists_dvl_Object_objTextBroadcast_Create_0)
{
    CompiledFrame frame(dvl_Script_textExists_dvl_Object_objTextBroadcast_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    return frame.Return(NoticeList_TextExists(self, other, ScriptVar(frame.Arg(0))));
}

COMPILED_FUNCTION(dvl_Object_objTextBroadcast_Create_0)
{
    CompiledFrame frame(dvl_Object_objTextBroadcast_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    NoticeList_Create(self, other, dvl_Script_addText_dvl_Object_objTextBroadcast_Create_0,
                      dvl_Script_textExists_dvl_Object_objTextBroadcast_Create_0);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_objTextBroadcast_Step_0)
{
    CompiledFrame frame(dvl_Object_objTextBroadcast_Step_0_entry, self, result, argc, args);
    frame.Line(2);
    NoticeList_Step(self, other);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_objTextBroadcast_Draw_73)
{
    CompiledFrame frame(dvl_Object_objTextBroadcast_Draw_73_entry, self, result, argc, args);
    frame.Line(3);
    NoticeList_Draw(self, other, true);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Object_objTextBroadcast_Draw_75)
{
    CompiledFrame frame(dvl_Object_objTextBroadcast_Draw_75_entry, self, result, argc, args);
    frame.Line(4);
    NoticeList_DrawOverWindow(self, other, true);
    return frame.Return();
}
