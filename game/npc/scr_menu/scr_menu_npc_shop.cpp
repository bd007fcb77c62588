// The NPC window's shop area: what a trader sells (its name in an item's
// first trade tag) and buys (its name in the second), three amount buttons
// and the selection's tooltip.
//
// function npc_shop(p) {
//     text("BUY AREA", c_green, 210, 76); text("SELL AREA", c_red, 318, 76);
//     var c = 0, r = 0;
//     for (var i = 0; i < array_length(items); i++) {
//         if (string_pos(npcSelected.name, items[i].tags[0].npc) == 0) continue;
//         var x = 185 + 32 * c, y = 86 + 32 * r; grid_advance(3);
//         draw_sprite(428, 0, x, y); draw_sprite(items[i].sprite, image_index, x, y); image_speed = 0.1;
//         if (window_pressed_on(428, x, y)) {
//             itemSelected = items[i]; itemPrice = string(items[i].tags[1].val); actionDecided = "buy";
//         }
//     }
//     c = 0; r = 0;
//     for (var i = 0; i < array_length(items); i++) {
//         if (string_pos(npcSelected.name, items[i].tags[1].npc) == 0) continue;
//         var x = 300 + 32 * c, y = 86 + 32 * r; grid_advance(3);
//         draw_sprite(428, 0, x, y);
//         draw_sprite_ext(items[i].sprite, image_index, x, y, 1, 1, 0,
//                         hasItem(p.inv, i) ? c_white : 4210752, 1);
//         image_speed = 0.1;
//         if (window_pressed_on(428, x, y)) {
//             itemSelected = items[i]; itemPrice = string(ceil(items[i].tags[1].val / 4));
//             actionDecided = "sell";
//         }
//     }
//     var amounts = ["X1", "X10", "X50"];
//     for (var k = 0; k < 3; k++) {
//         var x = 165 + 48 * k, y = 331;
//         draw_sprite(718, 0, x, y); text(amounts[k], x + 22, y + 9, centred);
//         if (window_pressed_on(718, x, y) && itemSelected != "")
//             scrSend({Type: "ActionShopNPC", itemSelected: itemSelected, action: actionDecided, amt: amounts[k]});
//     }
//     draw_sprite(157, 0, 165, 286);
//     (tooltip: the name at (168, 280), "Price: " at 316 for a purchase with its
//      attack 292, armour 294, level 300 and vocation 308 lines; at 290 for a sale)
// }
//
// An item without two tag structs, an npc text in both and a numeric val
// in the second is skipped, with one trace for each item database; a
// tooltip line whose member is missing is left out. Cells wholly below or
// right of the GUI layer are neither drawn nor tested. An empty name lists
// nothing.
//
// The two lists are read from the items' trade tags once for each item
// database (the array `items` holds) and trader name, not on every pass:
// the HUD's member npcShopScanned holds the database scanned, so that it
// stays the same array while the lists are kept. Each pass reads the
// listed items' tags again; one that no longer lists its item (a record
// changed in place) has the database scanned anew.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/Session.h"
#include "foundation/World.h"
#include "hud/scr_menu/scr_menu_window.h"
#include "npc/Npc_Handles.h"
#include "npc/scr_menu/scr_menu_npc.h"
#include "session/scrClient/scrClient_Events.h"

