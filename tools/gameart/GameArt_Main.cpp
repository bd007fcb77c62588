// gameart: draws the game's placeholder art: flat shapes with readable
// labels, written as PNG files for the data writer.
//   gameart <output folder>
// Each picture is listed in kPictures: its file name, size, fill colour,
// border and label. Labels are set in DejaVu Sans Bold (fonts-dejavu-core)
// through the font baker the writer uses, centred on the picture. The
// tileset is one row of flat 32 x 32 tiles, the first left clear (tile 0
// draws nothing).
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FontBake.h"
#include "GameData_Textures.h"

namespace {

constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

struct Rgba {
    uint8_t r, g, b, a;
};

struct Picture {
    const char* file;
    int width, height;
    Rgba fill;
    Rgba border;  // a one-pixel frame; alpha 0 for none
    const char* label;
    Rgba ink;
    float points;
};

constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kNone{0, 0, 0, 0};
constexpr Rgba kButton{46, 111, 216, 255};
constexpr Rgba kButtonEdge{20, 52, 110, 255};
constexpr Rgba kLink{60, 60, 72, 255};
constexpr Rgba kPad{64, 64, 80, 255};
constexpr Rgba kPadEdge{150, 150, 170, 255};

// The account screens' pictures. The buttons are bare: their objects draw
// the captions over them, and a caption in the picture would show twice.
constexpr Picture kPictures[] = {
    {"logo.png", 200, 56, {212, 160, 23, 255}, {120, 84, 0, 255}, "RPG Online", {58, 42, 0, 255}, 20},
    {"input.png", 150, 20, {31, 42, 54, 255}, {143, 163, 184, 255}, "", kWhite, 9},
    {"btn_login.png", 90, 20, kButton, kButtonEdge, "", kWhite, 9},
    {"btn_register.png", 90, 20, kButton, kButtonEdge, "", kWhite, 9},
    {"btn_account_lost.png", 90, 16, kLink, kNone, "", kWhite, 7},
    {"btn_request_password.png", 120, 20, kButton, kButtonEdge, "", kWhite, 9},
    {"btn_back.png", 60, 20, kButton, kButtonEdge, "", kWhite, 9},
    {"btn_terms.png", 80, 14, kLink, kNone, "", kWhite, 6},
    {"btn_privacy.png", 80, 14, kLink, kNone, "", kWhite, 6},
    {"btn_discord.png", 80, 14, {88, 101, 242, 255}, kNone, "", kWhite, 6},
    {"entity.png", 32, 32, {200, 200, 200, 255}, {60, 60, 60, 255}, "E", {30, 30, 30, 255}, 12},
    {"player.png", 32, 32, {40, 170, 230, 255}, {10, 60, 100, 255}, "", kWhite, 12},
    {"other_player.png", 32, 32, {60, 200, 120, 255}, {20, 80, 40, 255}, "", kWhite, 12},
    {"monster.png", 32, 32, {210, 50, 40, 255}, {90, 20, 15, 255}, "", kWhite, 12},
    {"npc.png", 32, 32, {230, 200, 60, 255}, {100, 80, 20, 255}, "", kWhite, 12},
    {"drop.png", 32, 32, {180, 120, 220, 255}, {80, 40, 110, 255}, "", kWhite, 12},
    {"decor.png", 32, 32, {120, 100, 80, 255}, {60, 50, 40, 255}, "", kWhite, 12},
    {"remember.png", 60, 16, kLink, kNone, "", kWhite, 6},
    {"card.png", 72, 126, {70, 56, 110, 255}, {36, 28, 60, 255}, "", kWhite, 6},
    {"card_button.png", 40, 12, kButton, kButtonEdge, "", kWhite, 6},
    {"status_panel.png", 64, 56, {24, 64, 48, 255}, {12, 32, 24, 255}, "", kWhite, 6},
    {"status_panel_tall.png", 64, 76, {96, 64, 16, 255}, {48, 32, 8, 255}, "", kWhite, 6},
    {"entity_mask.png", 32, 32, {255, 255, 255, 255}, kNone, "", kWhite, 6},
    {"block.png", 32, 32, {90, 84, 78, 255}, {40, 36, 32, 255}, "", kWhite, 6},
    {"debug_block.png", 32, 32, {0, 0, 0, 0}, {255, 0, 255, 255}, "", kWhite, 6},
    {"debug_los.png", 32, 32, {0, 200, 255, 96}, {0, 120, 200, 255}, "", kWhite, 6},
    // The HUD: the direction pad's nine 34 x 34 cells (52 apart: the frame
    // rate and ping lines under the bottom row keep clear of it), the top bar's
    // button, the panels, the hotkey bar and chooser, the change-name
    // button, and the PvP toggle's two frames per mode (frame 1 is drawn).
    {"pad_nw.png", 34, 34, kPad, kPadEdge, "NW", kWhite, 10},
    {"pad_n.png", 34, 34, kPad, kPadEdge, "N", kWhite, 10},
    {"pad_ne.png", 34, 34, kPad, kPadEdge, "NE", kWhite, 10},
    {"pad_w.png", 34, 34, kPad, kPadEdge, "W", kWhite, 10},
    {"pad_centre.png", 34, 34, kPad, kPadEdge, "o", kWhite, 10},
    {"pad_e.png", 34, 34, kPad, kPadEdge, "E", kWhite, 10},
    {"pad_sw.png", 34, 34, kPad, kPadEdge, "SW", kWhite, 10},
    {"pad_s.png", 34, 34, kPad, kPadEdge, "S", kWhite, 10},
    {"pad_se.png", 34, 34, kPad, kPadEdge, "SE", kWhite, 10},
    {"hud_button.png", 44, 16, {40, 40, 56, 255}, {120, 120, 150, 255}, "", kWhite, 6},
    {"hud_box.png", 32, 32, {50, 50, 60, 255}, {20, 20, 24, 255}, "", kWhite, 6},
    // The other-player panel (770, centred on (290, 146)) is 66 wide, so
    // that the close button drawn 68 units right of its left edge, before
    // it, stands beside it; the party reply panel (991) is drawn 12 units
    // above its place (origin 0, 12), as is the disconnect question's,
    // whose first line is centred near its top.
    {"party_panel.png", 66, 100, {36, 48, 72, 255}, {16, 22, 34, 255}, "", kWhite, 6},
    {"party_reply_panel.png", 140, 72, {36, 48, 72, 255}, {16, 22, 34, 255}, "", kWhite, 6},
    // The inventory window: the nine equipment slots' placeholders (one
    // frame a slot, named); the rarity markers are rings (kRarities).
    {"equip_slot_0.png", 32, 32, {52, 52, 64, 255}, {90, 90, 104, 255}, "Amu", {140, 140, 160, 255}, 6},
    {"equip_slot_1.png", 32, 32, {52, 52, 64, 255}, {90, 90, 104, 255}, "Hel", {140, 140, 160, 255}, 6},
    {"equip_slot_2.png", 32, 32, {52, 52, 64, 255}, {90, 90, 104, 255}, "Wpn", {140, 140, 160, 255}, 6},
    {"equip_slot_3.png", 32, 32, {52, 52, 64, 255}, {90, 90, 104, 255}, "Chs", {140, 140, 160, 255}, 6},
    {"equip_slot_4.png", 32, 32, {52, 52, 64, 255}, {90, 90, 104, 255}, "Shd", {140, 140, 160, 255}, 6},
    {"equip_slot_5.png", 32, 32, {52, 52, 64, 255}, {90, 90, 104, 255}, "Rng", {140, 140, 160, 255}, 6},
    {"equip_slot_6.png", 32, 32, {52, 52, 64, 255}, {90, 90, 104, 255}, "Leg", {140, 140, 160, 255}, 6},
    {"equip_slot_7.png", 32, 32, {52, 52, 64, 255}, {90, 90, 104, 255}, "Bts", {140, 140, 160, 255}, 6},
    {"equip_slot_8.png", 32, 32, {52, 52, 64, 255}, {90, 90, 104, 255}, "Amm", {140, 140, 160, 255}, 6},
    // The hotkey bar's 48 x 48 cell and the highlight of the cell that
    // waits for a target (drawn over it); the item cell, 31 x 31 (the
    // inventory lays its cells 31 apart, the shop and the depot 32, the
    // chooser its rows one cell height apart), and the chooser's top and
    // bottom with the arrows that scroll it.
    {"hotkey_bar.png", 48, 48, {30, 30, 36, 255}, {90, 90, 100, 255}, "", kWhite, 6},
    {"hotkey_target.png", 48, 48, {250, 210, 40, 200}, {250, 210, 40, 255}, "", kWhite, 6},
    {"hotkey_menu.png", 31, 31, {30, 30, 36, 255}, {90, 90, 100, 255}, "", kWhite, 6},
    {"hotkey_menu_top.png", 32, 20, {50, 50, 62, 255}, {90, 90, 100, 255}, "^", kWhite, 10},
    {"hotkey_menu_bottom.png", 32, 20, {50, 50, 62, 255}, {90, 90, 100, 255}, "v", kWhite, 10},
    {"change_name.png", 33, 12, kButton, kButtonEdge, "Name", kWhite, 6},
    // The change-name button, 33 wide: from x 281 it ends where the Guild
    // button starts. The chat box's panel and input field (both 210 wide,
    // drawn around their middle) and the minimap's frame: a ring one unit
    // clear of its 76 x 76 picture all round (origin 2, 2), clear inside;
    // the PvP toggle's 20 x 20 frames end above the hotkey bar.
    {"chat_panel.png", 210, 47, {16, 20, 32, 255}, {70, 80, 110, 255}, "", kWhite, 6},
    {"chat_field.png", 210, 16, {30, 36, 52, 255}, {110, 120, 150, 255}, "", kWhite, 6},
    {"minimap_frame.png", 80, 80, kNone, {200, 200, 210, 255}, "", kWhite, 6},
    {"pvp_0_0.png", 20, 20, {70, 70, 70, 255}, {30, 30, 30, 255}, "", kWhite, 6},
    {"pvp_0_1.png", 20, 20, {40, 170, 60, 255}, {10, 70, 20, 255}, "", kWhite, 6},
    {"pvp_1_0.png", 20, 20, {70, 70, 70, 255}, {30, 30, 30, 255}, "", kWhite, 6},
    {"pvp_1_1.png", 20, 20, {230, 190, 30, 255}, {100, 80, 10, 255}, "", kWhite, 6},
    {"pvp_2_0.png", 20, 20, {70, 70, 70, 255}, {30, 30, 30, 255}, "", kWhite, 6},
    {"pvp_2_1.png", 20, 20, {220, 40, 40, 255}, {90, 10, 10, 255}, "", kWhite, 6},
    // The world's people and pickups: the loot button (sprite 813), the
    // party button (its object draws the caption), and the NPCs by name.
    {"loot_button.png", 40, 16, {200, 150, 30, 255}, {110, 80, 10, 255}, "Loot", kWhite, 8},
    {"btn_party.png", 60, 16, kButton, kButtonEdge, "", kWhite, 6},
    {"npc_depot.png", 32, 32, {150, 110, 70, 255}, {70, 50, 30, 255}, "D", kWhite, 12},
    {"npc_harlun.png", 32, 32, {170, 60, 170, 255}, {80, 20, 80, 255}, "H", kWhite, 12},
    {"npc_trader.png", 32, 32, {60, 150, 160, 255}, {20, 70, 80, 255}, "T", kWhite, 12},
    // The character windows: the window panel (sprite 80, drawn at (160,
    // 66) with origin 69, 12: from x 91, two units left of where the guild's
    // invitations and the NPC windows' texts start, and 12 units above the titles centred
    // on y 66 and the close button at y 60, down to the GUI's bottom), the
    // status window's frame (982, origin 0, 12 likewise) and the windows'
    // close button (987); the hunting statistics frame and NPC panel (893,
    // at (95, 2) with origin 4, 0: from x 91 to the statistics' button at x
    // 260 to 300), in a lighter slate, so that every text colour of the NPC
    // windows reads on it (the darkest, purple, by itself; white and the
    // light ones by their black outline).
    {"window_panel.png", 319, 324, {28, 34, 48, 255}, {110, 120, 150, 255}, "", kWhite, 6},
    {"status_frame.png", 250, 128, {28, 34, 48, 255}, {110, 120, 150, 255}, "", kWhite, 6},
    {"window_close.png", 14, 14, {190, 40, 40, 255}, {90, 10, 10, 255}, "X", kWhite, 8},
    {"hunting_frame.png", 214, 256, {150, 160, 185, 255}, {70, 80, 110, 255}, "", kWhite, 6},
    // The account windows: the options entry button (460, its label drawn
    // over it), the store's row background (226), the coin pack (502, one
    // colour a frame: the packs of 10 and 100 show frames 1 and 2) and the
    // store's icons that no item has (20 x 20 with origin -6, -6, as the
    // item icons: inside the 31-unit icon frame drawn at the same corner).
    {"options_entry.png", 90, 18, {70, 120, 60, 255}, {30, 60, 25, 255}, "", kWhite, 6},
    {"store_row.png", 240, 32, {36, 44, 62, 255}, {90, 100, 130, 255}, "", kWhite, 6},
    {"coin_pack_0.png", 20, 20, {230, 190, 40, 252}, {110, 90, 10, 255}, "ZK", {60, 40, 0, 255}, 9},
    {"coin_pack_1.png", 20, 20, {40, 200, 200, 252}, {10, 90, 90, 255}, "x10", {0, 50, 50, 255}, 8},
    {"coin_pack_2.png", 20, 20, {220, 80, 200, 252}, {100, 20, 90, 255}, "x100", {60, 0, 50, 255}, 7},
    {"store_premium_7.png", 20, 20, {240, 200, 60, 252}, {120, 90, 10, 255}, "7d", {60, 40, 0, 255}, 10},
    {"store_scroll.png", 20, 20, {230, 220, 180, 252}, {120, 110, 70, 255}, "Scr", {60, 50, 20, 255}, 8},
    {"store_warrior.png", 20, 20, {170, 70, 50, 252}, {80, 30, 20, 255}, "War", kWhite, 8},
    {"store_mage.png", 20, 20, {80, 80, 200, 252}, {30, 30, 90, 255}, "Mag", kWhite, 8},
    {"store_assassin.png", 20, 20, {60, 60, 60, 252}, {20, 20, 20, 255}, "Asn", kWhite, 8},
    {"store_protector.png", 20, 20, {150, 150, 170, 252}, {70, 70, 80, 255}, "Pro", kWhite, 8},
    {"store_slayer.png", 20, 20, {120, 20, 40, 252}, {60, 10, 20, 255}, "Sly", kWhite, 8},
    {"store_bless.png", 20, 20, {250, 240, 200, 252}, {140, 130, 90, 255}, "Bls", {70, 60, 20, 255}, 8},
    {"store_bonus.png", 20, 20, {90, 190, 90, 252}, {30, 90, 30, 255}, "+50", kWhite, 8},
    {"store_spirit.png", 20, 20, {110, 200, 160, 252}, {40, 90, 70, 255}, "GSF", {20, 60, 40, 255}, 8},
    {"store_avalanche.png", 20, 20, {150, 200, 250, 252}, {50, 90, 130, 255}, "Ava", {20, 40, 80, 255}, 8},
    {"store_death.png", 20, 20, {80, 40, 110, 252}, {30, 10, 50, 255}, "SoD", kWhite, 8},
    // The guild window's invitation icons (sprite 543): frame 0 refuses
    // (a red cross), frame 1 accepts (a green tick, "OK").
    {"guild_refuse.png", 18, 14, {190, 40, 40, 255}, {90, 10, 10, 255}, "X", kWhite, 8},
    {"guild_accept.png", 18, 14, {40, 150, 60, 255}, {10, 70, 20, 255}, "OK", kWhite, 7},
    // The NPC windows: the shop's tooltip box (157), the depot tabs' hit
    // size (296), the option button (901: 44 wide with origin 3, 0, round
    // its label centred 18 units into it) and the banker.
    {"npc_tooltip.png", 140, 44, {24, 28, 40, 255}, {110, 120, 150, 255}, "", kWhite, 6},
    {"npc_tab_hit.png", 40, 18, {60, 60, 80, 255}, {30, 30, 40, 255}, "", kWhite, 6},
    {"npc_option.png", 44, 14, {50, 90, 140, 255}, {20, 40, 70, 255}, "", kWhite, 6},
    {"npc_banker.png", 32, 32, {200, 170, 40, 255}, {100, 80, 10, 255}, "B", kWhite, 12},
    // The protectors' button hit size (194, never drawn, inside 296), the
    // service NPCs and the sailors.
    {"npc_bless_hit.png", 32, 14, {60, 60, 80, 255}, {30, 30, 40, 255}, "", kWhite, 6},
    {"npc_service.png", 32, 32, {150, 90, 190, 255}, {70, 40, 90, 255}, "S", kWhite, 12},
    {"npc_sailor.png", 32, 32, {60, 110, 190, 255}, {20, 50, 90, 255}, "F", kWhite, 12},
    // The quest-line NPCs and the lore books.
    {"npc_quest.png", 32, 32, {60, 140, 70, 255}, {20, 60, 25, 255}, "Q", kWhite, 12},
    {"npc_book.png", 32, 32, {120, 80, 40, 255}, {60, 35, 15, 255}, "Bk", kWhite, 12},
    // The task NPCs (Adam, Omar, Arny).
    {"npc_tasks.png", 32, 32, {180, 90, 50, 255}, {90, 40, 20, 255}, "Tk", kWhite, 12},
};

// The customize window's colour swatches: 16 x 16, filled with the colour
// of the COLOR_LIST name the sprite carries (blue-green-red numbers).
struct Swatch {
    const char* name;
    uint32_t bgr;
};
constexpr Swatch kSwatches[] = {
    {"sprWhite", 16777215},    {"sprGray", 10000536},     {"sprBlack", 2434341},     {"sprYellow", 65535},
    {"sprLightOrange", 6603263}, {"sprOrange", 39423},    {"sprLightRed", 9934847},  {"sprRed", 255},
    {"sprDarkRed", 101},       {"sprLightBlue", 16759040}, {"sprBlue", 16711680},    {"sprDarkBlue", 7874304},
    {"sprLightGreen", 65280},  {"sprGreen", 46690},       {"sprDarkGreen", 23296},   {"sprLightViolet", 16711935},
    {"sprViolet", 10682531},   {"sprDarkViolet", 6357089},
};
constexpr int kSwatch = 16;

// The layers of the "Citizen" outfit, which the character list's cards
// preview: white shapes on a clear 32 x 32 picture, each tinted by its
// blend colour when drawn, one figure seen from the front for every action
// and facing. The body and head layers step one pixel up on the odd
// frames, so that the walk shows. The data file gives them the origin
// (16, 21): drawn at a card's preview point, the head starts below the
// name and the feet end above the "Level:" line.
struct Layer {
    const char* file;
    int x, y, w, h;
};
constexpr Layer kLayers[] = {
    {"outfit_hands", 6, 14, 20, 4}, {"outfit_faces", 13, 6, 6, 3},  {"outfit_feet", 10, 26, 12, 4},
    {"outfit_legs", 11, 20, 10, 6}, {"outfit_body", 10, 11, 12, 9}, {"outfit_head", 11, 2, 10, 9},
};
constexpr int kLayerFrames = 4;

// The players' outfits: one picture per layer, facing and frame, each
// layer a flat shape in its own grey, so that the blend colour of each
// layer shows on its own (a grey g tinted by colour c reads g * c / 255).
// The face and the hands sit toward the facing; the body and head step one
// pixel up on the odd frames. Walking and standing share the pictures.
struct OutfitPart {
    const char* part;
    int x, y, w, h;
    uint8_t grey;
    bool lifts;
    bool faces;  // moves with the facing
};
constexpr OutfitPart kOutfitParts[] = {
    {"F", 10, 26, 12, 4, 96, false, false},  {"L", 11, 20, 10, 6, 128, false, false},
    {"B", 10, 11, 12, 9, 160, true, false},  {"H", 11, 2, 10, 9, 192, true, false},
    {"hands", 6, 14, 20, 4, 224, true, true}, {"faces", 13, 5, 6, 3, 255, true, true},
};
// What an outfit's head layer carries over the plain head: a pointed hat,
// a hat with a brim, a crown's three points, two horns, or a hood one unit
// wider and taller all round.
enum class OutfitTop { None, Point, Brim, Crown, Horns, Hood };
// Every outfit the game's characters and the development server name,
// each told apart by its outline: a face or none (a closed helmet or a
// mask: the layer is missing, as the drawing allows), the body and the
// hands wider by some units each side, a robe (the legs wider and down
// over most of the feet) and what the head carries.
struct Outfit {
    const char* name;
    bool face;
    int bodyWiden, handsWiden;
    bool robe;
    OutfitTop top;
};
constexpr Outfit kOutfits[] = {
    {"player", true, 0, 0, false, OutfitTop::None},     {"knight", false, 2, 0, false, OutfitTop::None},
    {"mage", true, 0, 0, true, OutfitTop::Point},       {"hunter", true, 0, 0, false, OutfitTop::Brim},
    {"noble", true, 1, 0, false, OutfitTop::Crown},     {"warrior", true, 3, 2, false, OutfitTop::None},
    {"druid", true, 0, 0, true, OutfitTop::Hood},       {"assassin", false, -1, 0, false, OutfitTop::Hood},
    {"protector", false, 2, 3, false, OutfitTop::Brim}, {"slayer", true, 2, 0, false, OutfitTop::Horns},
};
constexpr const char* kOutfitFacings[] = {"E", "N", "W", "S"};
constexpr int kOutfitFrames = 4;

// The status marks: skulls (frames white, red, yellow), party and party
// leader, guild, allied guild, enemy guild; 24 x 24 with a letter.
struct Mark {
    const char* file;
    Rgba fill;
    const char* label;
};
constexpr Mark kMarks[] = {
    {"skull_0", {255, 255, 255, 255}, "S"}, {"skull_1", {230, 30, 30, 255}, "S"},
    {"skull_2", {240, 220, 30, 255}, "S"},  {"mark_party", {40, 160, 230, 255}, "P"},
    {"mark_party_leader", {20, 90, 200, 255}, "L"}, {"mark_guild", {40, 170, 70, 255}, "G"},
    {"mark_guild_ally", {120, 220, 120, 255}, "A"}, {"mark_guild_enemy", {200, 60, 140, 255}, "X"},
};

// The world's feedback: effect animations (a disc that grows over four
// frames), the blood splat, the critical mark, the projectile and the path
// markers, each 32 x 32 and centred on its origin.
struct Effect {
    const char* file;
    Rgba colour;
};
constexpr Effect kEffects[] = {
    {"fx_heal", {90, 230, 110, 255}},  {"fx_mana", {70, 120, 240, 255}},   {"fx_absorb", {150, 170, 255, 255}},
    {"fx_exhaust", {200, 200, 200, 255}}, {"fx_hit", {230, 40, 40, 255}},  {"fx_fire", {250, 140, 30, 255}},
    {"fx_area", {240, 220, 60, 255}},  {"fx_rune", {190, 90, 230, 255}},  {"blood", {140, 10, 10, 255}},
    {"critical", {160, 0, 170, 255}},  {"projectile", {255, 200, 80, 255}},
};
constexpr int kEffectFrames = 4;

// The item and spell icons: flat squares, a colour each, that the item and
// spell sprites share (item sprite n shows item_icon_(n % 16), spell
// sprite n spell_icon_(n % 8)); the default icon is grey. Items are 20 x
// 20, drawn from the top-left corner of a cell or tile (origin -6, -6 in
// the manifest, as the store's own icons: the icon stands 6 units into the
// cell, inside a 31-unit cell, inside the rarity ring whether the ring is
// drawn at the cell's corner or 4 units into it, and clear of a stack's
// count in the cell's lower right). Spells are 28 x 28 with origin -10,
// -10: 10 units into a 48 x 48 cell of the hotkey bar drawn from its
// corner, 2 units into a 31-unit row of the chooser, which draws them 8
// units up and left of the row.
constexpr int kIcon = 20;
constexpr int kSpellIcon = 28;
constexpr int kItemIcons = 16;
constexpr int kSpellIcons = 8;

// The rarity rings (green, blue, violet, gold), 27 x 27 and 2 units thick,
// drawn under an item: from the cell's corner (the depot) or 4 units into
// it (the inventory, the equipment), a ring round the icon either way.
constexpr Rgba kRarities[] = {{40, 200, 60, 255}, {40, 110, 240, 255}, {170, 60, 230, 255}, {240, 180, 20, 255}};
constexpr int kRarityRing = 27, kRarityEdge = 2;

// The monsters: one flat figure per sprite set and facing, in the set's
// colour with the facing's letter, 4 frames (a dot that walks round the
// top-left corner shows the animation); walking and standing share them.
// The figure covers the tile but a 3-pixel margin.
constexpr int kMonsterSets = 21;
constexpr const char* kFacings[] = {"E", "W", "N", "S"};
constexpr int kMonsterFrames = 4;

// The world tileset: clear, grass, path, wall, roof.
// The world's tiles: empty, grass, sand, stone, brick, soil, bush and
// flowers, one colour each, so that every tile layer of a world room reads
// apart on the minimap.
constexpr Rgba kTiles[] = {{0, 0, 0, 0},       {76, 140, 60, 255}, {168, 150, 110, 255}, {110, 90, 80, 255},
                           {150, 60, 50, 255}, {96, 72, 44, 255},  {34, 96, 58, 255},    {196, 120, 176, 255}};
constexpr int kTile = 32;

struct Canvas {
    int width, height;
    std::vector<uint8_t> rgba;

