// What the social windows share (Social_Windows.h).
//
// function offer_grid(offers, caption, clicked) {
//     for (var i = 0; i < array_length(offers); i++) {
//         var c = i mod 2, r = i div 2, x = 170 + 98 * c, y = 96 + 70 * r;
//         var entry = items[offers[i].item];
//         draw_sprite(428, 0, x, y);
//         draw_sprite_ext(entry.sprite, sprite_index, x, y, 1, 1, 0, c_white, 1);
//         lettering(string(entry.name)).base_format("GUI_outline", c_white).scale(0.6).align(0, 1).draw(x + 4, y - 6);
//         ... "Price: " + string(offers[i].price) at (x + 32, y + 12), "Amount: " + string(offers[i].amt) at (x + 32, y + 20)
//         draw_sprite(718, 0, x + 12, y + 38);
//         ... caption at (x + 20, y + 46)
//         image_speed = 0.1;
//         if (window_pressed_on(718, x + 12, y + 38) && clicked(i)) break;
//     }
// }
//
// The offers are another player's: a list that is no array counts as
// empty, an element that is no record keeps its cell empty (one trace for
// the list), an item that indexes no entry of `items` shows "?" without a
// picture, and a price or amount that is no number shows "?". Rows that lie
// wholly below the GUI layer are neither drawn nor tested, so a list of any
// length costs the rows on screen.
#include "social/scr_menu/Social_Windows.h"

#include <cmath>

#include "foundation/Foundation_Handles.h"
#include "foundation/Session.h"
#include "foundation/World.h"
#include "hud/objGUI/objGUI.h"
#include "hud/scr_menu/scr_menu_window.h"
#include "session/scrClient/scrClient_Events.h"
#include "social/Social_Handles.h"

namespace {
constinit CompiledString s_socialWindows_unknown{"?"};
constinit CompiledString s_item{"item "};
constinit CompiledString s_socialWindows_price{"Price: "};
constinit CompiledString s_socialWindows_amount{"Amount: "};
}  // namespace

ScriptVar SocialReader::Of(const ScriptVar& record, const CompiledVariable& v) const
{
    if (!IsStruct(record)) return ScriptVar();
    return Compiled_GetMember(record, v);
}

ScriptVar SocialReader::Member(const ScriptVar& ins, const CompiledVariable& v, const char* name) const
{
    if (!Exists(ins)) return ScriptVar();
    return scrClient_Member(ins, v, name, self, other);
}

bool SocialReader::IsArray(const ScriptVar& v) const { return Compiled_CallBuiltin(b_is_array, self, other, v).Bool(); }
bool SocialReader::IsStruct(const ScriptVar& v) const
{
    return Compiled_CallBuiltin(b_is_struct, self, other, v).Bool();
}

bool SocialReader::Exists(const ScriptVar& ins) const
{
    if (IsStruct(ins) || IsArray(ins)) return false;
    const uint32_t k = ins.Kind();
    if (k == VALUE_STRING || k == VALUE_UNDEFINED || k == VALUE_PTR || k == VALUE_BOOL) return false;
    return Compiled_CallBuiltin(b_instance_exists, self, other, ins).Bool();
}

ScriptVar SocialReader::Str(const ScriptVar& v) const { return Compiled_CallBuiltin(b_string, self, other, v); }

ScriptVar SocialReader::Shown(const ScriptVar& v) const { return scr_menu_ServerText(self, other, v); }

ScriptVar SocialReader::Figure(const ScriptVar& v) const
{
    return World_IsNumber(v) ? Str(v) : ScriptVar(s_socialWindows_unknown);
}

ScriptVar SocialReader::Player() const
{
    const ScriptVar p = Compiled_GetGlobal(v_playerIns);
    return Exists(p) ? p : ScriptVar();
}

bool Social_Yes(const ScriptVar& v)
{
    const uint32_t k = v.Kind();
    return (k == VALUE_BOOL || k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64) && v == ScriptVar(true);
}

bool Social_NoParty(const ScriptVar& partyId)
{
    return partyId.Kind() == VALUE_UNDEFINED || partyId == Compiled_GetGlobal(v_pointer_null);
}

void Social_TraceOnce(VXObjectBase* self, VXObjectBase* other, const void** last, const ScriptVar& list,
                      const char* message)
{
    const void* key = list.Value().ptr;
    if (*last == key) return;
    *last = key;
    Compiled_CallBuiltin(b_show_debug_message, self, other, ScriptVar(message));
}