namespace {
constinit CompiledString s_buyArea{"BUY AREA"};
constinit CompiledString s_sellArea{"SELL AREA"};
constinit CompiledString s_npcShop_buy{"buy"};
constinit CompiledString s_sell{"sell"};
constinit CompiledString s_npcShop_empty{""};
constinit CompiledString s_X1{"X1"};
constinit CompiledString s_X10{"X10"};
constinit CompiledString s_X50{"X50"};
constinit CompiledString s_attack{"Attack: "};
constinit CompiledString s_elemental{"Elemental: "};
constinit CompiledString s_armor{"Armor: "};
constinit CompiledString s_levelText{"Level: "};
constinit CompiledString s_allowed{"Allowed: "};
constinit CompiledString s_price{"Price: "};
constinit CompiledString s_npcShop_bonusOpen{"(+"};
constinit CompiledString s_npcShop_space{" "};
constinit CompiledString s_npcShop_bonusClose{")"};
constinit CompiledString s_skipped{"shop: items without two trade tags, an npc text in each and a numeric val are not listed"};

constexpr double kGreen = 65280, kNpcShopRed = 255, kDarkGrey = 4210752;
constexpr double kNpcShopTextScale = 0.6;
constexpr double kNpcShopSprCell = 428, kSprAmount = 718, kSprTooltip = 157;
constexpr double kBuyHeadX = 210, kSellHeadX = 318, kHeadY = 76;
constexpr double kTipX = 165, kTipY = 286, kTipTextX = 168;
constexpr double kNameY = 280, kBuyPriceY = 316, kSellPriceY = 290;
constexpr double kAttackY = 292, kArmorY = 294, kLevelY = 300, kVocationY = 308;

struct NpcShopVocationLabel {
    const char* mask;
    CompiledString label;
};
constinit NpcShopVocationLabel kVocationLabels[] = {
    {"1", "Everyone"}, {"2", "Knights"}, {"8", "Paladins"}, {"10", "Knights/Paladins"},
    {"20", "Mages"},   {"28", "Paladins/Mages"},
};

bool NpcShopIsStruct(const ScriptVar& v) { return Compiled_CallBuiltin(b_is_struct, nullptr, nullptr, v).Bool(); }
bool NpcShopDefined(const ScriptVar& v) { return v.Kind() != VALUE_UNDEFINED; }
ScriptVar NpcShopField(const ScriptVar& s, const CompiledVariable& m)
{
    return NpcShopIsStruct(s) ? Compiled_GetMember(s, m) : ScriptVar();
}

// An item's two trade tags, when the item has them as the shop needs.
struct Trade {
    ScriptVar sells, buys;
};
bool TradeTags(const ScriptVar& item, Trade& t)
{
    const ScriptVar tags = NpcShopField(item, v_tags);
    if (tags.Kind() != VALUE_ARRAY || tags.Length() < 2) return false;
    t.sells = tags[0];
    t.buys = tags[1];
    return NpcShopIsStruct(t.sells) && NpcShopIsStruct(t.buys) && Compiled_GetMember(t.sells, v_npc).Kind() == VALUE_STRING &&
           Compiled_GetMember(t.buys, v_npc).Kind() == VALUE_STRING &&
           World_IsNumber(Compiled_GetMember(t.buys, v_val));
}

// The trader's name occurs in the trade text.
bool Names(const char* name, const ScriptVar& text) { return *name && std::strstr(text.Text(), name) != nullptr; }

// The struct a value holds, as is_struct tells one; null for any other value.
const VXObjectBase* StructOf(const RValue* v)
{
    return v && v->Kind() == VALUE_OBJECT && v->obj && v->obj->kind != OBJECT_KIND_INSTANCE ? v->obj : nullptr;
}
// World_IsNumber on a value read in place.
bool IsNumber(const RValue& v)
{
    const uint32_t k = v.Kind();
    return (k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64) && std::isfinite(v.AsReal());
}
// A listed item's tags read in place, borrowed: true when the item has its
// two trade tags as TradeTags asks and the tag of its list (`selling`: the
// first) names the trader, with `buys` the second tag. False when any of it
// is not there as it should be, for the general read to decide.
bool ListsInPlace(const RValue* item, const char* name, bool selling, const RValue*& buys)
{
    const VXObjectBase* s = StructOf(item);
    const RValue* tags = s ? Compiled_PeekMember(s, v_tags) : nullptr;
    const VXObjectBase* sellsTag = StructOf(Compiled_PeekElement(tags, 0));
    const VXObjectBase* buysTag = StructOf(Compiled_PeekElement(tags, 1));
    if (!sellsTag || !buysTag) return false;
    const RValue* sellsNpc = Compiled_PeekMember(sellsTag, v_npc);
    const RValue* buysNpc = Compiled_PeekMember(buysTag, v_npc);
    const RValue* val = Compiled_PeekMember(buysTag, v_val);
    if (!sellsNpc || !buysNpc || !val || sellsNpc->Kind() != VALUE_STRING || buysNpc->Kind() != VALUE_STRING)
        return false;
    if (!IsNumber(*val)) return false;
    const char* text = RValue_StringText(selling ? sellsNpc : buysNpc);
    if (!*name || !text || !std::strstr(text, name)) return false;
    buys = Compiled_PeekElement(tags, 1);
    return true;
}

struct Shop {
    NpcPass& pass;
    double guiW, guiH;
    ScriptVar frameNow;
    ScriptVar inv;
    // A press of any button this frame: without one no cell is clicked, and
    // the input does not change while the pass runs.
    bool pressed;

    ScriptVar Str(const ScriptVar& v) const { return Compiled_CallBuiltin(b_string, pass.self, pass.other, v); }
    void Text(const ScriptVar& text, double colour, double x, double y) const
    {
        scr_menu_Text(pass.self, pass.other, text, colour, kNpcShopTextScale, 0, 0, x, y);
    }
    // A tooltip line: server values made literal.
    void Tip(const ScriptVar& line, double y) const
    {
        Text(scr_menu_ServerText(pass.self, pass.other, line), kNpcWhite, kTipTextX, y);
    }
    bool OnLayer(double x, double y) const { return x < guiW && y < guiH && x + 32 > 0 && y + 32 > 0; }

