// Effect instances: the script-visible objects that tie a filter or effect
// type to its host (a FilterHost, or the struct an effect's constructor
// script made), and the operations the fx builtins and the room data use
// to read and write the host's parameter members. Main thread only.
//
// Lifetime: collector-owned. A layer's proxy (or a script variable) keeps an
// instance alive; the instance marks its host.
#pragma once
#include <cstdint>

#include "script/RValue.h"
#include "script/VXObjectBase.h"

struct EffectInfo;

constexpr int32_t kObjectKindEffectInstance = 22;

// Raw value kinds of EffectInstance_SetParameter.
enum : int32_t {
    kEffectRawFloat = 1,
    kEffectRawInt = 2,
    kEffectRawBool = 3,
    kEffectRawSprite = 4,  // texts naming sprites
};

class EffectInstance final : public VXSelfDeletingObject {
public:
    EffectInstance(VXObjectBase* host, const EffectInfo* info);
    bool MarkForGC(uint32_t* markBits, int32_t bitCount, bool force) override;
    void BeforeDestroy() override;

    VXObjectBase* host = nullptr;
    const EffectInfo* info = nullptr;
    int32_t serial = 0;
    int64_t lastSteppedFrame = -1;
};

// Registers a new instance for the host: the description's defaults are
// written and the host's single-layer member set to 0.
EffectInstance* EffectInstance_Create(VXObjectBase* host, const EffectInfo* info);
bool IsEffectInstance(const RValue* value);
EffectInstance* EffectInstance_From(const RValue* value);
// Null when the value is not an effect instance.
VXObjectBase* EffectInstance_GetHost(const RValue* value);

// Writes one host member from raw values: floats, int32s, bytes taken as
// booleans, or texts naming sprites (an unknown sprite gives -1). One value
// stays single, more make an array.
void EffectInstance_SetParameter(EffectInstance* e, const char* name, int32_t kind, int32_t count,
                                 const void* values);
void EffectInstance_SetDefaults(EffectInstance* e);
// out: a new array of the parameter names in order; untouched without a
// host or parameters.
void EffectInstance_GetParameterNames(EffectInstance* e, RValue* out);
// The host's member for a declared parameter name (made when missing), or
// null when the name is not declared.
RValue* EffectInstance_GetParameter(EffectInstance* e, const char* name);
// fx_get_parameter's read: false for an undeclared name; else out is a copy
// of the host's member, undefined when the parameter was never set (the
// host is left as it was).
bool EffectInstance_ReadParameter(EffectInstance* e, const char* name, RValue* out);
// out: a new "EffectParameterObject" struct holding copies of the values
// the host has; false (out untouched) without a host or parameters.
bool EffectInstance_GetParameters(EffectInstance* e, RValue* out);
// The host's member of that name when it has one.
RValue* EffectInstance_GetSingleLayer(EffectInstance* e, const char* name);
bool EffectInstance_SetParameterValue(EffectInstance* e, const char* name, const RValue* value);
bool EffectInstance_SetParameters(EffectInstance* e, VXObjectBase* values);

// Calls the host's method of that name, when it has one, with the host as
// self; the result is dropped.
void Effect_CallEvent(VXObjectBase* host, const char* name, int argc, RValue* args);