    Canvas(int w, int h) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4, 0) {}
    void Set(int x, int y, Rgba c)
    {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = c.a;
    }
    // Ink over what is there by the glyph's coverage (0 to 255).
    void Blend(int x, int y, Rgba ink, uint8_t coverage)
    {
        if (x < 0 || y < 0 || x >= width || y >= height || coverage == 0) return;
        uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
        const unsigned a = coverage;
        p[0] = uint8_t((ink.r * a + p[0] * (255 - a)) / 255);
        p[1] = uint8_t((ink.g * a + p[1] * (255 - a)) / 255);
        p[2] = uint8_t((ink.b * a + p[2] * (255 - a)) / 255);
        p[3] = uint8_t(a + p[3] * (255 - a) / 255);
    }
    void Rect(int x0, int y0, int w, int h, Rgba c)
    {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) Set(x, y, c);
    }
};

bool Label(Canvas& canvas, const std::string& text, Rgba ink, float points, std::string* error)
{
    if (text.empty()) return true;
    std::vector<uint32_t> characters(text.begin(), text.end());
    BakedFont font;
    if (!FontBake(kFontFile, points, characters, 256, 256, &font, error)) return false;
    auto glyphOf = [&](uint32_t c) -> const BakedGlyph* {
        for (const BakedGlyph& g : font.glyphs)
            if (g.ch == c) return &g;
        return nullptr;
    };
    int width = 0;
    for (char c : text)
        if (const BakedGlyph* g = glyphOf(uint8_t(c))) width += g->shift;
    int pen = (canvas.width - width) / 2;
    const int top = (canvas.height - font.lineHeight) / 2;
    for (char c : text) {
        const BakedGlyph* g = glyphOf(uint8_t(c));
        if (!g) continue;
        for (int y = 0; y < g->h; ++y)
            for (int x = 0; x < g->w; ++x)
                canvas.Blend(pen + g->offset + x, top + y, ink,
                             font.coverage[size_t(g->y + y) * size_t(font.width) + size_t(g->x + x)]);
        pen += g->shift;
    }
    return true;
}

