// The asset scr_menu, the customize window: the outfits the player may
// wear, four parts to colour from eighteen swatches, and a preview of the
// worn outfit in its colours. An outfit press asks the server for it; a
// swatch press colours the chosen part at once and tells the server.
//
// function menu_customize(gx, gy, device) {}
// function menu_customize_draw() {
//     npcSelected = noone;
//     var p = global.playerIns;
//     draw_sprite(80, 0, 160, 66);
//     lettering("Customize Character").base_format("GUI_outline", c_white).scale(0.75).align(1, 1).draw(280, 66);
//     draw_sprite(987, 0, 395, 60);
//     var pressed = window_pressed(0);
//     if (pressed && point_in_rectangle(device_mouse_x_to_gui(0), device_mouse_y_to_gui(0), 395, 60,
//                                       395 + sprite_get_width(987), 60 + sprite_get_height(987))) {
//         npcSelected = noone; menu_clicked = true;
//         menu_state = menu_closed; menu_state_draw = menu_closed_draw;
//         exit;
//     }
//     var parts = ["Hair", "Body", "Legs", "Feet"];
//     for (var i = 0; i < 4; i++) {
//         var xx = 165, yy = 91 + 20 * i;
//         draw_sprite(718, 0, xx, yy);
//         lettering(parts[i]).base_format("GUI_outline", c_white).scale(0.6).align(1, 1).draw(xx + 22, yy + 9);
//         if (pressed && inside(718, xx, yy)) global.optionSelected = parts[i];
//     }
//     var c = 0, r = 0;
//     for (var j = 0; j < array_length(p.outfits); j++) {
//         var o = p.outfits[j], xx = 175 + 54 * c, yy = 196 + 24 * r;
//         if (c + 1 == 4) { c = 0; r++; } else c++;
//         if (o.available == true) {
//             draw_sprite(718, 0, xx, yy);
//             lettering(LetteringLiteral(o.name)).base_format("GUI_outline", c_white).scale(0.6).align(1, 1)
//                 .draw(xx + 22, yy + 9);
//             try { if (pressed && inside(718, xx, yy)) scrSend({Type: "ChangeOutfit", outfit: o.name}); } catch (e) {}
//         }
//     }
//     var swatches = [1025, 508, 401, 17, 784, 176, 134, 943, 895, 261, 35, 925, 344, 699, 383, 984, 731, 690];
//     c = 0; r = 0;
//     for (var k = 0; k < 18; k++) {
//         var s = swatches[k], xx = 220 + 24 * c, yy = 86 + 24 * r;
//         if (c + 1 == 6) { c = 0; r++; } else c++;
//         draw_sprite_ext(s, 0, xx, yy, 1.25, 1.25, 0, c_white, 1);
//         if (pressed && inside(s, xx, yy)) try {
//             global.colorSelected = sprite_get_name(s);
//             var colour = variable_struct_get(COLOR_LIST, global.colorSelected);
//             switch (global.optionSelected) {
//                 case "Hair": p.head_sprite_color = colour; break;
//                 case "Body": p.body_sprite_color = colour; break;
//                 case "Legs": p.legs_sprite_color = colour; break;
//                 case "Feet": p.feet_sprite_color = colour; break;
//             }
//             scrSend({Type: "ChangeColour", outfit: p.outfit, feet_sprite_color: p.feet_sprite_color,
//                      legs_sprite_color: p.legs_sprite_color, body_sprite_color: p.body_sprite_color,
//                      head_sprite_color: p.head_sprite_color});
//         } catch (e) {}
//     }
//     try { draw_sprite_ext(asset_get_index(p.outfit + "StandShands"), image_index, 390, 126,
//                           image_xscale, image_yscale, image_angle, c_white, image_alpha); } catch (e) {}
//     try { draw_sprite_ext(asset_get_index(p.outfit + "StandSfaces"), ...c_white...); } catch (e) {}
//     draw_sprite_ext(asset_get_index(p.outfit + "StandSF"), ..., int64(string(p.feet_sprite_color)), ...);
//     draw_sprite_ext(asset_get_index(p.outfit + "StandSL"), ..., int64(string(p.legs_sprite_color)), ...);
//     draw_sprite_ext(asset_get_index(p.outfit + "StandSB"), ..., int64(string(p.body_sprite_color)), ...);
//     draw_sprite_ext(asset_get_index(p.outfit + "StandSH"), ..., int64(string(p.head_sprite_color)), ...);
// }
//
// The outfits, their names and the colours are the server's: a list that
// is no array reads as empty, a record that is no struct takes its cell
// and shows nothing, and names are drawn as typed, never read as markup. A
// preview layer whose sprite the outfit lacks is left out, the coloured
// ones too; a colour that is no number draws its layer white. A swatch
// whose name is no key of COLOR_LIST changes no colour (ChangeColour still
// goes out, as with no part chosen). Without the local player only the
// panel, the title, the close button and the part buttons are shown.
#include "foundation/Session.h"
#include "foundation/World.h"
#include "hud/objGUI/objGUI.h"
#include "session/scrClient/scrClient_Events.h"
#include "hud/scr_menu/scr_menu_window.h"
#include "script/Script_Exception.h"
#include "hud/Hud_Handles.h"