    // The item's sprite read in place when the item's own member holds it
    // (no builtin below runs script code or writes the item), else copied.
    void ItemSprite(const ScriptVar& item, double x, double y, double colour) const
    {
        const RValue* own = Compiled_PeekMember(StructOf(&item.Value()), v_sprite);
        if (own) {
            ItemSprite(*own, x, y, colour);
            return;
        }
        const ScriptVar spr = Compiled_GetMember(item, v_sprite);
        ItemSprite(spr.Value(), x, y, colour);
    }
    void ItemSprite(const RValue& spr, double x, double y, double colour) const
    {
        if (!IsNumber(spr) || !Compiled_CallBuiltin(b_sprite_exists, pass.self, pass.other, spr).Bool()) return;
        if (colour == kNpcWhite) {
            Compiled_CallBuiltin(b_draw_sprite, pass.self, pass.other, spr, frameNow, ScriptVar(x), ScriptVar(y));
            return;
        }
        Compiled_CallBuiltin(b_draw_sprite_ext, pass.self, pass.other, spr, frameNow, ScriptVar(x), ScriptVar(y),
                             ScriptVar(1.0), ScriptVar(1.0), ScriptVar(0.0), ScriptVar(colour), ScriptVar(1.0));
    }

    // The ids the inventory's slots hold, read at the first question of
    // the pass: the pass itself never changes the inventory.
    std::vector<double> carried;
    bool carriedRead = false;
    bool Carried(double id)
    {
        if (!carriedRead) {
            carriedRead = true;
            for (int32_t k = 0; k < inv.Length(); ++k) {
                // The slot's id read in place when the stack's own member
                // holds it.
                const VXObjectBase* stack = StructOf(Compiled_PeekElement(inv, k));
                if (const RValue* own = Compiled_PeekMember(stack, v_id)) {
                    if (IsNumber(*own)) carried.push_back(own->AsReal());
                    continue;
                }
                const ScriptVar sid = NpcShopField(inv[k], v_id);
                if (World_IsNumber(sid)) carried.push_back(sid.Real());
            }
        }
        for (double c : carried)
            if (c == id) return true;
        return false;
    }

