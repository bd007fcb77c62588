// The asset scr_menu, the character status window: the local player's
// vocation with its promotion, level, the experience still needed for the
// next level, blessings, premium coins, premium time, the gold in the bank
// and the frags, read afresh every frame. Its only control is the close
// button; it sends nothing.
//
// function menu_status(gx, gy, device) {}
// function menu_status_draw() {
//     var p = global.playerIns;
//     draw_sprite(982, 0, 160, 66);
//     lettering("Character Status").base_format("GUI_outline", c_white).scale(0.75).align(1, 1).draw(285, 66);
//     if (window_close_button(395, 60)) exit;
//     var F = global.formulaVariation, L = p.level;
//     var total = function(n) { return ceil((F * power(n, 3) - 150 * sqr(n) + 400 * n) / 3); };
//     var R = (total(L) - total(L - 1)) - p.experience;
//     var next = R >= 1000000 ? string(floor(R / 1000000)) + "KK"
//              : R >= 100000 ? string(floor(R / 1000)) + "K" : string(floor(R));
//     var prefix = "";
//     if (p.promotions.Advanced.bought == true) {
//         prefix = "Advanced ";
//         if (p.promotions.Superior.bought == true) {
//             prefix = "Superior ";
//             if (p.promotions.Exalted.bought == true) prefix = "Exalted ";
//         }
//     }
//     var blessed = 0;
//     for (var i = 0; i < array_length(p.bless); i++) if (p.bless[i].bought == true) blessed++;
//     var frags = array_length(p.pvp.timer.frags);
//     var lines = ["Vocation: " + prefix + getVocation(p.vocation), "Level: " + string(p.level),
//                  "Next Level: " + next, "Bless: " + string(blessed) + "/5", "Harlun Coins: " + string(p.coins),
//                  "Premium: " + timeToString(p.premium.expires - get_ms_now()),
//                  "Gold: " + string(p.bank.deposited), "Frags: " + string(frags)];
//     for (var k = 1; k <= 8; k++)
//         lettering(lines[k - 1]).base_format("GUI_outline", k == 8 && frags != 0 ? c_red : c_white)
//             .scale(0.6).align(1, 1).draw(285, 71 + 12 * k);
// }
//
// The gold is the bank balance (`deposited` of `bank`). The values are the
// server's: a line whose value is missing or not of its kind (a number; a
// record holding a number for the premium time and the gold) shows its
// label alone; `promotions`, `bless` and the frags not of their kind read
// as empty (no prefix, 0/5, 0), and so does a blessing that is no record.
// A promotion or blessing is bought when `bought` is true or a number equal
// to it; a text such as "true" is not.
#include <cmath>

#include "foundation/Foundation_Scripts.h"
#include "foundation/Session.h"
#include "foundation/World.h"
#include "hud/objGUI/objGUI.h"
#include "session/scrClient/scrClient_Events.h"
#include "hud/scr_menu/scr_menu_window.h"
#include "hud/Hud_Handles.h"

namespace {
constinit CompiledString s_status_title{"Character Status"};
constinit CompiledString s_status_vocation{"Vocation: "};
constinit CompiledString s_status_level{"Level: "};
constinit CompiledString s_next{"Next Level: "};
constinit CompiledString s_bless{"Bless: "};
constinit CompiledString s_outOfFive{"/5"};
constinit CompiledString s_coins{"Harlun Coins: "};
constinit CompiledString s_premium{"Premium: "};
constinit CompiledString s_gold{"Gold: "};
constinit CompiledString s_frags{"Frags: "};
constinit CompiledString s_KK{"KK"};
constinit CompiledString s_K{"K"};
constinit CompiledString s_advanced{"Advanced "};
constinit CompiledString s_superior{"Superior "};
constinit CompiledString s_exalted{"Exalted "};
constinit CompiledString s_status_empty{""};
constexpr double kSprStatusFrame = 982;
constexpr double kStatusWhite = 16777215, kStatusRed = 255;
constexpr double kStatusLineX = 285, kStatusLineTop = 71, kStatusLineStep = 12;

// The reads: a member of a record (undefined when the value is no record
// or lacks it) and a number (undefined when it is none).
struct Reader {
    VXObjectBase* self;
    VXObjectBase* other;
    ScriptVar Of(const ScriptVar& record, const CompiledVariable& v) const
    {
        if (!Compiled_CallBuiltin(b_is_struct, self, other, record).Bool()) return ScriptVar();
        return Compiled_GetMember(record, v);
    }
    // A yes as the server writes one: true, or a number equal to it (a
    // text is none).
    static bool Yes(const ScriptVar& v)
    {
        const uint32_t k = v.Kind();
        return (k == VALUE_BOOL || k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64) && v == ScriptVar(true);
    }
    bool IsArray(const ScriptVar& v) const { return Compiled_CallBuiltin(b_is_array, self, other, v).Bool(); }
    ScriptVar Str(const ScriptVar& v) const { return Compiled_CallBuiltin(b_string, self, other, v); }
    ScriptVar Str(double d) const { return Str(ScriptVar(d)); }
};

// The experience total of level n on the server's cubic table.
double Total(double F, double n)
{
    return std::ceil((F * n * n * n - 150 * n * n + 400 * n) / 3);
}

// The text after "Next Level: ", or the empty text when a value is missing.
ScriptVar NextLevel(const Reader& r, const ScriptVar& level, const ScriptVar& experience)
{
    const ScriptVar F = Compiled_CallBuiltin(b_variable_global_exists, r.self, r.other, ScriptVar("formulaVariation"))
                            .Bool()
                            ? Compiled_GetGlobal(v_formulaVariation)
                            : ScriptVar();
    if (!World_IsNumber(F) || !World_IsNumber(level) || !World_IsNumber(experience)) return ScriptVar(s_status_empty);
    const double L = level.Real();
    const double R = (Total(F.Real(), L) - Total(F.Real(), L - 1)) - experience.Real();
    if (!std::isfinite(R)) return ScriptVar(s_status_empty);
    if (R >= 1000000) return r.Str(std::floor(R / 1000000)) + ScriptVar(s_KK);
    if (R >= 100000) return r.Str(std::floor(R / 1000)) + ScriptVar(s_K);
    return r.Str(std::floor(R));
}

// The promotion prefix: each step only when the one before it was bought.
ScriptVar Prefix(const Reader& r, const ScriptVar& promotions)
{
    if (!Reader::Yes(r.Of(r.Of(promotions, v_Advanced), v_bought))) return ScriptVar(s_status_empty);
    if (!Reader::Yes(r.Of(r.Of(promotions, v_Superior), v_bought))) return ScriptVar(s_advanced);
    if (!Reader::Yes(r.Of(r.Of(promotions, v_Exalted), v_bought))) return ScriptVar(s_superior);
    return ScriptVar(s_exalted);
}
}  // namespace

