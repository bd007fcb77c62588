// What the account screens share: the objects and sprites they name by
// index, the white half-size lettering every caption is drawn with, and
// the reading of a field's value for a request or a file.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "foundation/Hud_Fit.h"
#include "script/Compiled_Api.h"

constexpr double kObjTxtEmail = 0;
constexpr double kObjTxtUsername = 84;
constexpr double kObjTxtPassword = 122;
constexpr double kObjNotificationWindow = 69;
constexpr double kObjCharacterList = 93;
constexpr double kRoomRecovery = 3;
constexpr double kRoomRegister = 4;
constexpr double kWhite = 16777215;

// lettering(text).base_format("GUI_outline", colour).scale(scale)
//     .align(halign, valign).draw(x, y)
void Screen_Letter(VXObjectBase* self, VXObjectBase* other, const ScriptVar& text, double scale, double halign,
                   double valign, const ScriptVar& x, const ScriptVar& y, double colour = kWhite);

// `value` of the first instance of the object; undefined when none exists.
ScriptVar Screen_FirstValue(VXObjectBase* self, VXObjectBase* other, double objectIndex);

// A field's value as a request or the remembered-login file takes it: its
// text, and the empty text for anything else (a pending dialog's request
// id is a number, never an address or a password).
ScriptVar Screen_FieldText(const ScriptVar& value);

// The method value of a compiled function bound to the instance, stored in
// its member.
void Screen_Bind(VXObjectBase* self, const CompiledVariable& member, CompiledFunction function);

// A text input's tap: when the tap lies on the field in GUI coordinates,
// asks for its text (a password dialog masks what is typed) and holds the
// request id in `value` until the answer comes.
void Screen_InputTap(VXObjectBase* self, VXObjectBase* other, const CompiledString& prompt, bool password);
// A text input's prompt: half size, left-aligned, 14 units above the field.
void Screen_InputPrompt(VXObjectBase* self, VXObjectBase* other, const CompiledString& prompt);

// A button's Create after its parent's: its action and its label.
void Screen_ButtonCreate(VXObjectBase* self, VXObjectBase* other, CompiledFunction onClick, const CompiledString& label);
// A button's drawing: its sprite, and its label centred one unit above its
// origin at the scale, or smaller when the label would be wider than the
// button less kButtonLabelMargin.
constexpr double kButtonLabelMargin = 4;
void Screen_ButtonDraw(VXObjectBase* self, VXObjectBase* other, double scale);
// The scale at which a plain text in GUI_outline is no wider than `width`
// (room units): `scale`, or less when at `scale` it would be wider.
double Screen_FitScale(VXObjectBase* self, VXObjectBase* other, const ScriptVar& text, double scale, double width);
// A request body of the text of the fields, member by member in order.
ScriptVar Screen_Body(const CompiledClass& cls, VXObjectBase* self, VXObjectBase* other,
                      std::initializer_list<double> fields);
// A constructor body: the arguments become the members in order.
void Screen_SetMembers(VXObjectBase* self, const CompiledFrame& frame,
                       std::initializer_list<const CompiledVariable*> members);
