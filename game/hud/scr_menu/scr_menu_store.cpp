// The asset scr_menu, the supporter store: six category buttons, five to a
// row, and the chosen category's products one to a row, each with its
// icon, its name and description and a price button that buys it.
//
// function menu_ostrand_shop(gx, gy, device) {}
// function menu_ostrand_shop_draw() {
//     npcSelected = noone;
//     draw_sprite(80, 0, 160, 66);
//     text("Supporter's Store", 280, 66, 0.75);
//     if (window_close_button(395, 60)) exit;
//     var cats = ["Premium", "Costumes", "Utils", "Potions", "Runes", "Exchange"];
//     for (var k = 0; k < 6; k++) {
//         var bx = 186 + 49 * (k mod 5), by = 91 + 20 * (k div 5);
//         draw_sprite(718, 0, bx - 21, by - 6);
//         text(cats[k], bx + 2, by + 2, 0.6);
//         if (window_pressed_on(718, bx - 21, by - 6)) { optStoreSelected = cats[k]; storeStruct = store_list(cats[k]); }
//     }
//     for (var i = 0; i < array_length(storeStruct); i++) {
//         var e = storeStruct[i], x = 170, y = 136 + 34 * i;
//         var scroll = e[0] == "x1 premium scroll (tradeable)", dy = scroll ? 54 : 0, ty = scroll ? 55 : 0;
//         draw_sprite(226, 0, x - 5, y - 5 + dy);
//         draw_sprite(428, 0, x - 4, y - 4 + dy);
//         draw_sprite(718, 0, x + 170, y + 2 + dy);
//         text(string(e[0]) + string(e[1]), x + (scroll ? 90 : 100), y + 7 + ty, 0.6);
//         text(e[2], x + 190, y + 10 + ty, 0.6);
//         var frame = e[0] == "x10 Transferable Harlun Coins" ? 1
//                   : e[0] == "x100 Transferable Harlun Coins" ? 2 : image_index;
//         draw_sprite_ext(e[3], frame, x - 4, y - 4 + dy, 1, 1, 0, c_white, 1);
//         optStoreSelected = e[0];
//         if (window_pressed_on(718, x + 170, y + 2 + dy)) {
//             if (scroll) show_debug_message("is premium scroll");
//             scrSend({Type: "buyShop", optionProduct: optStoreSelected});
//             window_close();
//             break;
//         }
//     }
// }
//
// store_list gives the fixed lists; Potions and Runes follow getVocation's
// name of playerIns.vocation at the click (knight, sorcerer, paladin,
// druid). A vocation of none, of no known bit, or no number at all (the
// last traced) gives empty lists for both. A row that is no product record
// is skipped.
#include <vector>

#include "foundation/Session.h"
#include "foundation/World.h"
#include "hud/Hud_Handles.h"
#include "hud/objGUI/objGUI.h"
#include "hud/scr_menu/scr_menu_window.h"
#include "session/scrClient/scrClient_Events.h"