bool Social_Layout(VXObjectBase* self, const CompiledVariable& record, SocialRect& out)
{
    const ScriptVar box = Compiled_GetMember(self, record);
    const SocialReader r{self, nullptr};
    if (!r.IsStruct(box)) return false;
    const ScriptVar x = Compiled_GetMember(box, v_x), y = Compiled_GetMember(box, v_y);
    const ScriptVar w = Compiled_GetMember(box, v_width), h = Compiled_GetMember(box, v_height);
    if (!World_IsNumber(x) || !World_IsNumber(y) || !World_IsNumber(w) || !World_IsNumber(h)) return false;
    out = {x.Real(), y.Real(), w.Real(), h.Real()};
    return true;
}

bool Social_PointIn(VXObjectBase* self, VXObjectBase* other, const ScriptVar& px, const ScriptVar& py,
                    const SocialRect& r)
{
    return Compiled_CallBuiltin(b_point_in_rectangle, self, other, px, py, ScriptVar(r.x), ScriptVar(r.y),
                                ScriptVar(r.x + r.w), ScriptVar(r.y + r.h))
        .Bool();
}

double Social_GuiHeight(VXObjectBase* self, VXObjectBase* other)
{
    return Compiled_CallBuiltin(b_display_get_gui_height, self, other).Real();
}

SocialItem Social_OfferItem(const SocialReader& r, const ScriptVar& offer)
{
    SocialItem out;
    const ScriptVar id = r.Of(offer, v_item);
    const ScriptVar items = Compiled_CallBuiltin(b_variable_global_exists, r.self, r.other, ScriptVar("items")).Bool()
                                ? Compiled_GetGlobal(v_items)
                                : ScriptVar();
    if (World_IsNumber(id) && r.IsArray(items) && id.Real() == std::floor(id.Real()) && id.Real() >= 0 &&
        id.Real() < items.Length()) {
        const ScriptVar entry = items[int32_t(id.Real())];
        if (r.IsStruct(entry)) {
            out.known = true;
            const ScriptVar name = Compiled_GetMember(entry, v_name);
            out.name = r.Shown(name);
            out.prompt = scrClient_BoundText(r.Str(name));
            out.sprite = Compiled_GetMember(entry, v_sprite);
            return out;
        }
    }
    out.name = ScriptVar(s_socialWindows_unknown);
    out.prompt = ScriptVar(s_item) + scrClient_BoundText(r.Str(id));
    return out;
}

void Social_OfferGrid(VXObjectBase* self, VXObjectBase* other, const ScriptVar& offers, const ScriptVar& caption,
                      SocialCellClicked clicked, const void** last)
{
    const SocialReader r{self, other};
    if (!r.IsArray(offers)) return;
    const double bottom = Social_GuiHeight(self, other);
    // The HUD has no sprite of its own: its sprite_index may read as no
    // number, which draws the picture's first frame.
    const ScriptVar spriteIndex = Compiled_GetMember(self, v_sprite_index);
    const ScriptVar frameOf = World_IsNumber(spriteIndex) ? spriteIndex : ScriptVar(0.0);
    const int32_t n = offers.Length();
    for (int32_t i = 0; i < n; ++i) {
        const double x = Social_CellX(i), y = Social_CellY(i);
        // The cell's highest text stands 6 above its origin: from here on
        // every cell lies below the GUI layer.
        if (y - 6 >= bottom) break;
        const ScriptVar offer = offers[i];
        if (!r.IsStruct(offer)) {
            Social_TraceOnce(self, other, last, offers, "Offer list: an offer that is no record is not shown");
            continue;
        }
        const SocialItem item = Social_OfferItem(r, offer);
        scr_menu_Sprite(self, other, kSprOfferSlot, x, y);
        if (item.known && World_IsNumber(item.sprite))
            Compiled_CallBuiltin(b_draw_sprite_ext, self, other, item.sprite, frameOf,
                                 ScriptVar(x), ScriptVar(y), ScriptVar(1.0), ScriptVar(1.0), ScriptVar(0.0),
                                 ScriptVar(kSocialWhite), ScriptVar(1.0));
        objGUI_Text(self, other, item.name, kSocialWhite, 0.6, 0, 1, x + 4, y - 6);
        objGUI_Text(self, other, ScriptVar(s_socialWindows_price) + r.Figure(Compiled_GetMember(offer, v_price)), kSocialWhite, 0.6,
                    0, 1, x + 32, y + 12);
        objGUI_Text(self, other, ScriptVar(s_socialWindows_amount) + r.Figure(Compiled_GetMember(offer, v_amt)), kSocialWhite, 0.6,
                    0, 1, x + 32, y + 20);
        scr_menu_Sprite(self, other, kSprButton, x + 12, y + 38);
        objGUI_Text(self, other, caption, kSocialWhite, 0.6, 0, 1, x + 20, y + 46);
        Compiled_SetMember(self, v_image_speed, ScriptVar(0.1));
        if (scr_menu_PressedOn(self, other, kSprButton, x + 12, y + 38) && clicked(self, other, offers, i)) break;
    }
}
