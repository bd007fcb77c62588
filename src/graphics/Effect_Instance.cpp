// Effect instances and their parameter members.
#include "graphics/Effect_Instance.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "graphics/Effect_Info.h"
#include "script/GC_Barrier.h"
#include "script/Object_Calls.h"
#include "script/Object_Family.h"
#include "script/Object_Prototypes.h"
#include "script/Object_Table.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/Script_Hooks.h"
#include "script/Script_Struct.h"
#include "script/Script_Var.h"
#include "sprite/Sprite_Table.h"

namespace {

// Ties a filter or effect description to its host object and moves parameter values between raw
// data, script values and the host's members. EffectInstance_Create makes the instance and writes
// the description's defaults through EffectInstance_SetDefaults and EffectInstance_SetParameter.
// Values live on the host alone, so later reads and writes go straight to its members, and an
// instance without a host refuses them. Effect_CallEvent is a separate path that runs a host's
// method by name.
int32_t g_serial = 0;

// One raw value as the host keeps it; false for a kind the host keeps
// nothing of.
bool Convert(int32_t kind, const void* values, int32_t i, RValue* out)
{
    switch (kind) {
    case kEffectRawFloat:
        out->InitReal(double(static_cast<const float*>(values)[i]));
        return true;
    case kEffectRawInt:
        out->InitInt(static_cast<const int32_t*>(values)[i]);
        return true;
    case kEffectRawBool:
        // Any nonzero byte becomes 1, so the host never sees another true value.
        out->InitInt(static_cast<const uint8_t*>(values)[i] != 0 ? 1 : 0);
        return true;
    case kEffectRawSprite: {
        const char* name = static_cast<const char* const*>(values)[i];
        out->InitInt(name ? Sprite_Find(name) : -1);
        return true;
    }
    default:
        return false;
    }
}

// Guards the calls that take a parameter name from outside, so an undeclared name neither reads
// nor makes a host member.
bool Declares(const EffectInfo* info, const char* name)
{
    if (!info || !name) return false;
    for (const EffectParameterInfo& p : info->parameters)
        if (p.name == name) return true;
    return false;
}

// The prototype of parameter structs, made once and kept alive.
VXObjectBase* g_parameterPrototype = nullptr;

VXObjectBase* ParameterPrototype()
{
    // A negative table index marks an object no longer in the object table; a new prototype is
    // then made in its place.
    if (g_parameterPrototype && g_parameterPrototype->tableIndex >= 0) return g_parameterPrototype;
    VXObjectBase* proto = VXObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    proto->className = "[[EffectParameterObject]]";
    proto->AddObject("toString", JS_CreateNativeFunction(Struct_ToString, 0, false), 0);
    // The static pointer alone does not keep the object alive for the collector; the container
    // does.
    GCContainer_Add(proto);
    g_parameterPrototype = proto;
    return proto;
}

}  // namespace

EffectInstance::EffectInstance(VXObjectBase* host_, const EffectInfo* info_)
    : VXSelfDeletingObject(0, VALUE_UNSET), info(info_)
{
    GCObjectTable_RegisterNew(this);
    kind = kObjectKindEffectInstance;
    className = "EffectInstance";
    host = host_;
    // The host sits in a C++ field, so the collector is told of the new reference here.
    if (host) GC_WriteBarrier(this, host);
    serial = g_serial;
    // Starts again at 0 after INT32_MAX instead of overflowing, so a serial is unique only within
    // one round.
    g_serial = g_serial == INT32_MAX ? 0 : g_serial + 1;
}

bool EffectInstance::MarkForGC(uint32_t* markBits, int32_t bitCount, bool force)
{
    if (!VXObjectBase::MarkForGC(markBits, bitCount, force)) return false;
    // The base class does not know the host field. Without this mark a host held by its instance
    // alone could be collected.
    if (host) host->Mark(false);
    return true;
}

void EffectInstance::BeforeDestroy()
{
    // Only the reference is dropped; the host is the collector's to free.
    host = nullptr;
    VXObjectBase::BeforeDestroy();
}

EffectInstance* EffectInstance_Create(VXObjectBase* host, const EffectInfo* info)
{
    auto* e = new EffectInstance(host, info);
    EffectInstance_SetDefaults(e);
    if (host) host->AddInt(kEffectSingleLayerMember, 0, VALUE_FLAG_MEMBER);
    return e;
}