namespace {
constinit CompiledString s_store_title{"Supporter's Store"};
constinit CompiledString s_buyShop{"buyShop"};
constinit CompiledString s_isScroll{"is premium scroll"};
constinit CompiledString s_noVocation{"Store: the player's vocation is no number"};

constexpr double kStoreSprPanel = 80, kSprRow = 226, kSprIconFrame = 428;
constexpr double kStorePanelX = 160, kStorePanelY = 66, kStoreTitleX = 280, kStoreTitleY = 66, kStoreTitleScale = 0.75, kStoreBodyScale = 0.6;
constexpr double kStoreCloseX = 395, kStoreCloseY = 60;
constexpr double kCategoryX = 186, kCategoryY = 91, kCategoryDx = 49, kCategoryDy = 20;
constexpr int kCategoriesARow = 5;
constexpr double kRowX = 170, kRowY = 136, kRowStep = 34;
// The premium scroll's row stands this much lower (its texts one pixel
// more), its text further left.
constexpr double kScrollDrop = 54, kScrollTextDrop = 55, kScrollTextX = 90, kStoreTextX = 100;

struct Product {
    const char* name;
    const char* description;
    const char* price;
    double icon;
};
constexpr const char* kPremiumScroll = "x1 premium scroll (tradeable)";
constexpr const char* kCoins10 = "x10 Transferable Harlun Coins";
constexpr const char* kCoins100 = "x100 Transferable Harlun Coins";

constexpr Product kPremium[] = {{"1 day premium", "", "3 ZK", 857},
                                {"7 days premium", "", "10 ZK", 1052},
                                {kPremiumScroll, "\n200 level required to buy.", "15 ZK", 825}};
constexpr Product kCostumes[] = {{"Warrior Outfit", "", "50 ZK", 571},
                                 {"Mage Outfit", "", "50 ZK", 493},
                                 {"Assassin Outfit", "", "50 ZK", 87},
                                 {"Protector Outfit", "", "50 ZK", 600},
                                 {"Slayer Outfit", "", "50 ZK", 542}};
constexpr Product kUtils[] = {{"x1 regular bless", "\n20% protection of item loss.", "2 ZK", 521},
                              {"x1 guild banner", "\nPermission to create a guild.", "100 ZK", 825},
                              {"+50% Experience bonus", "\nLast for 1 hour.", "15 ZK", 792},
                              {"Name Change", "\nSet a new character name.", "100 ZK", 825}};
constexpr Product kExchange[] = {{kCoins10, "\n", "14 ZK", 502}, {kCoins100, "\n", "130 ZK", 502}};

constexpr Product P1{"x500 Great Life Fluid", "\nRequire level 80.", "6 ZK", 608};
constexpr Product P2{"x500 Great Spirit Fluid", "\nRequire level 80.", "5 ZK", 372};
constexpr Product P3{"x500 Great Mana Fluid", "\nRequire level 80.", "4 ZK", 485};
constexpr Product P4{"x500 Strong Life Fluid", "\nRequire level 50.", "3 ZK", 78};
constexpr Product P5{"x500 Strong Mana Fluid", "\nRequire level 50.", "3 ZK", 536};
constexpr Product P6{"x500 Life Fluid", "\n", "2 ZK", 228};
constexpr Product P7{"x500 Mana Fluid", "\n", "2 ZK", 967};
constexpr Product R1{"x500 Fireball Runes", "\nRequire magic level 5.", "4 ZK", 762};
constexpr Product R2{"x500 Avalanche Runes", "\nRequire magic level 5.", "4 ZK", 225};
constexpr Product R3{"x300 Magic Wall Runes", "\nRequire magic level 9.", "6 ZK", 866};
constexpr Product R4{"x500 Spirit Of Death Runes", "\nRequire magic level 15.", "8 ZK", 720};

// A vocation's potions and runes, by getVocation's name.
struct VocationLists {
    const char* vocation;
    std::vector<Product> potions, runes;
};
const VocationLists kVocationLists[] = {
    {"knight", {P1, P4, P5, P6, P7}, {R1, R2, R3}},
    {"sorcerer", {P3, P5, P6, P7}, {R1, R2, R3, R4}},
    {"druid", {P3, P5, P6, P7}, {R1, R2, R3, R4}},
    {"paladin", {P2, P3, P4, P5, P6, P7}, {R1, R2, R3, R4}},
};

enum class Category { Premium, Costumes, Utils, Potions, Runes, Exchange };
struct CategoryButton {
    const char* name;
    Category category;
};
constexpr CategoryButton kCategories[] = {{"Premium", Category::Premium},   {"Costumes", Category::Costumes},
                                          {"Utils", Category::Utils},       {"Potions", Category::Potions},
                                          {"Runes", Category::Runes},       {"Exchange", Category::Exchange}};

template <class List>
ScriptVar Records(const List& products)
{
    ScriptVar list = ScriptVar::NewArray();
    int32_t i = 0;
    for (const Product& p : products) {
        ScriptVar record = ScriptVar::NewArray();
        record[0] = ScriptVar(p.name);
        record[1] = ScriptVar(p.description);
        record[2] = ScriptVar(p.price);
        record[3] = ScriptVar(p.icon);
        list[i++] = record;
    }
    return list;
}

// The player's potions or runes, by the vocation at this moment.
ScriptVar VocationList(VXObjectBase* self, VXObjectBase* other, bool potions)
{
    const ScriptVar p = Compiled_GetGlobal(v_playerIns);
    const bool here = !Compiled_CallBuiltin(b_is_struct, self, other, p).Bool() &&
                      Compiled_CallBuiltin(b_instance_exists, self, other, p).Bool();
    const ScriptVar vocation = here ? scrClient_Member(p, v_vocation, "vocation", self, other) : ScriptVar();
    if (!World_IsNumber(vocation)) {
        Compiled_CallBuiltin(b_show_debug_message, self, other, s_noVocation);
        return ScriptVar::NewArray();
    }
    const ScriptVar name = Compiled_CallScript(dvl_Script_getVocation, self, other, vocation);
    for (const VocationLists& v : kVocationLists)
        if (name == ScriptVar(v.vocation)) return Records(potions ? v.potions : v.runes);
    return ScriptVar::NewArray();
}

ScriptVar CategoryList(VXObjectBase* self, VXObjectBase* other, Category category)
{
    switch (category) {
    case Category::Premium: return Records(kPremium);
    case Category::Costumes: return Records(kCostumes);
    case Category::Utils: return Records(kUtils);
    case Category::Potions: return VocationList(self, other, true);
    case Category::Runes: return VocationList(self, other, false);
    case Category::Exchange: return Records(kExchange);
    }
    return ScriptVar::NewArray();
}

void StoreText(VXObjectBase* self, VXObjectBase* other, const ScriptVar& text, double s, double x, double y)
{
    scr_menu_Text(self, other, text, kWindowWhite, s, 1, 1, x, y);
}

void Categories(VXObjectBase* self, VXObjectBase* other)
{
    int k = 0;
    for (const CategoryButton& c : kCategories) {
        const double bx = kCategoryX + kCategoryDx * (k % kCategoriesARow);
        const double by = kCategoryY + kCategoryDy * (k / kCategoriesARow);
        ++k;
        scr_menu_Sprite(self, other, kSprButton, bx - 21, by - 6);
        StoreText(self, other, ScriptVar(c.name), kStoreBodyScale, bx + 2, by + 2);
        if (!scr_menu_PressedOn(self, other, kSprButton, bx - 21, by - 6)) continue;
        Compiled_SetMember(self, v_optStoreSelected, ScriptVar(c.name));
        Compiled_SetMember(self, v_storeStruct, CategoryList(self, other, c.category));
    }
}

// One product row; true when its price button was pressed (the purchase
// is sent and the window closed).
bool Row(VXObjectBase* self, VXObjectBase* other, const ScriptVar& record, int32_t i, const ScriptVar& frameNow)
{
    const ScriptVar name = record[0];
    const bool scroll = name == ScriptVar(kPremiumScroll);
    const double x = kRowX, y = kRowY + kRowStep * i, dy = scroll ? kScrollDrop : 0, ty = scroll ? kScrollTextDrop : 0;
    scr_menu_Sprite(self, other, kSprRow, x - 5, y - 5 + dy);
    scr_menu_Sprite(self, other, kSprIconFrame, x - 4, y - 4 + dy);
    scr_menu_Sprite(self, other, kSprButton, x + 170, y + 2 + dy);
    const ScriptVar text = Compiled_CallBuiltin(b_string, self, other, name) +
                           Compiled_CallBuiltin(b_string, self, other, record[1]);
    StoreText(self, other, text, kStoreBodyScale, x + (scroll ? kScrollTextX : kStoreTextX), y + 7 + ty);
    StoreText(self, other, record[2], kStoreBodyScale, x + 190, y + 10 + ty);
    const ScriptVar frame = name == ScriptVar(kCoins10)    ? ScriptVar(1.0)
                            : name == ScriptVar(kCoins100) ? ScriptVar(2.0)
                                                           : frameNow;
    const ScriptVar one(1.0), zero(0.0);
    Compiled_CallBuiltin(b_draw_sprite_ext, self, other, record[3], frame, ScriptVar(x - 4), ScriptVar(y - 4 + dy), one,
                         one, zero, ScriptVar(kWindowWhite), one);
    Compiled_SetMember(self, v_optStoreSelected, name);
    if (!scr_menu_PressedOn(self, other, kSprButton, x + 170, y + 2 + dy)) return false;
    if (scroll) Compiled_CallBuiltin(b_show_debug_message, self, other, s_isScroll);
    ScriptVar msg = Compiled_NewStruct();
    Compiled_SetMember(msg, v_Type, s_buyShop);
    Compiled_SetMember(msg, v_optionProduct, Compiled_GetMember(self, v_optStoreSelected));
    Compiled_CallScript(dvl_Script_scrSend, self, other, msg, ScriptVar());
    scr_menu_Close(self);
    return true;
}

bool IsProduct(VXObjectBase* self, VXObjectBase* other, const ScriptVar& record)
{
    return Compiled_CallBuiltin(b_is_array, self, other, record).Bool() && record.Length() >= 4;
}
}  // namespace

