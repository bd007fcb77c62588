// objCharacterList, Create: the account's characters, taken once.
//
// data = global.Account;
// charname = "";
// accountId = "";
// createCharacter = false;
//
// The rows come from the web API: a row that is no struct, or a member
// the cards read that is missing or of the wrong kind, is traced here once;
// the card is then drawn without that element.
#include "account/Account_Handles.h"
#include "account/objCharacterList/Character_Cards.h"

namespace {
constinit CompiledString s_empty{""};
constinit CompiledString s_row{"Character row "};
constinit CompiledString s_noStruct{" is not a record"};
constinit CompiledString s_member{" lacks a fitting "};
}  // namespace

COMPILED_FUNCTION(dvl_Object_objCharacterList_Create_0)
{
    CompiledFrame frame(dvl_Object_objCharacterList_Create_0_entry, self, result, argc, args);
    frame.Line(1);
    const ScriptVar data = Compiled_GetGlobal(v_Account);
    Compiled_SetMember(self, v_data, data);
    frame.Line(2);
    Compiled_SetMember(self, v_charname, s_empty);
    frame.Line(3);
    Compiled_SetMember(self, v_accountId, s_empty);
    frame.Line(4);
    Compiled_SetMember(self, v_createCharacter, ScriptVar(false));
    const int32_t rows = Cards_RowCount(data);
    for (int32_t i = 0; i < rows; ++i) {
        const ScriptVar row = Cards_Row(data, i);
        const ScriptVar index{double(i)};
        if (row.Kind() != VALUE_OBJECT) {
            Compiled_CallBuiltin(b_show_debug_message, self, other, ScriptVar(s_row) + Cards_String(index) + ScriptVar(s_noStruct));
            continue;
        }
        for (const CardMember& m : Cards_Members())
            if (!Cards_Fits(row, m))
                Compiled_CallBuiltin(b_show_debug_message, self, other,
                                     ScriptVar(s_row) + Cards_String(index) + ScriptVar(s_member) + ScriptVar(*m.name));
    }
    return frame.Return();
}
