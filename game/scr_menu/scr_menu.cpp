// The asset scr_menu: the window pairs of the HUD that need no window of
// their own (the closed state, the website, the named pairs without a
// window) and the opener of the name prompt.
//
// function menu_closed(gx, gy, device) {}
// function menu_closed_draw() {}
// function menu_website(gx, gy, device) {}
// function menu_website_draw() {
//     url_open(global.WEBSITE_URL);
//     menu_clicked = true;
//     menu_state = menu_closed;
//     menu_state_draw = menu_closed_draw;
// }
// function menu_status(gx, gy, device) {}
// function menu_analyzer(gx, gy, device) {}
// function menu_minimap(gx, gy, device) {}
// function menu_minimap_draw() {}
// function menu_chat(gx, gy, device) {}
// function menu_chat_draw() {}
// function menu_depot(gx, gy, device) {}
// function menu_depot_draw() {}
// function change_name() {
//     toChangeName = get_string_async("New character name:", "");
// }
//
// The website's address is a setting (scrSettings); url_open opens only
// http and https addresses.
#include "script/Compiled_Api.h"

namespace {
CompiledBuiltin b_url_open{"url_open"};
CompiledBuiltin b_get_string_async{"get_string_async"};
CompiledVariable v_WEBSITE_URL{"WEBSITE_URL"};
CompiledVariable v_menu_clicked{"menu_clicked"};
CompiledVariable v_menu_state{"menu_state"};
CompiledVariable v_menu_state_draw{"menu_state_draw"};
CompiledVariable v_toChangeName{"toChangeName"};
CompiledVariable v_menu_closed{"menu_closed"};
CompiledVariable v_menu_closed_draw{"menu_closed_draw"};
CompiledVariable v_menu_website{"menu_website"};
CompiledVariable v_menu_website_draw{"menu_website_draw"};
CompiledVariable v_menu_status{"menu_status"};
CompiledVariable v_menu_analyzer{"menu_analyzer"};
CompiledVariable v_menu_minimap{"menu_minimap"};
CompiledVariable v_menu_minimap_draw{"menu_minimap_draw"};
CompiledVariable v_menu_chat{"menu_chat"};
CompiledVariable v_menu_chat_draw{"menu_chat_draw"};
CompiledVariable v_menu_depot{"menu_depot"};
CompiledVariable v_menu_depot_draw{"menu_depot_draw"};
CompiledVariable v_change_name{"change_name"};
constinit CompiledString s_prompt{"New character name:"};
constinit CompiledString s_empty{""};
}  // namespace

#define SCR_MENU_NOTHING(fn)                                       \
    COMPILED_FUNCTION(fn)                                          \
    {                                                              \
        CompiledFrame frame(fn##_entry, self, result, argc, args); \
        return frame.Return();                                     \
    }
SCR_MENU_NOTHING(dvl_Script_menu_closed)
SCR_MENU_NOTHING(dvl_Script_menu_closed_draw)
SCR_MENU_NOTHING(dvl_Script_menu_website)
SCR_MENU_NOTHING(dvl_Script_menu_status)
SCR_MENU_NOTHING(dvl_Script_menu_analyzer)
SCR_MENU_NOTHING(dvl_Script_menu_minimap)
SCR_MENU_NOTHING(dvl_Script_menu_minimap_draw)
SCR_MENU_NOTHING(dvl_Script_menu_chat)
SCR_MENU_NOTHING(dvl_Script_menu_chat_draw)
SCR_MENU_NOTHING(dvl_Script_menu_depot)
SCR_MENU_NOTHING(dvl_Script_menu_depot_draw)
#undef SCR_MENU_NOTHING

COMPILED_FUNCTION(dvl_Script_menu_website_draw)
{
    CompiledFrame frame(dvl_Script_menu_website_draw_entry, self, result, argc, args);
    frame.Line(6);
    Compiled_CallBuiltin(b_url_open, self, other, Compiled_GetGlobal(v_WEBSITE_URL));
    frame.Line(7);
    Compiled_SetMember(self, v_menu_clicked, ScriptVar(true));
    frame.Line(8);
    Compiled_SetMember(self, v_menu_state, Compiled_GetGlobal(v_menu_closed));
    frame.Line(9);
    Compiled_SetMember(self, v_menu_state_draw, Compiled_GetGlobal(v_menu_closed_draw));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_change_name)
{
    CompiledFrame frame(dvl_Script_change_name_entry, self, result, argc, args);
    frame.Line(20);
    Compiled_SetMember(self, v_toChangeName, Compiled_CallBuiltin(b_get_string_async, self, other, s_prompt, s_empty));
    return frame.Return();
}

COMPILED_FUNCTION(dvl_GlobalScript_scr_menu)
{
    CompiledFrame frame(dvl_GlobalScript_scr_menu_entry, self, result, argc, args);
    struct Named {
        const CompiledVariable& v;
        CompiledFunction fn;
    };
    const Named functions[] = {
        {v_menu_closed, dvl_Script_menu_closed},       {v_menu_closed_draw, dvl_Script_menu_closed_draw},
        {v_menu_website, dvl_Script_menu_website},     {v_menu_website_draw, dvl_Script_menu_website_draw},
        {v_menu_status, dvl_Script_menu_status},       {v_menu_analyzer, dvl_Script_menu_analyzer},
        {v_menu_minimap, dvl_Script_menu_minimap},     {v_menu_minimap_draw, dvl_Script_menu_minimap_draw},
        {v_menu_chat, dvl_Script_menu_chat},           {v_menu_chat_draw, dvl_Script_menu_chat_draw},
        {v_menu_depot, dvl_Script_menu_depot},         {v_menu_depot_draw, dvl_Script_menu_depot_draw},
        {v_change_name, dvl_Script_change_name},
    };
    int line = 1;
    for (const Named& f : functions) {
        frame.Line(line++);
        Compiled_BindFunction(self, f.v, f.fn);
    }
    return frame.Return();
}
