// The HUD's prompt openers and the pending record they leave in a flag.
//
// function hud_prompt_open(flag, kind, prompt, def) {
//     var id = kind == "password" ? get_password_async(prompt, def)
//            : kind == "integer" ? get_integer_async(prompt, def) : get_string_async(prompt, def);
//     var held = variable_instance_get(self, flag);
//     if (hud_prompt_pending(held)) held = held.held;
//     variable_instance_set(self, flag, {request: id, held: held});
//     return id;
// }
// function hud_prompt_pending(value) { return is_struct(value) && is_real(value[$ "request"]); }
// function hud_prompt_held(value) { return hud_prompt_pending(value) ? value.held : value; }
#include "hud/objGUI/objGUI_Prompts.h"

#include "foundation/World.h"
#include "hud/Hud_Handles.h"

namespace {

const CompiledBuiltin& Opener(objGUI_PromptKind kind)
{
    switch (kind) {
    case objGUI_PromptKind::Integer: return b_get_integer_async;
    case objGUI_PromptKind::Password: return b_get_password_async;
    case objGUI_PromptKind::Text: break;
    }
    return b_get_string_async;
}

// The request id a pending record holds; undefined for any other value.
ScriptVar Request(const ScriptVar& value)
{
    if (!Compiled_CallBuiltin(b_is_struct, nullptr, nullptr, value).Bool()) return ScriptVar();
    const ScriptVar id = Compiled_GetMember(value, v_request);
    return World_IsNumber(id) ? id : ScriptVar();
}
}  // namespace

double objGUI_OpenPrompt(VXObjectBase* hud, VXObjectBase* other, const CompiledVariable& flag, objGUI_PromptKind kind,
                         const ScriptVar& prompt, const ScriptVar& def)
{
    const ScriptVar id = Compiled_CallBuiltin(Opener(kind), hud, other, prompt, def);
    ScriptVar pending = Compiled_NewStruct();
    Compiled_SetMember(pending, v_request, id);
    Compiled_SetMember(pending, v_held, objGUI_PromptHeld(Compiled_GetMember(hud, flag)));
    Compiled_SetMember(hud, flag, pending);
    return id.Real();
}

ScriptVar objGUI_PromptHeld(const ScriptVar& flagValue)
{
    return objGUI_PromptPending(flagValue) ? Compiled_GetMember(flagValue, v_held) : flagValue;
}

bool objGUI_PromptPending(const ScriptVar& flagValue)
{
    return Request(flagValue).Kind() != VALUE_UNDEFINED;
}

bool objGUI_PromptIs(const ScriptVar& flagValue, const ScriptVar& id)
{
    const ScriptVar request = Request(flagValue);
    return request.Kind() != VALUE_UNDEFINED && World_IsNumber(id) && request.Real() == id.Real();
}
