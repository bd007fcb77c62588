// What the social windows of scr_menu share (the offers windows, the
// other-player window, the guild window) and the party reply: checked reads
// of what the server and other players sent, the HUD's layout records, the
// offer grid and the one trace a malformed list gives.
#pragma once
#include <cstdint>

#include "script/Compiled_Api.h"

// Reads that never raise: a member of a record (undefined when the value is
// no struct or lacks it), of an instance (undefined when it is gone or
// lacks it), and the kinds the windows test.
struct SocialReader {
    VXObjectBase* self;
    VXObjectBase* other;
    ScriptVar Of(const ScriptVar& record, const CompiledVariable& v) const;
    ScriptVar Member(const ScriptVar& ins, const CompiledVariable& v, const char* name) const;
    bool IsArray(const ScriptVar& v) const;
    bool IsStruct(const ScriptVar& v) const;
    // An instance that exists (a struct or a number naming none is not).
    bool Exists(const ScriptVar& ins) const;
    ScriptVar Str(const ScriptVar& v) const;
    // A server's or another player's text made literal and bounded for the
    // screen (any value made text first).
    ScriptVar Shown(const ScriptVar& v) const;
    // A number of the server's shown as text, "?" when it is no number.
    ScriptVar Figure(const ScriptVar& v) const;
    // The local player's instance, undefined when there is none.
    ScriptVar Player() const;
};

// True, or a number equal to true (a text is no yes).
bool Social_Yes(const ScriptVar& v);
// pointer_null, or a member that is missing (undefined): no party.
bool Social_NoParty(const ScriptVar& partyId);

// Writes `message` with show_debug_message once for each new `list` value
// at the site `last` names (the same list shown frame after frame traces
// once).
void Social_TraceOnce(VXObjectBase* self, VXObjectBase* other, const void** last, const ScriptVar& list,
                      const char* message);

// A layout record of the HUD (top-left corner and size); false when the
// record is not one (its members missing or no numbers).
struct SocialRect {
    double x, y, w, h;
};
bool Social_Layout(VXObjectBase* self, const CompiledVariable& record, SocialRect& out);
// Whether point_in_rectangle finds (px, py) in the record's rectangle, from
// (x, y) to (x + w, y + h): edges in, the six values compared as 32-bit
// floats.
bool Social_PointIn(VXObjectBase* self, VXObjectBase* other, const ScriptVar& px, const ScriptVar& py,
                    const SocialRect& r);

// The GUI layer's height: rows wholly below it are neither drawn nor tested.
double Social_GuiHeight(VXObjectBase* self, VXObjectBase* other);

// An offer's item as the windows name it: the `name` of its `items` entry
// (literal for the screen in `name`, plain for a prompt in `prompt`), or,
// when `item` indexes no entry, "?" and "item <id>".
struct SocialItem {
    ScriptVar name, prompt, sprite;
    bool known = false;
};
SocialItem Social_OfferItem(const SocialReader& r, const ScriptVar& offer);

// The offer grid: one cell per offer of `offers` (an array; anything else
// counts as empty) with the button caption; `clicked(i)` is called for a
// cell whose button the press of device 0 hit and answers whether the grid
// stops there for the frame. An element that is no record keeps its cell
// empty and gives one trace (`last` names the site).
using SocialCellClicked = bool (*)(VXObjectBase* self, VXObjectBase* other, const ScriptVar& offers, int32_t i);
void Social_OfferGrid(VXObjectBase* self, VXObjectBase* other, const ScriptVar& offers, const ScriptVar& caption,
                      SocialCellClicked clicked, const void** last);

// The cell origin of offer i: (170 + 98c, 96 + 70r), two a row.
inline double Social_CellX(int32_t i) { return 170 + 98.0 * (i % 2); }
inline double Social_CellY(int32_t i) { return 96 + 70.0 * (i / 2); }

// Sprites of the social windows.
constexpr double kSprWindowPanel = 80;
constexpr double kSprOfferSlot = 428;
constexpr double kSprGuildIcons = 543;     // frame 0 refuse (cross), frame 1 accept (tick)
constexpr double kSprCreateGuild = 199;
constexpr double kSprGuildActionHit = 597;  // the action buttons' hit box size
constexpr double kSocialWhite = 16777215;
constexpr double kSocialGrey = 8421504;