bool IsEffectInstance(const RValue* value)
{
    const VXObjectBase* o = RValue_AsObject(value);
    return o && o->kind == kObjectKindEffectInstance;
}

// The static cast rests on the kind number alone, so no other class may use that number.
EffectInstance* EffectInstance_From(const RValue* value)
{
    return IsEffectInstance(value) ? static_cast<EffectInstance*>(value->obj) : nullptr;
}

VXObjectBase* EffectInstance_GetHost(const RValue* value)
{
    EffectInstance* e = EffectInstance_From(value);
    return e ? e->host : nullptr;
}

// Does not check that the name is declared; a missing member is made. The caller vouches that
// values holds count items of the given kind.
void EffectInstance_SetParameter(EffectInstance* e, const char* name, int32_t kind, int32_t count,
                                 const void* values)
{
    if (!e->host || !name) return;
    RValue* slot = e->host->GetOrCreateMemberByName(name);
    if (!slot) return;
    RValue_ReleaseRefs(slot);
    *slot = RValue_Undefined();
    slot->flags = VALUE_FLAG_MEMBER;
    // A count of 0, or a kind Convert does not know, leaves the member present but undefined.
    if (count < 2) {
        RValue v = RValue_Undefined();
        if (count == 1 && Convert(kind, values, 0, &v)) *slot = v;
        // The assignment above also copied v's flags, so the member flag is set again.
        slot->flags = VALUE_FLAG_MEMBER;
        return;
    }
    if (kind < kEffectRawFloat || kind > kEffectRawSprite) return;
    RValue_InitArray(slot);
    slot->flags = VALUE_FLAG_MEMBER;
    // The array is new while the host may be long known to the collector, hence the barrier before
    // filling it.
    if (slot->arr) GC_WriteBarrier(e->host, slot->arr);
    for (int32_t i = 0; i < count; ++i) {
        RValue* item = RValue_ArrayGetForWrite(slot, i);
        if (!item) break;
        Convert(kind, values, i, item);
    }
}

// Parameters without a name or defaults are skipped and get no member. When a name is declared
// twice, the later one's defaults stand.
void EffectInstance_SetDefaults(EffectInstance* e)
{
    if (!e->info) return;
    for (const EffectParameterInfo& p : e->info->parameters) {
        if (p.name.empty() || !p.hasDefaults) continue;
        const int64_t count = p.ValueCount();
        if (count <= 0 || count > kEffectMaxValues) continue;
        switch (p.kind) {
        case kEffectParamFloat:
            // EffectInstance_SetParameter reads count items through a bare pointer, so the vector
            // must be at least that long.
            if (int64_t(p.defaultFloats.size()) >= count)
                EffectInstance_SetParameter(e, p.name.c_str(), kEffectRawFloat, int32_t(count), p.defaultFloats.data());
            break;
        case kEffectParamInt:
            if (int64_t(p.defaultInts.size()) >= count)
                EffectInstance_SetParameter(e, p.name.c_str(), kEffectRawInt, int32_t(count), p.defaultInts.data());
            break;
        case kEffectParamBool:
            if (int64_t(p.defaultInts.size()) >= count) {
                // Stored bools are int32s while the raw kind reads one byte each, so {1, 0, 1} is
                // packed into three bytes first.
                std::string bytes;
                for (int64_t i = 0; i < count; ++i) bytes.push_back(p.defaultInts[size_t(i)] != 0 ? 1 : 0);
                EffectInstance_SetParameter(e, p.name.c_str(), kEffectRawBool, int32_t(count), bytes.data());
            }
            break;
        case kEffectParamSampler:
            if (int64_t(p.defaultNames.size()) >= count) {
                // Points into the description's strings, which outlive the call.
                std::vector<const char*> names;
                for (const std::string& n : p.defaultNames) names.push_back(n.c_str());
                EffectInstance_SetParameter(e, p.name.c_str(), kEffectRawSprite, int32_t(count), names.data());
            }
            break;
        default:
            break;
        }
    }
}

