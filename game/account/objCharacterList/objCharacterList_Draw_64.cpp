// objCharacterList, Draw GUI: the cards, one row of up to three, and the
// free slot; a press on a card's button chooses that character.
//
// var col = 0; _row = 0;
// for (var i = 0; i < array_length(data); i++) {
//     var xx = 76 + 80 * col, yy = 66 + 24 * _row;
//     if (col + 1 == 3) { col = 0; _row++; } else col++;
//     var row = data[i];
//     accountId = row.id;
//     if (array_length(data) > 3) continue;
//     draw_sprite(807, 0, xx, yy);
//     lettering(row.name) ... .draw(xx + 36, yy + 6);
//     lettering("Level:\n" + string(row.level)) ... .draw(xx + 36, yy + 52);
//     lettering("Last login:\n" + string(row.lastLogin)) ... .draw(xx + 36, yy + 74);
//     outfit = row.outfit; action = "Walk"; face = "S";
//     hand_sprite = asset_get_index(outfit + action + face + "hands"); (-1 unless sprite_exists)
//     face_sprite ... "faces"; feet_sprite ... "F"; legs_sprite ... "L"; body_sprite ... "B"; head_sprite ... "H";
//     each existing layer: draw_sprite_ext(layer, image_index, xx + 36, yy + 36, image_xscale, image_yscale,
//                                          image_angle, <blend>, image_alpha);
//     image_speed = 0.125 * global.room_speed * delta_time / 1000000;
//     draw_sprite(255, 0, xx + 16, yy + 90);
//     lettering("Login") ... .draw(xx + 36, yy + 96);
//     var mx = device_mouse_x_to_gui(0), my = device_mouse_y_to_gui(0);
//     if (device_mouse_check_button_pressed(0, mb_any)
//         && point_in_rectangle(mx, my, xx + 16, yy + 90, xx + 16 + sprite_get_width(255), yy + 90 + sprite_get_height(255))) {
//         scrSend({ Type: "ReqChar", character: row.name, version: "4.1.11" });
//         if (instance_exists(objCharacterList)) instance_destroy(objCharacterList);
//         var box = instance_create_layer(200, 126, "Instances", objNotificationWindow);
//         box.txt = "Connecting to the game world.\nPlease be patient.\nIn case of failure, try back again.";
//         if (room != 26) instance_destroy(box);
//         exit;
//     }
// }
// if (array_length(data) > 0 && array_length(data) < 3) { <the free slot: "Free Slot", "New";
//     a press asks for a name: charname = get_string_async("New character name:", "")> }
//
// Every text is white, half size, centred on its point. Texts the server
// sent are shown as typed (never as markup), at most 40 characters of each;
// a line wider than the card is drawn smaller to stay on it.
// A row member that is missing or of the wrong kind leaves its element out.
#include "foundation/Screens.h"
#include "foundation/Session.h"
#include "lettering/__LetteringSystem/Lettering.h"
#include "account/objCharacterList/Character_Cards.h"
#include "account/Account_Handles.h"

namespace {
constinit CompiledString s_ReqChar{"ReqChar"};
constinit CompiledString s_objCharacterListDraw64_version{"4.1.11"};
constinit CompiledString s_objCharacterListDraw64_level{"Level:\n"};
constinit CompiledString s_objCharacterListDraw64_lastLogin{"Last login:\n"};
constinit CompiledString s_Walk{"Walk"};
constinit CompiledString s_S{"S"};
constinit CompiledString s_hands{"hands"};
constinit CompiledString s_faces{"faces"};
constinit CompiledString s_F{"F"};
constinit CompiledString s_L{"L"};
constinit CompiledString s_B{"B"};
constinit CompiledString s_H{"H"};
constinit CompiledString s_login{"Login"};
constinit CompiledString s_freeSlot{"Free Slot"};
constinit CompiledString s_new{"New"};
constinit CompiledString s_Instances{"Instances"};
constinit CompiledString s_connecting{
    "Connecting to the game world.\nPlease be patient.\nIn case of failure, try back again."};
constinit CompiledString s_namePrompt{"New character name:"};
constinit CompiledString s_objCharacterListDraw64_empty{""};
constexpr double kSprCard = 807;
constexpr double kSprCardButton = 255;
constexpr double kMouseAny = -1;
// What one text line of a card takes of a server's text, and how wide the
// line may be drawn (in units).
constexpr double kCardChars = 40;
constexpr double kCardWidth = 68;

struct Draw {
    VXObjectBase* self;
    VXObjectBase* other;