bool Write(const std::string& path, const Canvas& canvas, std::string* error)
{
    const std::vector<uint8_t> png = GameData_WritePNG(canvas.rgba.data(), uint32_t(canvas.width),
                                                       uint32_t(canvas.height));
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    if (!out) *error = path + ": cannot be written";
    return bool(out);
}

}  // namespace

// Spells and items in the world, 32 x 32 each, centred: the fireball (an
// orange ball with a bright head on its right, the way it flies, 4
// frames), its burst (a yellow disc growing over 6 frames), the magic
// wall's rune (a violet column rising over 10 frames, frame k k + 1
// tenths high) and the blood stain (2 frames: a splat, then a dark pool).
constexpr Rgba kFireball{255, 96, 0, 255}, kFireballHead{255, 220, 120, 255};
constexpr Rgba kBurst{255, 230, 60, 255};
constexpr Rgba kWallRune{120, 60, 220, 255};
constexpr Rgba kBloodSplat{200, 20, 20, 255}, kBloodPool{120, 0, 0, 255};

void Disc(Canvas& canvas, int cx, int cy, int r, Rgba colour)
{
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) canvas.Set(x, y, colour);
}

bool SpellArt(const std::string& folder, std::string* error)
{
    auto frames = [&](const char* name, int n, auto paint) {
        for (int frame = 0; frame < n; ++frame) {
            Canvas canvas(32, 32);
            paint(canvas, frame);
            if (!Write(folder + "/" + name + "_" + std::to_string(frame) + ".png", canvas, error)) return false;
        }
        return true;
    };
    return frames("fireball", 4,
                  [](Canvas& c, int frame) {
                      Disc(c, 16, 16, 7 + frame % 2, kFireball);
                      Disc(c, 20, 16, 3, kFireballHead);
                  }) &&
           frames("burst", 6, [](Canvas& c, int frame) { Disc(c, 16, 16, 4 + frame * 2, kBurst); }) &&
           frames("wall_rune", 10,
                  [](Canvas& c, int frame) {
                      const int h = 3 * (frame + 1);
                      c.Rect(6, 31 - h, 20, h, kWallRune);
                  }) &&
           frames("blood_stain", 2, [](Canvas& c, int frame) { Disc(c, 16, 16, 10 + 3 * frame, frame ? kBloodPool : kBloodSplat); });
}