void EffectInstance_GetParameterNames(EffectInstance* e, RValue* out)
{
    if (!e->host || !e->info || e->info->parameters.empty()) return;
    RValue_ReleaseRefs(out);
    *out = RValue_Undefined();
    RValue_InitArray(out);
    int32_t i = 0;
    for (const EffectParameterInfo& p : e->info->parameters) {
        // Each parameter takes its place in the array, even one with an empty name, so indexes
        // match the description's order.
        RValue* item = RValue_ArrayGetForWrite(out, i++);
        if (!item) break;
        *item = RValue_Undefined();
        RValue_SetString(item, p.name.c_str());
    }
}

// Hands out the live member: writing through the pointer changes the host.
RValue* EffectInstance_GetParameter(EffectInstance* e, const char* name)
{
    if (!e->host || !Declares(e->info, name)) return nullptr;
    return e->host->GetOrCreateMemberByName(name);
}

bool EffectInstance_ReadParameter(EffectInstance* e, const char* name, RValue* out)
{
    if (!e->host || !Declares(e->info, name)) return false;
    RValue_ReleaseRefs(out);
    *out = RValue_Undefined();
    if (e->host->HasMember(name)) RValue_Assign(out, e->host->FindMemberByName(name));
    // The member's flags came along with the copy; out is a plain value and must not carry them.
    out->flags = 0;
    return true;
}

bool EffectInstance_GetParameters(EffectInstance* e, RValue* out)
{
    if (!e->host || !e->info || e->info->parameters.empty()) return false;
    VXObjectBase* proto = ParameterPrototype();
    JS_ObjectConstruct(out);
    VXObjectBase* s = RValue_AsObject(out);
    if (!s) return false;
    s->className = "EffectParameterObject";
    VXObjectBase_SetPrototype(s, proto);
    for (const EffectParameterInfo& p : e->info->parameters) {
        // Parameters never set are left out of the struct instead of showing as undefined.
        if (p.name.empty() || !e->host->HasMember(p.name.c_str())) continue;
        s->AddValue(p.name.c_str(), e->host->FindMemberByName(p.name.c_str()), VALUE_FLAG_MEMBER);
    }
    return true;
}

RValue* EffectInstance_GetSingleLayer(EffectInstance* e, const char* name)
{
    if (!e->host || !e->host->HasMember(name)) return nullptr;
    return e->host->FindMemberByName(name);
}

// Stores the script value as given, without the conversion by kind that
// EffectInstance_SetParameter does.
bool EffectInstance_SetParameterValue(EffectInstance* e, const char* name, const RValue* value)
{
    if (!e->host || !Declares(e->info, name)) return false;
    e->host->AddValue(name, value, VALUE_FLAG_MEMBER);
    return true;
}

bool EffectInstance_SetParameters(EffectInstance* e, VXObjectBase* values)
{
    if (!e->host || !e->info || e->info->parameters.empty() || !values) return false;
    // Walks the description, not the struct: undeclared members of values are ignored, and
    // declared ones it lacks keep the host's value.
    for (const EffectParameterInfo& p : e->info->parameters) {
        if (p.name.empty() || !values->HasMember(p.name.c_str())) continue;
        e->host->AddValue(p.name.c_str(), values->FindMemberByName(p.name.c_str()), VALUE_FLAG_MEMBER);
    }
    return true;
}

void Effect_CallEvent(VXObjectBase* host, const char* name, int argc, RValue* args)
{
    if (!host || !name) return;
    const int32_t id = Variable_FindName(name);
    if (id < 0) return;
    // The host's own member, else one it inherits (a constructor's statics).
    const RValue* method = nullptr;
    int hops = 0;
    // The hop limit ends the walk even if the prototype chain loops.
    for (VXObjectBase* o = host; o && !method && hops < 64; o = o->prototype, ++hops) {
        const int32_t index = o->SlotIndex(id);
        const RValue* m = index >= 0 ? &o->slots[index] : o->FindSlot(id);
        // A member of that name that is not a method is passed over, so an inherited method can
        // still be found behind it.
        if (m && RValue_AsObject(m) && m->obj->IsMethod()) method = m;
    }
    if (!method) return;
    // The called script may drop the last reference to the host, so it is rooted for the length of
    // the call.
    GCRootScope keep(host);
    ScriptVar result;
    Method_CallWithSelf(host, &result.Value(), method, argc, args);
}
