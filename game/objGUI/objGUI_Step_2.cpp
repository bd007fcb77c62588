// objGUI, End Step: the chat history keeps its latest lines every step,
// drawn or not (a window that is not drawn still trims it).
//
// while (array_length(chatMessages) > CHAT_LINES) array_delete(chatMessages, 0, 1);
#include "scrClient/scrClient_Events.h"

namespace {
CompiledBuiltin b_is_array{"is_array"};
CompiledBuiltin b_array_delete{"array_delete"};
CompiledVariable v_chatMessages{"chatMessages"};
}  // namespace

COMPILED_FUNCTION(dvl_Object_objGUI_Step_2)
{
    CompiledFrame frame(dvl_Object_objGUI_Step_2_entry, self, result, argc, args);
    frame.Line(1);
    const ScriptVar history = Compiled_GetMember(self, v_chatMessages);
    if (!Compiled_CallBuiltin(b_is_array, self, other, history).Bool()) return frame.Return();
    const int32_t extra = history.Length() - int32_t(kChatHistoryLines);
    if (extra > 0) Compiled_CallBuiltin(b_array_delete, self, other, history, ScriptVar(0.0), ScriptVar(double(extra)));
    return frame.Return();
}