namespace {
constinit CompiledString s_customize_title{"Customize Character"};
constinit CompiledString s_ChangeOutfit{"ChangeOutfit"};
constinit CompiledString s_ChangeColour{"ChangeColour"};
constinit CompiledString s_hair{"Hair"};
constinit CompiledString s_customize_body{"Body"};
constinit CompiledString s_customize_legs{"Legs"};
constinit CompiledString s_customize_feet{"Feet"};
constinit CompiledString s_customize_hands{"StandShands"};
constinit CompiledString s_customize_faces{"StandSfaces"};
constinit CompiledString s_layerF{"StandSF"};
constinit CompiledString s_layerL{"StandSL"};
constinit CompiledString s_layerB{"StandSB"};
constinit CompiledString s_layerH{"StandSH"};

constexpr double kCustomizeSprPanel = 80;
constexpr double kPanelX = 160, kPanelY = 66;
constexpr double kCustomizeTitleX = 280, kCustomizeTitleY = 66, kCustomizeTitleScale = 0.75;
constexpr double kCustomizeCloseX = 395, kCustomizeCloseY = 60;
constexpr double kLabelScale = 0.6, kLabelX = 22, kLabelY = 9;
constexpr double kPartX = 165, kPartY = 91, kPartStep = 20;
constexpr double kOutfitX = 175, kOutfitY = 196, kOutfitDx = 54, kOutfitDy = 24;
constexpr int kOutfitColumns = 4;
constexpr double kSwatchX = 220, kSwatchY = 86, kSwatchStep = 24, kSwatchScale = 1.25;
constexpr int kSwatchColumns = 6;
constexpr double kPreviewX = 390, kPreviewY = 126;
constexpr double kAssetSprite = 1;

// The swatch grid's sprites, in grid order; the i-th carries the i-th
// name of COLOR_LIST.
constexpr double kSwatches[] = {1025, 508, 401, 17, 784, 176, 134, 943, 895, 261, 35, 925, 344, 699, 383, 984, 731, 690};

// The parts, each with the player's member it colours.
struct Part {
    const CompiledString& label;
    const CompiledVariable& member;
};
const Part kParts[] = {{s_hair, v_head_sprite_color},
                       {s_customize_body, v_body_sprite_color},
                       {s_customize_legs, v_legs_sprite_color},
                       {s_customize_feet, v_feet_sprite_color}};

// The preview's layers, bottom first: the suffix of the sprite name and
// the member holding its colour (none: white).
struct Layer {
    const CompiledString& suffix;
    const CompiledVariable* colour;
};
const Layer kCustomizeLayers[] = {{s_customize_hands, nullptr},          {s_customize_faces, nullptr},
                         {s_layerF, &v_feet_sprite_color}, {s_layerL, &v_legs_sprite_color},
                         {s_layerB, &v_body_sprite_color}, {s_layerH, &v_head_sprite_color}};

// A cell of a grid filled row by row, `columns` to a row.
struct Grid {
    int columns, c = 0, r = 0;
    // The current cell, then the next one.
    void Next(int& col, int& row)
    {
        col = c;
        row = r;
        if (c + 1 == columns) {
            c = 0;
            ++r;
        } else {
            ++c;
        }
    }
};

void ButtonLabel(VXObjectBase* self, VXObjectBase* other, const ScriptVar& label, double x, double y)
{
    scr_menu_Sprite(self, other, kSprButton, x, y);
    scr_menu_Text(self, other, label, kWindowWhite, kLabelScale, 1, 1, x + kLabelX, y + kLabelY);
}

void Send(VXObjectBase* self, VXObjectBase* other, const ScriptVar& msg)
{
    Compiled_CallScript(dvl_Script_scrSend, self, other, msg, ScriptVar());
}

void Outfits(VXObjectBase* self, VXObjectBase* other, const ScriptVar& p)
{
    const ScriptVar outfits = scrClient_Member(p, v_outfits, "outfits", self, other);
    if (!Compiled_CallBuiltin(b_is_array, self, other, outfits).Bool()) return;
    Grid grid{kOutfitColumns};
    for (int32_t j = 0; j < outfits.Length(); ++j) {
        const ScriptVar o = outfits[j];
        int c, r;
        grid.Next(c, r);
        if (!Compiled_CallBuiltin(b_is_struct, self, other, o).Bool()) continue;
        if (!(Compiled_GetMember(o, v_available) == ScriptVar(true))) continue;
        const double x = kOutfitX + kOutfitDx * c, y = kOutfitY + kOutfitDy * r;
        const ScriptVar name = Compiled_GetMember(o, v_name);
        ButtonLabel(self, other, scr_menu_ServerText(self, other, name), x, y);
        try {
            if (scr_menu_PressedOn(self, other, kSprButton, x, y)) {
                ScriptVar msg = Compiled_NewStruct();
                Compiled_SetMember(msg, v_Type, s_ChangeOutfit);
                Compiled_SetMember(msg, v_outfit, name);
                Send(self, other, msg);
            }
        } catch (const VXDVLException&) {
        }
    }
}

// A swatch press: the chosen part takes the swatch's colour, and the four
// colours go to the server.
void PickColour(VXObjectBase* self, VXObjectBase* other, const ScriptVar& p, const ScriptVar& swatch)
{
    const ScriptVar name = Compiled_CallBuiltin(b_sprite_get_name, self, other, swatch);
    Compiled_SetGlobal(v_colorSelected, name);
    const ScriptVar colours = Compiled_GetMember(self, v_COLOR_LIST);
    const bool known = Compiled_CallBuiltin(b_is_struct, self, other, colours).Bool() &&
                       Compiled_CallBuiltin(b_variable_struct_exists, self, other, colours, name).Bool();
    const ScriptVar chosen = Compiled_GetGlobal(v_optionSelected);
    for (const Part& part : kParts) {
        if (!(chosen == ScriptVar(part.label))) continue;
        if (known)
            Compiled_SetMember(p, part.member, Compiled_CallBuiltin(b_variable_struct_get, self, other, colours, name));
        break;
    }
    ScriptVar msg = Compiled_NewStruct();
    Compiled_SetMember(msg, v_Type, s_ChangeColour);
    Compiled_SetMember(msg, v_outfit, scrClient_Member(p, v_outfit, "outfit", self, other));
    for (const CompiledVariable* v :
         {&v_feet_sprite_color, &v_legs_sprite_color, &v_body_sprite_color, &v_head_sprite_color})
        Compiled_SetMember(msg, *v, Compiled_GetMember(p, *v));
    Send(self, other, msg);
}

void Swatches(VXObjectBase* self, VXObjectBase* other, const ScriptVar& p)
{
    Grid grid{kSwatchColumns};
    const ScriptVar zero(0.0), scale(kSwatchScale), white(kWindowWhite), one(1.0);
    for (double sprite : kSwatches) {
        int c, r;
        grid.Next(c, r);
        const double x = kSwatchX + kSwatchStep * c, y = kSwatchY + kSwatchStep * r;
        const ScriptVar s(sprite);
        Compiled_CallBuiltin(b_draw_sprite_ext, self, other, s, zero, ScriptVar(x), ScriptVar(y), scale, scale, zero,
                             white, one);
        if (!scr_menu_PressedOn(self, other, sprite, x, y)) continue;
        try {
            PickColour(self, other, p, s);
        } catch (const VXDVLException&) {
        }
    }
}

// The colour a layer is drawn with: the member as text read back as a
// whole number; white when it is no number.
ScriptVar LayerColour(VXObjectBase* self, VXObjectBase* other, const ScriptVar& value)
{
    if (!World_IsNumber(value)) return ScriptVar(kWindowWhite);
    return Compiled_CallBuiltin(b_int64, self, other, Compiled_CallBuiltin(b_string, self, other, value));
}

void Preview(VXObjectBase* self, VXObjectBase* other, const ScriptVar& p)
{
    const ScriptVar outfit = scrClient_Member(p, v_outfit, "outfit", self, other);
    const ScriptVar image = Compiled_GetMember(self, v_image_index), xs = Compiled_GetMember(self, v_image_xscale),
                    ys = Compiled_GetMember(self, v_image_yscale), angle = Compiled_GetMember(self, v_image_angle),
                    alpha = Compiled_GetMember(self, v_image_alpha);
    for (const Layer& layer : kCustomizeLayers) {
        const ScriptVar name = Compiled_CallBuiltin(b_string_concat, self, other, outfit, layer.suffix);
        if (!(Compiled_CallBuiltin(b_asset_get_type, self, other, name) == ScriptVar(kAssetSprite))) continue;
        const ScriptVar sprite = Compiled_CallBuiltin(b_asset_get_index, self, other, name);
        const ScriptVar colour =
            layer.colour ? LayerColour(self, other, Compiled_GetMember(p, *layer.colour)) : ScriptVar(kWindowWhite);
        Compiled_CallBuiltin(b_draw_sprite_ext, self, other, sprite, image, ScriptVar(kPreviewX), ScriptVar(kPreviewY),
                             xs, ys, angle, colour, alpha);
    }
}
}  // namespace