// The map objects: each kind a 32 x 32 flat shape with its name ("chest 4",
// "lever", "Lv 2", "fire" ...) from its top-left corner, as the click
// rectangle (sprite 155, the same size) lies; the signs' effect, a yellow
// ring widening over four frames.
struct Prop {
    const char* file;
    const char* label;
    Rgba fill;
};
constexpr Prop kProps[] = {
    {"prop_objLeverRaazamuh1.png", "lever", {110, 110, 130, 255}},
    {"prop_objInfernaTree.png", "tree", {110, 110, 130, 255}},
    {"prop_objQuestWeaponLowMage.png", "weapon", {110, 110, 130, 255}},
    {"prop_objWintaSkullInquisition.png", "skull", {110, 110, 130, 255}},
    {"prop_objInfernaLever5.png", "lever", {110, 110, 130, 255}},
    {"prop_objBlood3.png", "blood", {110, 110, 130, 255}},
    {"prop_objChest4.png", "chest 4", {150, 110, 60, 255}},
    {"prop_objChest39.png", "chest 39", {150, 110, 60, 255}},
    {"prop_objQuest5KGold.png", "5k", {110, 110, 130, 255}},
    {"prop_objBlood4.png", "blood", {110, 110, 130, 255}},
    {"prop_objTaskBossEasy.png", "boss E", {110, 110, 130, 255}},
    {"prop_objBlood5.png", "blood", {110, 110, 130, 255}},
    {"prop_objLeverBackRaazamuh1.png", "lever", {110, 110, 130, 255}},
    {"prop_objQuestCrownBlue.png", "crown", {110, 110, 130, 255}},
    {"prop_objChest26.png", "chest 26", {150, 110, 60, 255}},
    {"prop_objTaskBossMedium.png", "boss M", {110, 110, 130, 255}},
    {"prop_objQuestWeaponLowKnight.png", "weapon", {110, 110, 130, 255}},
    {"prop_objChest34.png", "chest 34", {150, 110, 60, 255}},
    {"prop_objBlood6.png", "blood", {110, 110, 130, 255}},
    {"prop_objAccess1.png", "access", {110, 110, 130, 255}},
    {"prop_objQuestWeaponMedium.png", "weapon", {110, 110, 130, 255}},
    {"prop_objInfernaLever4.png", "lever", {110, 110, 130, 255}},
    {"prop_objChest2.png", "chest 2", {150, 110, 60, 255}},
    {"prop_objChest25.png", "chest 25", {150, 110, 60, 255}},
    {"prop_objBarbarianTestAxe.png", "axe", {110, 110, 130, 255}},
    {"prop_objBossAkenatn.png", "boss", {110, 110, 130, 255}},
    {"prop_objChest3.png", "chest 3", {150, 110, 60, 255}},
    {"prop_objChest5.png", "chest 5", {150, 110, 60, 255}},
    {"prop_objChest6.png", "chest 6", {150, 110, 60, 255}},
    {"prop_objChest8.png", "chest 8", {150, 110, 60, 255}},
    {"prop_objChest9.png", "chest 9", {150, 110, 60, 255}},
    {"prop_objChest20.png", "chest 20", {150, 110, 60, 255}},
    {"prop_objChest21.png", "chest 21", {150, 110, 60, 255}},
    {"prop_objChest22.png", "chest 22", {150, 110, 60, 255}},
    {"prop_objChest23.png", "chest 23", {150, 110, 60, 255}},
    {"prop_objChest24.png", "chest 24", {150, 110, 60, 255}},
    {"prop_objChest27.png", "chest 27", {150, 110, 60, 255}},
    {"prop_objChest35.png", "chest 35", {150, 110, 60, 255}},
    {"prop_objChest36.png", "chest 36", {150, 110, 60, 255}},
    {"prop_objChest37.png", "chest 37", {150, 110, 60, 255}},
    {"prop_objChest38.png", "chest 38", {150, 110, 60, 255}},
    {"prop_objChest40.png", "chest 40", {150, 110, 60, 255}},
    {"prop_objChest.png", "chest", {150, 110, 60, 255}},
    {"prop_objChestInquisition.png", "chest Inq", {150, 110, 60, 255}},
    {"prop_objQuestWeaponLowPaladin.png", "weapon", {110, 110, 130, 255}},
    {"prop_objQuest10KGold.png", "10k", {110, 110, 130, 255}},
    {"prop_objTaskBossHard.png", "boss H", {110, 110, 130, 255}},
    {"prop_objTeleport.png", "tele", {110, 110, 130, 255}},
    {"prop_objLavaStone.png", "lava", {110, 110, 130, 255}},
    {"prop_objPoisonFill.png", "poison", {110, 110, 130, 255}},
    {"prop_objAsphodelFlower.png", "flower", {110, 110, 130, 255}},
    {"prop_objLeverBackRaazamuh2.png", "lever", {110, 110, 130, 255}},
    {"prop_objLeverRaazamuh2.png", "lever", {110, 110, 130, 255}},
    {"prop_objInfernaLever1.png", "lever", {110, 110, 130, 255}},
    {"prop_objInfernaLever2.png", "lever", {110, 110, 130, 255}},
    {"prop_objInfernaLever3.png", "lever", {110, 110, 130, 255}},
    {"prop_objInfernaLever6.png", "lever", {110, 110, 130, 255}},
    {"prop_objLever5kGold.png", "lever", {110, 110, 130, 255}},
    {"prop_objBlood1.png", "blood", {110, 110, 130, 255}},
    {"prop_objBlood2.png", "blood", {110, 110, 130, 255}},
    {"prop_objBlood7.png", "blood", {110, 110, 130, 255}},
    {"prop_objInfernaStatue.png", "statue", {110, 110, 130, 255}},
    {"prop_objWintaStatue.png", "statue", {110, 110, 130, 255}},
    {"prop_objFireBasinWinta.png", "basin", {110, 110, 130, 255}},
    {"prop_objRuneCraft.png", "rune", {110, 110, 130, 255}},
    {"prop_objMagicPilar.png", "pillar", {110, 110, 130, 255}},
    {"prop_objTextVip.png", "VIP", {90, 70, 50, 255}},
    {"prop_objTextLevel2.png", "Lv 2", {90, 70, 50, 255}},
    {"prop_objTextLevel3.png", "Lv 3", {90, 70, 50, 255}},
    {"prop_objTextLevel4.png", "Lv 4", {90, 70, 50, 255}},
    {"prop_objTextLevel7.png", "Lv 7", {90, 70, 50, 255}},
    {"prop_objTextLevel15.png", "Lv 15", {90, 70, 50, 255}},
    {"prop_objTextLevel20.png", "Lv 20", {90, 70, 50, 255}},
    {"prop_objTextLevel40.png", "Lv 40", {90, 70, 50, 255}},
    {"prop_objTextLevel1.png", "Lv 1", {90, 70, 50, 255}},
    {"prop_objTextLevel5.png", "Lv 5", {90, 70, 50, 255}},
    {"prop_objTextLevel6.png", "Lv 6", {90, 70, 50, 255}},
    {"prop_objTextLevel8.png", "Lv 8", {90, 70, 50, 255}},
    {"prop_objTextLevel30.png", "Lv 30", {90, 70, 50, 255}},
    {"prop_objTextLevel50.png", "Lv 50", {90, 70, 50, 255}},
    {"prop_objTextKnight.png", "knight", {150, 110, 60, 255}},
    {"prop_objTextSorcerer.png", "sorc", {150, 110, 60, 255}},
    {"prop_objTextPaladin.png", "pal", {150, 110, 60, 255}},
    {"prop_objTextDruid.png", "druid", {150, 110, 60, 255}},
    {"prop_objTextFirstItems.png", "items", {150, 110, 60, 255}},
    {"prop_objFire_1.png", "fire", {230, 90, 20, 255}},
};
constexpr int kSignEffectFrames = 4;