COMPILED_FUNCTION(dvl_Script_menu_ostrand_shop)
{
    CompiledFrame frame(dvl_Script_menu_ostrand_shop_entry, self, result, argc, args);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_menu_ostrand_shop_draw)
{
    CompiledFrame frame(dvl_Script_menu_ostrand_shop_draw_entry, self, result, argc, args);
    frame.Line(7);
    Compiled_SetMember(self, v_npcSelected, ScriptVar(kNoone));
    frame.Line(8);
    scr_menu_Panel(self, other, kStoreSprPanel, kStorePanelX, kStorePanelY);
    frame.Line(9);
    StoreText(self, other, s_store_title, kStoreTitleScale, kStoreTitleX, kStoreTitleY);
    frame.Line(10);
    if (scr_menu_CloseButton(self, other, kStoreCloseX, kStoreCloseY)) return frame.Return();
    frame.Line(12);
    Categories(self, other);
    frame.Line(18);
    const ScriptVar list = Compiled_GetMember(self, v_storeStruct);
    if (!Compiled_CallBuiltin(b_is_array, self, other, list).Bool()) return frame.Return();
    const ScriptVar frameNow = Compiled_GetMember(self, v_image_index);
    for (int32_t i = 0; i < list.Length(); ++i) {
        frame.Line(19);
        const ScriptVar record = list[i];
        if (!IsProduct(self, other, record)) continue;
        if (Row(self, other, record, i, frameNow)) break;
    }
    return frame.Return();
}

void scr_menu_BindStore(VXObjectBase* self)
{
    Compiled_BindFunction(self, v_menu_ostrand_shop, dvl_Script_menu_ostrand_shop);
    Compiled_BindFunction(self, v_menu_ostrand_shop_draw, dvl_Script_menu_ostrand_shop_draw);
}
