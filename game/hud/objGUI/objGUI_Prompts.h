// The HUD's prompts: how a window opens a text, number or password prompt
// whose answer the HUD's Async Dialog event handles, and how a window tells
// that a prompt is still open.
//
// While its prompt is open a prompt flag (an objGUI variable such as
// toDrop or textWrite) holds a pending record {request: id, held: value},
// never a bare number, so that an open prompt is never mistaken for the
// flag's resting value (0, 1, "") or for a text typed earlier. `held` is
// what the flag held when the prompt opened, for a window to show in the
// meantime (a request's id means nothing to a player). The Async Dialog
// event answers a flag only while it holds the record of the closing
// prompt.
#pragma once
#include "script/Compiled_Api.h"

enum class objGUI_PromptKind { Text, Integer, Password };

// Opens get_string_async, get_integer_async or get_password_async(prompt,
// def), stores the pending record in `flag` of the HUD instance `hud` and
// returns the request id. A second prompt on the same flag replaces the
// first: the first one's answer then matches nothing.
double objGUI_OpenPrompt(VXObjectBase* hud, VXObjectBase* other, const CompiledVariable& flag, objGUI_PromptKind kind,
                         const ScriptVar& prompt, const ScriptVar& def);
// True while the flag's value is a pending record (its prompt is open).
bool objGUI_PromptPending(const ScriptVar& flagValue);
// The value the flag held before its open prompt, or its value when no
// prompt is open.
ScriptVar objGUI_PromptHeld(const ScriptVar& flagValue);
// True when the flag's value is the pending record of request `id`
// (compared exactly).
bool objGUI_PromptIs(const ScriptVar& flagValue, const ScriptVar& id);