bool PropArt(const std::string& folder, std::string* error)
{
    for (const Prop& prop : kProps) {
        Canvas canvas(32, 32);
        canvas.Rect(0, 0, 32, 32, prop.fill);
        const Rgba edge{uint8_t(prop.fill.r / 2), uint8_t(prop.fill.g / 2), uint8_t(prop.fill.b / 2), 255};
        canvas.Rect(0, 0, 32, 1, edge);
        canvas.Rect(0, 31, 32, 1, edge);
        canvas.Rect(0, 0, 1, 32, edge);
        canvas.Rect(31, 0, 1, 32, edge);
        if (!Label(canvas, prop.label, kWhite, 7, error) || !Write(folder + "/" + prop.file, canvas, error))
            return false;
    }
    Canvas click(32, 32);
    click.Rect(0, 0, 32, 32, {128, 128, 128, 255});
    if (!Write(folder + "/click_size.png", click, error)) return false;
    for (int frame = 0; frame < kSignEffectFrames; ++frame) {
        Canvas canvas(32, 32);
        const int outer = 6 + frame * 3, inner = outer - 3;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const int dx = x - 16, dy = y - 16, d2 = dx * dx + dy * dy;
                if (d2 <= outer * outer && d2 >= inner * inner) canvas.Set(x, y, {250, 220, 60, 255});
            }
        if (!Write(folder + "/sign_effect_" + std::to_string(frame) + ".png", canvas, error)) return false;
    }
    return true;
}

