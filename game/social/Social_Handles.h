// The handles (builtins and variables, by name) that the social area uses
// first: those no area below it uses. Each is declared once for the
// whole game, here, and defined in Social_Handles.cpp; a game file
// includes the header of its own area, which includes those below.
#pragma once
#include "hud/Hud_Handles.h"

extern CompiledBuiltin b_display_get_gui_height;
extern CompiledBuiltin b_gpu_get_tex_filter;
extern CompiledVariable v_customAttr;
extern CompiledVariable v_customFunc;
extern CompiledVariable v_menu_party_reply;
extern CompiledVariable v_menu_party_reply_draw;
extern CompiledVariable v_offertData;
extern CompiledVariable v_other_player_offert;
extern CompiledVariable v_other_player_offert_draw;
extern CompiledVariable v_overWindow;
extern CompiledVariable v_party_bg_pos;
extern CompiledVariable v_party_btn_invite;
extern CompiledVariable v_party_btn_rply_acpt;
extern CompiledVariable v_party_btn_rply_deny;
extern CompiledVariable v_party_spr_rply_bg;
extern CompiledVariable v_partyReply;
extern CompiledVariable v_position;
extern CompiledVariable v_price;
extern CompiledVariable v_rank;
extern CompiledVariable v_script;
extern CompiledVariable v_shown;
extern CompiledVariable v_shownLevel;
extern CompiledVariable v_shownName;
extern CompiledVariable v_shownText;
extern CompiledVariable v_size;
extern CompiledVariable v_start;
extern CompiledVariable v_subActionMenu;
extern CompiledVariable v_trade_text;
extern CompiledVariable v_tradeOfferts;
extern CompiledVariable v_viewOfferts;
extern CompiledVariable v_warInv;
