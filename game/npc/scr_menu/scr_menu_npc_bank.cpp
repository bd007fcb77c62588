// The bankers' window (Enoi, Zuhaah, Zamuel, Zamkra): the balance, an
// amount asked in a number prompt, and a withdrawal or deposit of it.
//
// function npc_bank(p) {
//     draw_sprite(893, 0, 95, 2);
//     if (!variable_struct_exists(p.bank, "deposited")) { scrSend({Type: "updateBank"}); exit; }
//     text("Welcome dear player to my bank.\nWhat are we going to do today?", 98, 10);
//     if (p.bank.deposited >= 1000000) text("WOW! You are millonaire! ", 98, 34);
//     else if (p.bank.deposited > 750000) text("WOW! You are almost millonaire! ", 98, 34);
//     text("Your balance is: " + string(p.bank.deposited), 98, 50);
//     var amount = toBank;
//     text("Hit 'Amount' to set the number of coins to add or retrieve.", 98, 105);
//     draw_sprite(901, 0, 98, 118); text("Amount", 102, 120);
//     text("Amount selected: " + string(amount), 139, 120);
//     if (window_pressed_on(901, 98, 118))
//         toBank = {request: get_integer_async("What amount do you want to deposit/receive?", 0)};
//     var options = ["Withdraw", "Deposit"];
//     for (var k = 0; k < 2; k++) {
//         var x = 98, y = 138 + 21 * k;
//         draw_sprite(901, 0, x, y); text(options[k], x + 3, y + 2); text(explanation[k], x + 41, y + 2);
//         if (window_pressed_on(901, x, y)) scrSend({Type: "updateBank", optionBank: options[k], quantity: toBank});
//     }
// }
//
// The balance is the bank record's numeric deposited only. Without it the
// request with Type only goes out once, then at most once every
// BANK_ASK_EVERY seconds (a setting, 5 by default) of open window, counted
// in steps. While the amount prompt is open the amount line shows no
// amount and the options send nothing (traced); a cancelled prompt puts
// the amount back to 1. The window stays open after a request.
#include "foundation/Session.h"
#include "foundation/World.h"
#include "hud/objGUI/objGUI_Prompts.h"
#include "hud/scr_menu/scr_menu_window.h"
#include "npc/Npc_Handles.h"
#include "npc/scr_menu/scr_menu_npc.h"
#include "session/scrClient/scrClient_Events.h"