    // An entry of one of the two lists: the item, its index in `items` and
    // the tag whose `val` prices it.
    struct Entry {
        ScriptVar item;
        int32_t index;
        ScriptVar buys;
    };
    // The entries of both lists, in database order: the trader sells what
    // names it in tag 0, buys what names it in tag 1.
    struct Lists {
        std::vector<Entry> selling, buying;
        bool skipped = false;
    };
    // The lists as the scan of `items` found them: their indices, for the
    // database and name scanned.
    struct Scanned {
        const void* items = nullptr;
        int32_t length = -1;
        std::string name;
        std::vector<int32_t> selling, buying;
        bool skipped = false;
    };
    static Scanned& LastScan()
    {
        static Scanned scanned;
        return scanned;
    }
    // Every item's tags read once.
    void Scan(const ScriptVar& items, Scanned& out) const
    {
        const char* name = pass.name.Text();
        out.selling.clear();
        out.buying.clear();
        out.skipped = false;
        for (int32_t i = 0; i < items.Length(); ++i) {
            Trade t;
            if (!TradeTags(items[i], t)) {
                out.skipped = true;
                continue;
            }
            if (Names(name, Compiled_GetMember(t.sells, v_npc))) out.selling.push_back(i);
            if (Names(name, Compiled_GetMember(t.buys, v_npc))) out.buying.push_back(i);
        }
        out.items = items.Value().arr;
        out.length = items.Length();
        out.name = name;
    }
    // The entries of the scanned indices, their tags read again: false
    // when one no longer lists its item.
    bool Entries(const ScriptVar& items, const std::vector<int32_t>& indices, bool selling,
                 std::vector<Entry>& out) const
    {
        const char* name = pass.name.Text();
        out.reserve(indices.size());
        for (int32_t i : indices) {
            const RValue* held = Compiled_PeekElement(items, i);
            const RValue* buys = nullptr;
            if (ListsInPlace(held, name, selling, buys)) {
                out.push_back({ScriptVar(*held), i, ScriptVar(*buys)});
                continue;
            }
            const ScriptVar item = items[i];
            Trade t;
            if (!TradeTags(item, t) || !Names(name, Compiled_GetMember(selling ? t.sells : t.buys, v_npc)))
                return false;
            out.push_back({item, i, t.buys});
        }
        return true;
    }
    // The lists for this pass: the last scan's when it was of this database
    // (the one npcShopScanned holds) and this name, else a new scan's.
    Lists Read(const ScriptVar& items) const
    {
        Scanned& last = LastScan();
        const RValue* held = Compiled_PeekMember(pass.self, v_npcShopScanned);
        const bool same = held && held->Kind() == VALUE_ARRAY && held->arr == items.Value().arr &&
                          last.items == items.Value().arr && last.length == items.Length() &&
                          last.name == pass.name.Text();
        Lists lists;
        if (same && Entries(items, last.selling, true, lists.selling) &&
            Entries(items, last.buying, false, lists.buying)) {
            lists.skipped = last.skipped;
            return lists;
        }
        Scan(items, last);
        Compiled_SetMember(pass.self, v_npcShopScanned, items);
        lists = Lists{};
        lists.skipped = last.skipped;
        Entries(items, last.selling, true, lists.selling);
        Entries(items, last.buying, false, lists.buying);
        return lists;
    }
    // One list: sell (the trader sells, the player buys) or buy.
    void List(const std::vector<Entry>& entries, bool buying)
    {
        NpcGrid grid{buying ? 185.0 : 300.0, 86, 32, 32, 3};
        // Every cell drawn sets the same speed, which nothing in the pass
        // reads: it is written at the first.
        bool speedSet = false;
        for (const Entry& e : entries) {
            double x, y;
            grid.Next(x, y);
            if (!OnLayer(x, y)) continue;
            Npc_Sprite(pass, kNpcShopSprCell, x, y);
            ItemSprite(e.item, x, y, buying || Carried(e.index) ? kNpcWhite : kDarkGrey);
            if (!speedSet) Compiled_SetMember(pass.self, v_image_speed, ScriptVar(0.1));
            speedSet = true;
            if (!pressed || !Npc_Clicked(pass, kNpcShopSprCell, x, y)) continue;
            const ScriptVar val = Compiled_GetMember(e.buys, v_val);
            Compiled_SetMember(pass.self, v_itemSelected, e.item);
            Compiled_SetMember(pass.self, v_itemPrice, Str(buying ? val : ScriptVar(std::ceil(val.Real() / 4))));
            Compiled_SetMember(pass.self, v_actionDecided, buying ? s_npcShop_buy : s_sell);
        }
    }

    void Amounts()
    {
        NpcGrid grid{165, 331, 48, 2, 3};
        for (const CompiledString* label : {&s_X1, &s_X10, &s_X50}) {
            double x, y;
            grid.Next(x, y);
            Npc_Sprite(pass, kSprAmount, x, y);
            scr_menu_Text(pass.self, pass.other, *label, kNpcWhite, kNpcShopTextScale, 1, 1, x + 22, y + 9);
            if (!pressed || !Npc_Clicked(pass, kSprAmount, x, y)) continue;
            const ScriptVar selected = Compiled_GetMember(pass.self, v_itemSelected);
            if (selected.Kind() == VALUE_STRING && selected == ScriptVar(s_npcShop_empty)) continue;
            Npc_Send(pass, NpcRequest::ActionShopNPC,
                     {selected, Compiled_GetMember(pass.self, v_actionDecided), ScriptVar(*label)});
        }
    }

    static bool InGroup(const ScriptVar& group, const ScriptVar& id)
    {
        if (group.Kind() != VALUE_ARRAY || !NpcShopDefined(id)) return false;
        for (int32_t k = 0; k < group.Length(); ++k)
            if (group[k].Kind() == id.Kind() && group[k] == id) return true;
        return false;
    }
    // "(+bonusSkill bonusType)", or undefined when the type is missing.
    ScriptVar Bonus(const ScriptVar& tag) const
    {
        const ScriptVar type = Compiled_GetMember(tag, v_bonusType);
        if (!NpcShopDefined(type)) return ScriptVar();
        return ScriptVar(s_npcShop_bonusOpen) + Str(Compiled_GetMember(tag, v_bonusSkill)) + ScriptVar(s_npcShop_space) + Str(type) +
               ScriptVar(s_npcShop_bonusClose);
    }