    template <class... A>
    ScriptVar operator()(const CompiledBuiltin& b, const A&... args) const
    {
        return Compiled_CallBuiltin(b, self, other, args...);
    }
    // A text of the server as a card reads it: at most kCardChars
    // characters of it.
    ScriptVar Server(const ScriptVar& value) const
    {
        const ScriptVar text = Cards_String(value);
        if ((*this)(b_string_length, text).Real() <= kCardChars) return text;
        return (*this)(b_string_copy, text, ScriptVar(1.0), ScriptVar(kCardChars));
    }
    void Text(const ScriptVar& text, double x, double y) const
    {
        Screen_Letter(self, other, text, 0.5, 1, 1, ScriptVar(x), ScriptVar(y));
    }
    // A line with a text of the server in it: shown whole and as typed
    // (never as markup), drawn smaller where it would be wider than the card.
    void Line(const ScriptVar& caption, const ScriptVar& server, double x, double y) const
    {
        const double scale = Screen_FitScale(self, other, caption + server, 0.5, kCardWidth);
        Screen_Letter(self, other, caption + Compiled_CallScript(dvl_Script_LetteringLiteral, self, other, server),
                      scale, 1, 1, ScriptVar(x), ScriptVar(y));
    }
    // Whether any mouse button went down this step on the card's button.
    bool Pressed(double x, double y) const
    {
        const ScriptVar mx = (*this)(b_device_mouse_x_to_gui, ScriptVar(0.0));
        const ScriptVar my = (*this)(b_device_mouse_y_to_gui, ScriptVar(0.0));
        if (!(*this)(b_device_mouse_check_button_pressed, ScriptVar(0.0), ScriptVar(kMouseAny)).Bool()) return false;
        const ScriptVar left(x + 16), top(y + 90);
        return (*this)(b_point_in_rectangle, mx, my, left, top,
                       left + (*this)(b_sprite_get_width, ScriptVar(kSprCardButton)),
                       top + (*this)(b_sprite_get_height, ScriptVar(kSprCardButton)))
            .Bool();
    }
    // A preview layer: outfit + "Walk" + "S" + suffix, -1 when no sprite
    // has that name.
    ScriptVar Layer(const CompiledVariable& member, const CompiledString& suffix) const
    {
        ScriptVar sprite(-1.0);
        const ScriptVar outfit = Compiled_GetMember(self, v_outfit);
        if (outfit.Kind() == VALUE_STRING) {
            sprite = (*this)(b_asset_get_index, outfit + Compiled_GetMember(self, v_action) +
                                                    Compiled_GetMember(self, v_face) + ScriptVar(suffix));
            if (!(*this)(b_sprite_exists, sprite).Bool()) sprite = ScriptVar(-1.0);
        }
        Compiled_SetMember(self, member, sprite);
        return sprite;
    }
    void DrawLayer(const ScriptVar& sprite, const ScriptVar& blend, double x, double y) const
    {
        if (sprite < ScriptVar(0.0) || blend.Kind() == VALUE_UNDEFINED) return;
        (*this)(b_draw_sprite_ext, sprite, Compiled_GetMember(self, v_image_index), ScriptVar(x), ScriptVar(y),
                Compiled_GetMember(self, v_image_xscale), Compiled_GetMember(self, v_image_yscale),
                Compiled_GetMember(self, v_image_angle), blend, Compiled_GetMember(self, v_image_alpha));
    }
};

const CardMember& Member(CardField field) { return Cards_Members()[size_t(field)]; }
}  // namespace

// ReqChar: the chosen character and the client's version.
COMPILED_FUNCTION(dvl_Script____struct___194_dvl_Object_objCharacterList_Draw_64)
{
    CompiledFrame frame(dvl_Script____struct___194_dvl_Object_objCharacterList_Draw_64_entry, self, result, argc, args);
    Compiled_SetMember(self, v_Type, s_ReqChar);
    Compiled_SetMember(self, v_character, ScriptVar(frame.Arg(0)));
    Compiled_SetMember(self, v_version, s_objCharacterListDraw64_version);
    return frame.Return();
}

namespace {
const CompiledClass k_ReqChar{dvl_Script____struct___194_dvl_Object_objCharacterList_Draw_64_entry, nullptr, nullptr};
}  // namespace