COMPILED_FUNCTION(dvl_Script_menu_status)
{
    CompiledFrame frame(dvl_Script_menu_status_entry, self, result, argc, args);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_menu_status_draw)
{
    CompiledFrame frame(dvl_Script_menu_status_draw_entry, self, result, argc, args);
    const Reader r{self, other};
    frame.Line(9);
    const ScriptVar p = Compiled_GetGlobal(v_playerIns);
    const bool here = !Compiled_CallBuiltin(b_is_struct, self, other, p).Bool() &&
                      Compiled_CallBuiltin(b_instance_exists, self, other, p).Bool();
    auto member = [&](const CompiledVariable& v, const char* name) {
        return here ? scrClient_Member(p, v, name, self, other) : ScriptVar();
    };
    frame.Line(10);
    scr_menu_Panel(self, other, kSprStatusFrame, 160, 66);
    frame.Line(11);
    objGUI_Text(self, other, s_status_title, kStatusWhite, 0.75, 1, 1, 285, 66);
    frame.Line(12);
    if (scr_menu_CloseButton(self, other, 395, 60)) return frame.Return();

    frame.Line(13);
    const ScriptVar level = member(v_level, "level");
    const ScriptVar next = NextLevel(r, level, member(v_experience, "experience"));
    frame.Line(18);
    const ScriptVar prefix = Prefix(r, member(v_promotions, "promotions"));
    frame.Line(26);
    const ScriptVar bless = member(v_bless, "bless");
    int blessed = 0;
    if (r.IsArray(bless))
        for (int32_t i = 0; i < bless.Length(); ++i) blessed += Reader::Yes(r.Of(bless[i], v_bought));
    frame.Line(28);
    const ScriptVar frags = r.Of(r.Of(member(v_pvp, "pvp"), v_timer), v_frags);
    const int32_t fragCount = r.IsArray(frags) ? frags.Length() : 0;

    frame.Line(29);
    // Each line: its label, then its value when the value is of its kind.
    auto with = [&](const CompiledString& label, bool known, auto value) {
        return known ? ScriptVar(label) + value() : ScriptVar(label);
    };
    const ScriptVar vocation = member(v_vocation, "vocation");
    const ScriptVar coins = member(v_coins, "coins");
    const ScriptVar expires = r.Of(member(v_premium, "premium"), v_expires);
    const ScriptVar gold = r.Of(member(v_bank, "bank"), v_deposited);
    const ScriptVar lines[8] = {
        with(s_status_vocation, World_IsNumber(vocation),
             [&] { return prefix + Compiled_CallScript(dvl_Script_getVocation, self, other, vocation); }),
        with(s_status_level, World_IsNumber(level), [&] { return r.Str(level); }),
        ScriptVar(s_next) + next,
        ScriptVar(s_bless) + r.Str(double(blessed)) + ScriptVar(s_outOfFive),
        with(s_coins, World_IsNumber(coins), [&] { return r.Str(coins); }),
        with(s_premium, World_IsNumber(expires),
             [&] {
                 const ScriptVar now = Compiled_CallScript(dvl_Script_get_ms_now, self, other);
                 return Compiled_CallScript(dvl_Script_timeToString, self, other, expires - now, ScriptVar());
             }),
        with(s_gold, World_IsNumber(gold), [&] { return r.Str(gold); }),
        ScriptVar(s_frags) + r.Str(double(fragCount)),
    };
    frame.Line(33);
    for (int k = 1; k <= 8; ++k)
        objGUI_Text(self, other, lines[k - 1], k == 8 && fragCount != 0 ? kStatusRed : kStatusWhite, 0.6, 1, 1, kStatusLineX,
                    kStatusLineTop + kStatusLineStep * k);
    return frame.Return();
}