// One picture of an outfit's layer: its shape, then what the outfit
// changes of it, at a facing and frame.
Canvas OutfitLayer(const Outfit& outfit, const OutfitPart& part, const std::string& facing, int frame)
{
    Canvas canvas(32, 32);
    const std::string name = part.part;
    const Rgba grey{part.grey, part.grey, part.grey, 255};
    const int lift = part.lifts ? frame % 2 : 0;
    const int shift = !part.faces ? 0 : facing == "E" ? 3 : facing == "W" ? -3 : 0;
    int x = part.x + shift, y = part.y - lift, w = part.w, h = part.h;
    if (name == "B") x -= outfit.bodyWiden, w += 2 * outfit.bodyWiden;
    if (name == "hands") x -= outfit.handsWiden, w += 2 * outfit.handsWiden;
    if (name == "L" && outfit.robe) x -= 2, w += 4, h += 2;  // ends two units above the feet's bottom
    if (name == "H" && outfit.top == OutfitTop::Hood) x -= 1, y -= 1, w += 2, h += 2;
    canvas.Rect(x, y, w, h, grey);
    if (name != "H") return canvas;
    const int top = 2 - lift;  // the plain head's top row
    switch (outfit.top) {
    case OutfitTop::None:
    case OutfitTop::Hood: break;
    case OutfitTop::Point: canvas.Rect(14, top - 2, 4, 2, grey); break;
    case OutfitTop::Brim:
        canvas.Rect(12, top - 2, 8, 2, grey);
        canvas.Rect(8, top + 1, 16, 2, grey);
        break;
    case OutfitTop::Crown:
        for (int point : {11, 15, 19}) canvas.Rect(point, top - 2, 2, 2, grey);
        break;
    case OutfitTop::Horns:
        canvas.Rect(9, top - 2, 2, 4, grey);
        canvas.Rect(21, top - 2, 2, 4, grey);
        break;
    }
    // The face, drawn before the head, shows through it (but from behind).
    if (outfit.face && facing != "N") {
        const int face = facing == "E" ? 3 : facing == "W" ? -3 : 0;
        canvas.Rect(13 + face, 5 - lift, 6, 3, kNone);
    }
    return canvas;
}