    void BuyTip(const ScriptVar& item, const ScriptVar& price)
    {
        const ScriptVar tags = NpcShopField(item, v_tags);
        const ScriptVar tag = tags.Kind() == VALUE_ARRAY && tags.Length() > 0 ? tags[0] : ScriptVar();
        if (NpcShopIsStruct(tag)) {
            const ScriptVar groups = Compiled_GetGlobal(v_tagGroups);
            const ScriptVar id = Compiled_GetMember(tag, v_id);
            const ScriptVar val = Compiled_GetMember(tag, v_val);
            const bool bonus = NpcShopDefined(Compiled_GetMember(tag, v_bonusSkill));
            if (InGroup(NpcShopField(groups, v_damage), id)) {
                const ScriptVar element = Compiled_GetMember(tag, v_elementDmg);
                ScriptVar line = NpcShopDefined(val) ? ScriptVar(s_attack) + Str(val)
                                 : NpcShopDefined(element) ? ScriptVar(s_elemental) + Str(element)
                                                    : ScriptVar();
                if (NpcShopDefined(line) && bonus) {
                    const ScriptVar b = Bonus(tag);
                    line = NpcShopDefined(b) ? line + b : ScriptVar();
                }
                if (NpcShopDefined(line)) Tip(line, kAttackY);
            }
            if (InGroup(NpcShopField(groups, v_armour), id) && NpcShopDefined(val)) {
                const ScriptVar b = bonus ? Bonus(tag) : ScriptVar();
                if (!bonus || NpcShopDefined(b)) Tip(ScriptVar(s_armor) + Str(val) + (bonus ? b : ScriptVar(s_npcShop_empty)), kArmorY);
            }
            const ScriptVar level = Compiled_GetMember(tag, v_level);
            if (NpcShopDefined(level)) Tip(ScriptVar(s_levelText) + Str(level), kLevelY);
            const ScriptVar vocation = Compiled_GetMember(tag, v_vocation);
            if (NpcShopDefined(vocation)) {
                ScriptVar mask = Str(vocation);
                for (const NpcShopVocationLabel& l : kVocationLabels)
                    if (std::strcmp(mask.Text(), l.mask) == 0) mask = ScriptVar(l.label);
                Tip(ScriptVar(s_allowed) + mask, kVocationY);
            }
        }
        const ScriptVar name = NpcShopField(item, v_name);
        if (NpcShopDefined(name)) Tip(Str(name), kNameY);
        Tip(ScriptVar(s_price) + Str(price), kBuyPriceY);
    }

    void Tooltip()
    {
        Npc_Sprite(pass, kSprTooltip, kTipX, kTipY);
        const ScriptVar action = Compiled_GetMember(pass.self, v_actionDecided);
        const ScriptVar item = Compiled_GetMember(pass.self, v_itemSelected);
        const ScriptVar price = Compiled_GetMember(pass.self, v_itemPrice);
        if (action.Kind() != VALUE_STRING) return;
        if (action == ScriptVar(s_npcShop_buy)) {
            BuyTip(item, price);
        } else if (action == ScriptVar(s_sell)) {
            const ScriptVar name = NpcShopField(item, v_name);
            if (NpcShopDefined(name)) Tip(Str(name), kNameY);
            Tip(ScriptVar(s_price) + Str(price), kSellPriceY);
        }
    }
};
}  // namespace

void Npc_Shop(NpcPass& pass)
{
    VXObjectBase* self = pass.self;
    VXObjectBase* other = pass.other;
    const ScriptVar inv = Npc_PlayerMember(pass, v_inv, "inv");
    Shop shop{pass,
              Compiled_CallBuiltin(b_display_get_gui_width, self, other).Real(),
              Compiled_CallBuiltin(b_display_get_gui_height, self, other).Real(),
              Compiled_GetMember(self, v_image_index),
              inv.Kind() == VALUE_ARRAY ? inv : ScriptVar::NewArray(),
              scr_menu_Pressed(self, other, ScriptVar(0.0)),
              {},
              false};
    shop.Text(s_buyArea, kGreen, kBuyHeadX, kHeadY);
    shop.Text(s_sellArea, kNpcShopRed, kSellHeadX, kHeadY);
    ScriptVar items = Compiled_GetGlobal(v_items);
    if (items.Kind() != VALUE_ARRAY) items = ScriptVar::NewArray();
    const Shop::Lists lists = shop.Read(items);
    shop.List(lists.selling, true);
    shop.List(lists.buying, false);
    // One trace for each item database that holds entries the shop skips.
    if (lists.skipped) {
        const ScriptVar traced = scrClient_Member(self, v_npcShopSkipTraced, "npcShopSkipTraced", other);
        if (!(traced.Kind() == VALUE_ARRAY && traced == items)) {
            Compiled_SetMember(self, v_npcShopSkipTraced, items);
            Compiled_CallBuiltin(b_show_debug_message, self, other, s_skipped);
        }
    }
    shop.Amounts();
    shop.Tooltip();
}