COMPILED_FUNCTION(dvl_Script_menu_customize)
{
    CompiledFrame frame(dvl_Script_menu_customize_entry, self, result, argc, args);
    return frame.Return();
}

COMPILED_FUNCTION(dvl_Script_menu_customize_draw)
{
    CompiledFrame frame(dvl_Script_menu_customize_draw_entry, self, result, argc, args);
    frame.Line(3);
    Compiled_SetMember(self, v_npcSelected, ScriptVar(kNoone));
    frame.Line(4);
    const ScriptVar p = Compiled_GetGlobal(v_playerIns);
    const bool here = !Compiled_CallBuiltin(b_is_struct, self, other, p).Bool() &&
                      Compiled_CallBuiltin(b_instance_exists, self, other, p).Bool();
    frame.Line(5);
    scr_menu_Panel(self, other, kCustomizeSprPanel, kPanelX, kPanelY);
    frame.Line(6);
    scr_menu_Text(self, other, s_customize_title, kWindowWhite, kCustomizeTitleScale, 1, 1, kCustomizeTitleX, kCustomizeTitleY);
    frame.Line(7);
    if (scr_menu_CloseButton(self, other, kCustomizeCloseX, kCustomizeCloseY)) {
        frame.Line(13);
        return frame.Return();
    }
    frame.Line(16);
    for (int i = 0; i < 4; ++i) {
        frame.Line(17);
        const double x = kPartX, y = kPartY + kPartStep * i;
        frame.Line(18);
        ButtonLabel(self, other, kParts[i].label, x, y);
        frame.Line(20);
        if (scr_menu_PressedOn(self, other, kSprButton, x, y))
            Compiled_SetGlobal(v_optionSelected, kParts[i].label);
    }
    if (!here) return frame.Return();
    frame.Line(22);
    Outfits(self, other, p);
    frame.Line(32);
    Swatches(self, other, p);
    frame.Line(50);
    Preview(self, other, p);
    return frame.Return();
}

void scr_menu_BindCustomize(VXObjectBase* self)
{
    Compiled_BindFunction(self, v_menu_customize, dvl_Script_menu_customize);
    Compiled_BindFunction(self, v_menu_customize_draw, dvl_Script_menu_customize_draw);
}