// Every outfit's layers: outfit_<name>_<part>_<facing>_<frame>.png.
bool OutfitArt(const std::string& folder, std::string* error)
{
    for (const Outfit& outfit : kOutfits)
        for (const OutfitPart& part : kOutfitParts) {
            if (!outfit.face && std::string(part.part) == "faces") continue;
            for (const char* facing : kOutfitFacings)
                for (int frame = 0; frame < kOutfitFrames; ++frame) {
                    const std::string file = folder + "/outfit_" + outfit.name + "_" + part.part + "_" + facing + "_" +
                                             std::to_string(frame) + ".png";
                    if (!Write(file, OutfitLayer(outfit, part, facing, frame), error)) return false;
                }
        }
    return true;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: gameart <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::string error;
    for (const Picture& picture : kPictures) {
        Canvas canvas(picture.width, picture.height);
        canvas.Rect(0, 0, picture.width, picture.height, picture.fill);
        if (picture.border.a) {
            canvas.Rect(0, 0, picture.width, 1, picture.border);
            canvas.Rect(0, picture.height - 1, picture.width, 1, picture.border);
            canvas.Rect(0, 0, 1, picture.height, picture.border);
            canvas.Rect(picture.width - 1, 0, 1, picture.height, picture.border);
        }
        if (!Label(canvas, picture.label, picture.ink, picture.points, &error) ||
            !Write(folder + "/" + picture.file, canvas, &error)) {
            std::fprintf(stderr, "gameart: %s\n", error.c_str());
            return 1;
        }
    }
    for (size_t k = 0; k < std::size(kRarities); ++k) {
        Canvas canvas(kRarityRing, kRarityRing);
        canvas.Rect(0, 0, kRarityRing, kRarityRing, kRarities[k]);
        canvas.Rect(kRarityEdge, kRarityEdge, kRarityRing - 2 * kRarityEdge, kRarityRing - 2 * kRarityEdge, kNone);
        if (!Write(folder + "/rarity_" + std::to_string(k + 1) + ".png", canvas, &error)) {
            std::fprintf(stderr, "gameart: %s\n", error.c_str());
            return 1;
        }
    }
    for (const Layer& layer : kLayers)
        for (int frame = 0; frame < kLayerFrames; ++frame) {
            Canvas canvas(32, 32);
            const int lift = frame % 2;
            canvas.Rect(layer.x, layer.y - lift, layer.w, layer.h, kWhite);
            // The face is drawn before the head: the head leaves it clear.
            if (std::string(layer.file) == "outfit_head") canvas.Rect(13, 6 - lift, 6, 3, kNone);
            if (!Write(folder + "/" + layer.file + "_" + std::to_string(frame) + ".png", canvas, &error)) {
                std::fprintf(stderr, "gameart: %s\n", error.c_str());
                return 1;
            }
        }
    if (!OutfitArt(folder, &error)) {
        std::fprintf(stderr, "gameart: %s\n", error.c_str());
        return 1;
    }
    for (const Mark& mark : kMarks) {
        Canvas canvas(24, 24);
        canvas.Rect(2, 2, 20, 20, mark.fill);
        if (!Label(canvas, mark.label, {0, 0, 0, 255}, 12, &error) ||
            !Write(folder + "/" + mark.file + ".png", canvas, &error)) {
            std::fprintf(stderr, "gameart: %s\n", error.c_str());
            return 1;
        }
    }
    for (const Effect& effect : kEffects)
        for (int frame = 0; frame < kEffectFrames; ++frame) {
            Canvas canvas(32, 32);
            const int r = 4 + frame * 4;
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x) {
                    const int dx = x - 16, dy = y - 16;
                    if (dx * dx + dy * dy <= r * r) canvas.Set(x, y, effect.colour);
                }
            if (!Write(folder + "/" + effect.file + "_" + std::to_string(frame) + ".png", canvas, &error)) {
                std::fprintf(stderr, "gameart: %s\n", error.c_str());
                return 1;
            }
        }
    // A hue wheel: items at full brightness in a gold frame, spells darker
    // in a blue one.
    auto icon = [&](const std::string& file, Rgba fill, Rgba frame, int size) {
        Canvas canvas(size, size);
        const int edge = size / 8;
        canvas.Rect(0, 0, size, size, frame);
        canvas.Rect(edge, edge, size - 2 * edge, size - 2 * edge, fill);
        return Write(folder + "/" + file, canvas, &error);
    };
    auto hue = [](int k, int n, uint8_t top) {
        const int h = k * 360 / n, x = top * (60 - std::abs(h % 120 - 60)) / 60;
        const uint8_t c = top, m = uint8_t(x);
        if (h < 60) return Rgba{c, m, 0, 255};
        if (h < 120) return Rgba{m, c, 0, 255};
        if (h < 180) return Rgba{0, c, m, 255};
        if (h < 240) return Rgba{0, m, c, 255};
        if (h < 300) return Rgba{m, 0, c, 255};
        return Rgba{c, 0, m, 255};
    };
    bool icons = icon("item_icon_default.png", {128, 128, 128, 255}, {64, 64, 64, 255}, kIcon);
    for (int k = 0; k < kItemIcons; ++k)
        icons = icons && icon("item_icon_" + std::to_string(k) + ".png", hue(k, kItemIcons, 230), {200, 160, 40, 255}, kIcon);
    for (int k = 0; k < kSpellIcons; ++k)
        icons = icons && icon("spell_icon_" + std::to_string(k) + ".png", hue(k, kSpellIcons, 160), {40, 80, 200, 255},
                              kSpellIcon);
    if (!icons) {
        std::fprintf(stderr, "gameart: %s\n", error.c_str());
        return 1;
    }
    bool figures = true;
    for (int set = 0; set < kMonsterSets && figures; ++set)
        for (const char* facing : kFacings)
            for (int frame = 0; frame < kMonsterFrames && figures; ++frame) {
                Canvas canvas(32, 32);
                const Rgba body = hue(set, kMonsterSets, 220);
                canvas.Rect(3, 3, 26, 26, body);
                canvas.Rect(4 + (frame % 2) * 2, 4 + (frame / 2) * 2, 2, 2, {0, 0, 0, 255});
                figures = Label(canvas, facing, {0, 0, 0, 255}, 11, &error) &&
                          Write(folder + "/monster_" + std::to_string(set) + "_" + facing + "_" + std::to_string(frame) +
                                    ".png",
                                canvas, &error);
            }
    // The attack-target ring: a red ring round the tile, pulsing by frame.
    for (int frame = 0; frame < 4 && figures; ++frame) {
        Canvas canvas(32, 32);
        const int inner = 11 + frame % 2, outer = 15;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const int dx = 2 * x + 1 - 32, dy = 2 * y + 1 - 32, d2 = dx * dx + dy * dy;
                if (d2 <= 4 * outer * outer && d2 >= 4 * inner * inner) canvas.Set(x, y, {230, 30, 30, 255});
            }
        figures = Write(folder + "/target_" + std::to_string(frame) + ".png", canvas, &error);
    }
    if (!figures) {
        std::fprintf(stderr, "gameart: %s\n", error.c_str());
        return 1;
    }
    if (!SpellArt(folder, &error)) {
        std::fprintf(stderr, "gameart: %s\n", error.c_str());
        return 1;
    }
    for (const Swatch& swatch : kSwatches) {
        Canvas canvas(kSwatch, kSwatch);
        canvas.Rect(0, 0, kSwatch, kSwatch,
                    {uint8_t(swatch.bgr & 0xFF), uint8_t((swatch.bgr >> 8) & 0xFF), uint8_t(swatch.bgr >> 16), 255});
        if (!Write(folder + "/swatch_" + swatch.name + ".png", canvas, &error)) {
            std::fprintf(stderr, "gameart: %s\n", error.c_str());
            return 1;
        }
    }
    const int count = int(sizeof(kTiles) / sizeof(kTiles[0]));
    Canvas tiles(kTile * count, kTile);
    for (int t = 0; t < count; ++t) {
        tiles.Rect(t * kTile, 0, kTile, kTile, kTiles[t]);
        // A darker line on two edges, so that the grid reads.
        if (kTiles[t].a) {
            const Rgba edge{uint8_t(kTiles[t].r * 3 / 4), uint8_t(kTiles[t].g * 3 / 4), uint8_t(kTiles[t].b * 3 / 4),
                            255};
            tiles.Rect(t * kTile, kTile - 1, kTile, 1, edge);
            tiles.Rect(t * kTile + kTile - 1, 0, 1, kTile, edge);
        }
    }
    if (!Write(folder + "/tiles.png", tiles, &error)) {
        std::fprintf(stderr, "gameart: %s\n", error.c_str());
        return 1;
    }
    if (!PropArt(folder, &error)) {
        std::fprintf(stderr, "gameart: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
