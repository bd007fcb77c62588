// Number taking, rounding, flag rules, the self check and the result forms
// shared by the builtin variables (see Builtin_Variable_Values.h).
#include "instance/Builtin_Variable_Values.h"

#include <cfloat>
#include <cmath>

#include "instance/CInstance.h"
#include "script/RefString.h"

namespace {
BuiltinVarFrameSource g_frameSource;
}  // namespace

void BuiltinVar_SetFrameSource(const BuiltinVarFrameSource& source) { g_frameSource = source; }
const BuiltinVarFrameSource& BuiltinVar_FrameSource() { return g_frameSource; }

bool BuiltinVar_Number(const RValue* value, double* out)
{
    if (value->Kind() == VALUE_REAL) {
        *out = value->val;
        return true;
    }
    // A failed conversion leaves the error-occurred flag set, whether the
    // error was suppressed or shown.
    return BuiltinVar_Convert([value] { return RValue_ToReal(value); }, out);
}

int32_t BuiltinVar_Nearest(double d) { return Real_ToInt32(std::nearbyint(d), INT32_MIN); }

int32_t BuiltinVar_TowardZero(double d) { return Real_ToInt32(d, INT32_MIN); }

float BuiltinVar_Float(double d)
{
    if (d > double(FLT_MAX)) return INFINITY;
    if (d < -double(FLT_MAX)) return -INFINITY;
    return float(d);
}

bool BuiltinVar_FlagNotZero(double d) { return std::nearbyint(BuiltinVar_Float(d)) != 0.0f; }

bool BuiltinVar_FlagAtLeastOne(double d) { return std::nearbyint(d) > 0.5; }

CInstance* BuiltinVar_ReadSelf(VXObjectBase* self, RValue* out)
{
    CInstance* instance = Instance_Cast(self);
    if (!instance) BuiltinVar_Undefined(out);
    return instance;
}

bool BuiltinVar_RefuseSelf(BuiltinVariableSetter setter)
{
    // Only on this error path: every per-instance setter is registered
    // once, so its entry names the variable.
    const char* name = "<unknown built-in variable>";
    for (int32_t id = 0; id < Variable_BuiltIn_Count(); ++id) {
        const SBuiltinVariable* e = Variable_BuiltIn_Entry(id);
        if (e && e->setter == setter) {
            name = e->name;
            break;
        }
    }
    Error_Raise("unable to set built in variable %s\n", name);
    return false;
}

bool BuiltinVar_Undefined(RValue* out)
{
    RValue_ReleaseRefs(out);
    out->v64 = 0;
    out->kind = VALUE_UNDEFINED;
    return true;
}

void BuiltinVar_String(RValue* out, const char* text) { RValue_SetString(out, text ? text : ""); }

void BuiltinVar_Int64(RValue* out, int64_t v) { out->AssignInt64(v); }

void BuiltinVar_Bool(RValue* out, bool b) { out->AssignBool(b); }