COMPILED_FUNCTION(dvl_Object_objCharacterList_Draw_64)
{
    CompiledFrame frame(dvl_Object_objCharacterList_Draw_64_entry, self, result, argc, args);
    const Draw draw{self, other};
    frame.Line(1);
    int col = 0;
    Compiled_SetMember(self, v__row, ScriptVar(0.0));
    const ScriptVar data = Compiled_GetMember(self, v_data);
    const int32_t rows = Cards_RowCount(data);
    frame.Line(2);
    for (int32_t i = 0; i < rows; ++i) {
        frame.Line(3);
        const double x = 76 + 80 * col;
        const double y = 66 + 24 * Compiled_GetMember(self, v__row).Real();
        frame.Line(4);
        if (col + 1 == 3) {
            col = 0;
            Compiled_SetMember(self, v__row, Compiled_GetMember(self, v__row) + ScriptVar(1.0));
        } else {
            ++col;
        }
        frame.Line(5);
        const ScriptVar row = Cards_Row(data, i);
        frame.Line(6);
        const ScriptVar id = Cards_Get(row, Member(kCardId));
        if (id.Kind() != VALUE_UNDEFINED) Compiled_SetMember(self, v_accountId, id);
        frame.Line(7);
        if (rows > 3) continue;
        frame.Line(8);
        draw(b_draw_sprite, ScriptVar(kSprCard), ScriptVar(0.0), ScriptVar(x), ScriptVar(y));
        frame.Line(9);
        const ScriptVar name = Cards_Get(row, Member(kCardName));
        if (name.Kind() != VALUE_UNDEFINED) draw.Line(ScriptVar(s_objCharacterListDraw64_empty), draw.Server(name), x + 36, y + 6);
        frame.Line(10);
        const ScriptVar level = Cards_Get(row, Member(kCardLevel));
        if (level.Kind() != VALUE_UNDEFINED) draw.Line(ScriptVar(s_objCharacterListDraw64_level), draw.Server(level), x + 36, y + 52);
        frame.Line(11);
        const ScriptVar last = Cards_Get(row, Member(kCardLastLogin));
        if (last.Kind() != VALUE_UNDEFINED) draw.Line(ScriptVar(s_objCharacterListDraw64_lastLogin), draw.Server(last), x + 36, y + 74);
        frame.Line(12);
        Compiled_SetMember(self, v_outfit, Cards_Get(row, Member(kCardOutfit)));
        Compiled_SetMember(self, v_action, s_Walk);
        Compiled_SetMember(self, v_face, s_S);
        frame.Line(13);
        const ScriptVar hand = draw.Layer(v_hand_sprite, s_hands);
        const ScriptVar faceLayer = draw.Layer(v_face_sprite, s_faces);
        const ScriptVar feet = draw.Layer(v_feet_sprite, s_F);
        const ScriptVar legs = draw.Layer(v_legs_sprite, s_L);
        const ScriptVar body = draw.Layer(v_body_sprite, s_B);
        const ScriptVar head = draw.Layer(v_head_sprite, s_H);
        frame.Line(19);
        const ScriptVar blend = Compiled_GetMember(self, v_image_blend);
        draw.DrawLayer(hand, blend, x + 36, y + 36);
        draw.DrawLayer(faceLayer, blend, x + 36, y + 36);
        draw.DrawLayer(feet, Cards_Get(row, Member(kCardFeet)), x + 36, y + 36);
        draw.DrawLayer(legs, Cards_Get(row, Member(kCardLegs)), x + 36, y + 36);
        draw.DrawLayer(body, Cards_Get(row, Member(kCardBody)), x + 36, y + 36);
        draw.DrawLayer(head, Cards_Get(row, Member(kCardHead)), x + 36, y + 36);
        frame.Line(21);
        Compiled_SetMember(self, v_image_speed,
                           ScriptVar(0.125) * Compiled_GetGlobal(v_room_speed) * Compiled_GetGlobal(v_delta_time) /
                               ScriptVar(1000000.0));
        frame.Line(22);
        draw(b_draw_sprite, ScriptVar(kSprCardButton), ScriptVar(0.0), ScriptVar(x + 16), ScriptVar(y + 90));
        frame.Line(23);
        draw.Text(s_login, x + 36, y + 96);
        frame.Line(24);
        if (!draw.Pressed(x, y)) continue;
        // A row without a name has nobody to choose.
        if (name.Kind() == VALUE_UNDEFINED) continue;
        frame.Line(27);
        Compiled_CallScript(dvl_Script_scrSend, self, other, Compiled_New(k_ReqChar, name), ScriptVar());
        frame.Line(28);
        if (draw(b_instance_exists, ScriptVar(kObjCharacterList)).Bool())
            draw(b_instance_destroy, ScriptVar(kObjCharacterList));
        frame.Line(29);
        const ScriptVar box = draw(b_instance_create_layer, ScriptVar(200.0), ScriptVar(126.0), s_Instances,
                                   ScriptVar(kObjNotificationWindow));
        frame.Line(30);
        Compiled_SetMember(box, v_txt, s_connecting);
        frame.Line(31);
        if (Compiled_GetGlobal(v_room) != ScriptVar(kRoomCharacters)) draw(b_instance_destroy, box);
        return frame.Return();
    }
    frame.Line(35);
    if (rows > 0 && rows < 3) {
        const double x = 76 + 80 * rows, y = 66;
        draw(b_draw_sprite, ScriptVar(kSprCard), ScriptVar(0.0), ScriptVar(x), ScriptVar(y));
        draw.Text(s_freeSlot, x + 36, y + 6);
        draw(b_draw_sprite, ScriptVar(kSprCardButton), ScriptVar(0.0), ScriptVar(x + 16), ScriptVar(y + 90));
        draw.Text(s_new, x + 36, y + 96);
        if (draw.Pressed(x, y))
            Compiled_SetMember(self, v_charname, draw(b_get_string_async, s_namePrompt, s_objCharacterListDraw64_empty));
    }
    return frame.Return();
}
