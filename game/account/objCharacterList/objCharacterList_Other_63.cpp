// objCharacterList, Async Dialog: the new character's name.
//
// if (async_load[? "id"] == charname && async_load[? "status"] && async_load[? "result"] != "") {
//     charname = async_load[? "result"];
//     if (string_length(charname) >= 38) charname = string_copy(charname, 1, 38);
//     createCharacter = { createdCharacter: charname, accountId: accountId };
//     scrHttpSend("POST", "/createCharacter", createCharacter);
// }
#include "account/Account_Handles.h"
#include "foundation/Session.h"
#include "script/Compiled_Api.h"

namespace {
constinit CompiledString s_objCharacterListOther63_id{"id"};
constinit CompiledString s_status{"status"};
constinit CompiledString s_result{"result"};
constinit CompiledString s_objCharacterListOther63_empty{""};
constinit CompiledString s_objCharacterListOther63_POST{"POST"};
constinit CompiledString s_objCharacterListOther63_route{"/createCharacter"};
// A limit, not a required length: a 40-character answer loses its last two characters, while a
// shorter one passes unchanged.
constexpr double kNameChars = 38;
}  // namespace

// CreateCharacterRequest: the name, then the account's id.
COMPILED_FUNCTION(dvl_Script____struct___193_dvl_Object_objCharacterList_Other_63)
{
    // Runs with the new struct as self. The arguments are taken by position, so their order here
    // must match the Compiled_New call in the event below.
    CompiledFrame frame(dvl_Script____struct___193_dvl_Object_objCharacterList_Other_63_entry, self, result, argc,
                        args);
    Compiled_SetMember(self, v_createdCharacter, ScriptVar(frame.Arg(0)));
    Compiled_SetMember(self, v_accountId, ScriptVar(frame.Arg(1)));
    return frame.Return();
}

namespace {
const CompiledClass k_request{dvl_Script____struct___193_dvl_Object_objCharacterList_Other_63_entry, nullptr, nullptr};
}  // namespace

// charname plays two parts: it is compared with the reply's dialog id, then overwritten by the
// typed name. A reply for another dialog leaves it untouched and sends nothing.
COMPILED_FUNCTION(dvl_Object_objCharacterList_Other_63)
{
    CompiledFrame frame(dvl_Object_objCharacterList_Other_63_entry, self, result, argc, args);
    const ScriptVar map = Compiled_GetGlobal(v_async_load);
    frame.Line(1);
    const ScriptVar answer = Compiled_CallBuiltin(b_ds_map_find_value, self, other, map, s_result);
    // All three tests must pass. The id is compared first because async dialog events reach every
    // instance, and a false status means the dialog was not confirmed.
    if (!(Compiled_CallBuiltin(b_ds_map_find_value, self, other, map, s_objCharacterListOther63_id) == Compiled_GetMember(self, v_charname) &&
          Compiled_CallBuiltin(b_ds_map_find_value, self, other, map, s_status).Bool() &&
          answer != ScriptVar(s_objCharacterListOther63_empty)))
        return frame.Return();
    frame.Line(2);
    ScriptVar name = answer;
    frame.Line(3);
    // String positions count from 1, so the copy takes characters 1 to 38. At exactly 38 the test
    // also passes, but the copy equals the whole name.
    if (Compiled_CallBuiltin(b_string_length, self, other, name) >= ScriptVar(kNameChars))
        name = Compiled_CallBuiltin(b_string_copy, self, other, name, ScriptVar(1.0), ScriptVar(kNameChars));
    Compiled_SetMember(self, v_charname, name);
    frame.Line(4);
    // Uses the shortened name, so the request and charname agree. The account id is read from this
    // instance at the moment of sending.
    const ScriptVar request = Compiled_New(k_request, name, Compiled_GetMember(self, v_accountId));
    Compiled_SetMember(self, v_createCharacter, request);
    frame.Line(5);
    Compiled_CallScript(dvl_Script_scrHttpSend, self, other, s_objCharacterListOther63_POST, s_objCharacterListOther63_route, request);
    return frame.Return();
}