namespace {
constinit CompiledString s_greeting{"Welcome dear player to my bank.\nWhat are we going to do today?"};
constinit CompiledString s_millionaire{"WOW! You are millonaire! "};
constinit CompiledString s_almost{"WOW! You are almost millonaire! "};
constinit CompiledString s_balance{"Your balance is: "};
constinit CompiledString s_hint{"Hit 'Amount' to set the number of coins to add or retrieve."};
constinit CompiledString s_amount{"Amount"};
constinit CompiledString s_amountSelected{"Amount selected: "};
constinit CompiledString s_ask{"What amount do you want to deposit/receive?"};
constinit CompiledString s_withdraw{"Withdraw"};
constinit CompiledString s_deposit{"Deposit"};
constinit CompiledString s_withdrawHint{"Hit 'Withdraw' to retrieve the desired amount."};
constinit CompiledString s_depositHint{"Hit 'Deposit' to add the desired amount."};
constinit CompiledString s_pending{"bank: the amount is still being asked; nothing sent"};

constexpr double kMillion = 1000000, kAlmost = 750000;
constexpr double kNpcBankTextX = 98, kGreetingY = 10, kRemarkY = 34, kBalanceY = 50, kHintY = 105;
constexpr double kAmountX = 98, kAmountY = 118, kAmountLabelX = 102, kAmountLabelY = 120, kAmountLineX = 139;
constexpr double kAskEverySeconds = 5;
constexpr double kGameSpeedFps = 0;

// Steps between two requests for the balance.
double AskEvery(VXObjectBase* self, VXObjectBase* other)
{
    const ScriptVar seconds = Compiled_GetGlobal(v_BANK_ASK_EVERY);
    const double s = World_IsNumber(seconds) && seconds.Real() > 0 ? seconds.Real() : kAskEverySeconds;
    const ScriptVar fps = Compiled_CallBuiltin(b_game_get_speed, self, other, ScriptVar(kGameSpeedFps));
    return s * (World_IsNumber(fps) && fps.Real() > 0 ? fps.Real() : 60);
}

// Asks for the balance when the wait is over.
void AskForBalance(NpcPass& pass)
{
    const ScriptVar wait = scrClient_Member(pass.self, v_npcBankWait, "npcBankWait", pass.other);
    const double left = World_IsNumber(wait) ? wait.Real() : 0;
    if (left > 0) {
        Compiled_SetMember(pass.self, v_npcBankWait, ScriptVar(left - 1));
        return;
    }
    Npc_Send(pass, NpcRequest::updateBankAsk);
    Compiled_SetMember(pass.self, v_npcBankWait, ScriptVar(AskEvery(pass.self, pass.other) - 1));
}

ScriptVar Balance(NpcPass& pass)
{
    const ScriptVar bank = Npc_PlayerMember(pass, v_bank, "bank");
    if (!Compiled_CallBuiltin(b_is_struct, pass.self, pass.other, bank).Bool()) return ScriptVar();
    const ScriptVar deposited = Compiled_GetMember(bank, v_deposited);
    return World_IsNumber(deposited) ? deposited : ScriptVar();
}

void BankWindow(NpcPass& pass)
{
    VXObjectBase* self = pass.self;
    VXObjectBase* other = pass.other;
    Npc_Panel(pass);
    const ScriptVar deposited = Balance(pass);
    if (deposited.Kind() == VALUE_UNDEFINED) {
        AskForBalance(pass);
        return;
    }
    Compiled_SetMember(self, v_npcBankWait, ScriptVar(0.0));
    Npc_Text(pass, s_greeting, kNpcBankTextX, kGreetingY);
    if (deposited.Real() >= kMillion) Npc_Text(pass, s_millionaire, kNpcBankTextX, kRemarkY);
    else if (deposited.Real() > kAlmost) Npc_Text(pass, s_almost, kNpcBankTextX, kRemarkY);
    Npc_Text(pass, ScriptVar(s_balance) + Compiled_CallBuiltin(b_string, self, other, deposited), kNpcBankTextX, kBalanceY);
    const ScriptVar amount = Compiled_GetMember(self, v_toBank);
    const bool pending = objGUI_PromptPending(amount);
    Npc_Text(pass, s_hint, kNpcBankTextX, kHintY);
    Npc_Sprite(pass, kSprNpcOption, kAmountX, kAmountY);
    Npc_Text(pass, s_amount, kAmountLabelX, kAmountLabelY);
    Npc_Text(pass, pending ? ScriptVar(s_amountSelected)
                           : ScriptVar(s_amountSelected) + scr_menu_ServerText(self, other, amount),
             kAmountLineX, kAmountLabelY);
    if (Npc_Clicked(pass, kSprNpcOption, kAmountX, kAmountY))
        objGUI_OpenPrompt(self, other, v_toBank, objGUI_PromptKind::Integer, s_ask, ScriptVar(0.0));
    NpcGrid grid{98, 138, 58, 21, 1};
    struct Option {
        const CompiledString& text;
        const CompiledString& hint;
    };
    for (const Option& o : {Option{s_withdraw, s_withdrawHint}, Option{s_deposit, s_depositHint}}) {
        double x, y;
        grid.Next(x, y);
        Npc_Sprite(pass, kSprNpcOption, x, y);
        Npc_Text(pass, o.text, x + 3, y + 2);
        Npc_Text(pass, o.hint, x + 41, y + 2);
        if (!Npc_Clicked(pass, kSprNpcOption, x, y)) continue;
        const ScriptVar quantity = Compiled_GetMember(self, v_toBank);
        if (objGUI_PromptPending(quantity)) {
            Compiled_CallBuiltin(b_show_debug_message, self, other, s_pending);
            continue;
        }
        Npc_Send(pass, NpcRequest::updateBank, {ScriptVar(o.text), quantity});
    }
}

const bool filled = scr_menu_npc_SetWindow(NpcWindow::Banker, &BankWindow);
}  // namespace
