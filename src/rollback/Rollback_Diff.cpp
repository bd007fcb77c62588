// The rollback state differ and its value walk (see Rollback_Diff.h).
#include "rollback/Rollback_Diff.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "host/Console.h"
#include "host/Error.h"
#include "instance/CInstance.h"
#include "instance/Object_Names.h"
#include "rollback/Rollback_State.h"
#include "script/IBuffer.h"
#include "script/Object_Family.h"
#include "script/RValue.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/Variable_Names.h"
#include "sequence/Sequence_Curves.h"

namespace {

// Diff lines go to the context's own console when one is set, else to DebugConsole. Error_Raise,
// used for unknown kinds, does not pass through here.
tagIConsole& Out(RollbackDiffContext* c) { return c->console ? *c->console : DebugConsole; }

// Cuts an address to 32 bits for printing. Null gives 0, so a zero in a report means absent; other
// numbers just tell objects apart by eye and cannot be turned back into pointers on a 64-bit
// build.
uint32_t Low32(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }

// The match is exact and case-sensitive. pos and name serve the message alone: pos is the index in
// the rebuilt instance list, not an instance id, and name is the object's name taken from the
// first state.
void DiffString(RollbackDiffContext* c, int32_t pos, const char* name, const std::string& label, const char* a,
                const char* b)
{
    // An absent text equals only another absent text.
    const bool equal = (!a || !b) ? a == b : std::strcmp(a, b) == 0;
    if (equal) return;
    Out(c).Output("Instance %d (%s) diff in %s: %s %s\n", pos, name, label.c_str(), a ? a : "(null)",
                  b ? b : "(null)");
}

void DiffInt(RollbackDiffContext* c, int32_t pos, const char* name, const std::string& label, int32_t a, int32_t b)
{
    if (a != b) Out(c).Output("Instance %d (%s) diff in %s: %d %d\n", pos, name, label.c_str(), a, b);
}

// Printed unsigned so that a word with its top bit set does not show as a negative number.
void DiffUnsigned(RollbackDiffContext* c, int32_t pos, const char* name, const char* label, uint32_t a, uint32_t b)
{
    if (a != b) Out(c).Output("Instance %d (%s) diff in %s: %u %u\n", pos, name, label, a, b);
}

// Exact comparison with no tolerance; 0.0 and -0.0 are equal. The %f text has six decimals, so two
// values that differ further down are reported with the same digits twice.
void DiffFloat(RollbackDiffContext* c, int32_t pos, const char* name, const std::string& label, float a, float b)
{
    // Unordered pairs (a NaN on either side) count as different.
    if (a == b) return;
    Out(c).Output("Instance %d (%s) diff in %s: %f %f\n", pos, name, label.c_str(), double(a), double(b));
}

void DiffU64(RollbackDiffContext* c, int32_t pos, const char* name, const std::string& label, uint64_t a, uint64_t b)
{
    if (a == b) return;
    // The test above covers all 64 bits while the text shows the low 32, so 0x100000001 against 1
    // prints as "1 1". The casts make the arguments match %lu whether long has 32 or 64 bits.
    Out(c).Output("Instance %d (%s) diff in %s: %lu %lu\n", pos, name, label.c_str(), (unsigned long)(uint32_t(a)),
                  (unsigned long)(uint32_t(b)));
}

// Goes from presence to length to elements and stops at the first level that differs. Elements
// pass through RollbackState_DiffValues, whose visited check ends the recursion for an array that
// contains itself.
void DiffArrays(RollbackDiffContext* c, int32_t pos, const char* name, const std::string& label,
                RefDynamicArrayOfRValue* a, RefDynamicArrayOfRValue* b)
{
    if (!a && !b) return;
    if (!a || !b) {
        Out(c).Output("Instance %d (%s) diff in %s arrays: %d %d\n", pos, name, label.c_str(), int32_t(Low32(a)),
                      int32_t(Low32(b)));
        return;
    }
    // With unequal lengths no element is compared; past this check one index is valid for both
    // arrays.
    if (a->length != b->length) {
        Out(c).Output("Instance %d (%s) diff in %s array lengths: %d %d\n", pos, name, label.c_str(), a->length,
                      b->length);
        return;
    }
    // The index is added to the label, so element 2 of varMap.list is reported as varMap.list[2].
    for (int32_t i = 0; i < a->length; ++i)
        RollbackState_DiffValues(c, pos, name, label + "[" + std::to_string(i) + "]", a->ElementAt(i),
                                 b->ElementAt(i));
}

// Both points must be non-null. The six numbers share one label, so a report names the point but
// not which of its numbers differs.
void DiffPoint(RollbackDiffContext* c, int32_t pos, const char* name, const std::string& label, const CCurvePoint* a,
               const CCurvePoint* b)
{
    DiffFloat(c, pos, name, label, a->posx, b->posx);
    DiffFloat(c, pos, name, label, a->value, b->value);
    for (int k = 0; k < 4; ++k) DiffFloat(c, pos, name, label, a->bezier[k], b->bezier[k]);
}

// Compares the channel's own fields, then its points by index. These go from curve to channel to
// point and cannot loop back, so they need no visited check.
void DiffChannel(RollbackDiffContext* c, int32_t pos, const char* name, const std::string& label,
                 const CAnimCurveChannel* a, const CAnimCurveChannel* b)
{
    DiffString(c, pos, name, label, CurveNameText(a->name), CurveNameText(b->name));
    DiffInt(c, pos, name, label, a->curveType, b->curveType);
    DiffInt(c, pos, name, label, a->iterations, b->iterations);
    DiffInt(c, pos, name, label, int32_t(a->points.size()), int32_t(b->points.size()));
    // DiffInt has already printed the two sizes; stopping here keeps the index below valid for
    // both lists.
    if (a->points.size() != b->points.size()) return;
    for (size_t k = 0; k < a->points.size(); ++k) {
        // DiffPoint dereferences both sides, so a pair with an empty entry on either side is
        // passed over without a report.
        if (!a->points[k] || !b->points[k]) continue;
        DiffPoint(c, pos, name, label + ".points[" + std::to_string(k) + "]", a->points[k], b->points[k]);
    }
}

// Same order as DiffChannel one level up: own fields first, then the channels by index if their
// number agrees.
void DiffCurve(RollbackDiffContext* c, int32_t pos, const char* name, const std::string& label, const CAnimCurve* a,
               const CAnimCurve* b)
{
    DiffString(c, pos, name, label, CurveNameText(a->name), CurveNameText(b->name));
    DiffInt(c, pos, name, label, int32_t(a->channels.size()), int32_t(b->channels.size()));
    DiffInt(c, pos, name, label, a->fromDataFile ? 1 : 0, b->fromDataFile ? 1 : 0);
    if (a->channels.size() != b->channels.size()) return;
    for (size_t k = 0; k < a->channels.size(); ++k) {
        if (!a->channels[k] || !b->channels[k]) continue;
        DiffChannel(c, pos, name, label + ".channels[" + std::to_string(k) + "]", a->channels[k], b->channels[k]);
    }
}

// method_get_self: a bound struct as an object value, a bound instance as
// its id, else undefined.
RValue MethodSelf(const VXObjectBase* object)
{
    // The result for an unbound method, and for one whose bound object is null.
    RValue v = RValue_Undefined();
    const auto* method = static_cast<const CScriptRef*>(object);
    if (method->boundSelf.Kind() != VALUE_OBJECT || !method->boundSelf.obj) return v;
    VXObjectBase* bound = method->boundSelf.obj;
    // Each state is rebuilt into its own instances, so their addresses differ even when the states
    // agree. The id is comparable across both, and using it keeps the walk from entering the bound
    // instance's variables from here.
    if (bound->kind == OBJECT_KIND_INSTANCE) {
        v.InitReal(static_cast<CInstance*>(bound)->id);
    } else {
        v.obj = bound;
        v.kind = VALUE_OBJECT;
    }
    return v;
}

// Declared ahead because the walk is recursive: DiffObjects calls this for bound selves, this
// calls DiffPayload, and DiffPayload calls DiffObjects for object values.
void DiffByFirstKind(RollbackDiffContext* c, int32_t pos, const char* name, const std::string& label,
                     const RValue* a, const RValue* b);

// Compares two object values in stages: presence, identity, kind, the data particular to the kind,
// then the members. A difference in presence or kind ends the comparison; one in the kind's own
// data is printed and the members are still walked.
void DiffObjects(RollbackDiffContext* c, int32_t pos, const char* name, const std::string& label, const RValue* a,
                 const RValue* b)
{
    const VXObjectBase* x = a->obj;
    const VXObjectBase* y = b->obj;
    if (!x && !y) return;
    if (!x || !y) {
        Out(c).Output("Instance %d (%s) diff in %s ojbs: %d %d\n", pos, name, label.c_str(), int32_t(Low32(x)),
                      int32_t(Low32(y)));
        return;
    }
    // One object on both sides lies outside both states (a live instance
    // that both refer to): it cannot differ from itself, and walking its
    // members against themselves would only find each slot seen twice.
    if (x == y) return;
    // The casts further down apply the first object's kind to both pointers, so they are valid
    // only once the kinds are known to be equal.
    if (x->kind != y->kind) {
        Out(c).Output("Instance %d (%s) diff in %s kind: %u %u\n", pos, name, label.c_str(), uint32_t(x->kind),
                      uint32_t(y->kind));
        return;
    }
    if (x->kind == OBJECT_KIND_METHOD) {
        // The bound selves are temporaries of this comparison, not slots of
        // either state: they are compared without the visited check (the
        // members they reach still take part in it).
        RValue selfA = MethodSelf(x);
        RValue selfB = MethodSelf(y);
        // DiffByFirstKind does not print a kind mismatch itself, so it is reported here, for
        // example when one method is bound to an instance (a real) and the other is unbound
        // (undefined).
        if (selfA.kind != selfB.kind)
            Out(c).Output("Instance %d (%s) diff in kind of rvalues of %s: %d %d\n", pos, name, label.c_str(),
                          int(selfA.kind), int(selfB.kind));
        DiffByFirstKind(c, pos, name, label, &selfA, &selfB);
    }
    // Curve objects keep their data in C++ fields that the member walk below does not reach. Other
    // kinds, methods included, go straight on to their members.
    switch (x->kind) {
    case kObjectKindAnimCurve:
        DiffCurve(c, pos, name, label, static_cast<const CAnimCurve*>(x), static_cast<const CAnimCurve*>(y));
        break;
    case kObjectKindAnimCurveChannel:
        DiffChannel(c, pos, name, label, static_cast<const CAnimCurveChannel*>(x),
                    static_cast<const CAnimCurveChannel*>(y));
        break;
    case kObjectKindCurvePoint:
        DiffPoint(c, pos, name, label, static_cast<const CCurvePoint*>(x), static_cast<const CCurvePoint*>(y));
        break;
    default: break;
    }
    // A pooled object may keep an empty map from its previous life.
    const bool mapA = (x->members != nullptr && x->members->used > 0) || x->SlotLayout();
    const bool mapB = (y->members != nullptr && y->members->used > 0) || y->SlotLayout();
    if (!mapA && !mapB) return;
    // The numbers printed are the addresses of the member maps, so a side that keeps its members
    // in slots alone shows 0x0.
    if (mapA != mapB) {
        Out(c).Output("Instance %d (%s) diff in %s obj varmaps: 0x%x 0x%x\n", pos, name, label.c_str(),
                      Low32(x->members), Low32(y->members));
        return;
    }
    // The label grows with the depth of the walk: member hp of an object held in the instance
    // variable enemy is reported as varMap.enemy.varMap.hp.
    RollbackState_DiffVarMaps(c, pos, name, label + ".varMap", x, y);
}

// Step 3 of a value pair: by the (equal) kind.
void DiffPayload(RollbackDiffContext* c, int32_t pos, const char* name, const std::string& label, const RValue* a,
                 const RValue* b)
{
    // Both values must have the same kind, since the first one's kind selects the payload field
    // read from both. DiffByFirstKind ensures this, by its check or by giving a copy the first
    // kind.
    switch (a->Kind()) {
    // Reals are compared in single precision: smaller differences are not
    // reported.
    case VALUE_REAL: DiffFloat(c, pos, name, label, float(a->val), float(b->val)); break;
    case VALUE_STRING: DiffString(c, pos, name, label, RValue_StringText(a), RValue_StringText(b)); break;
    case VALUE_ARRAY: DiffArrays(c, pos, name, label, a->arr, b->arr); break;
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF: DiffU64(c, pos, name, label, uint64_t(a->v64), uint64_t(b->v64)); break;
    // These kinds carry no payload to compare; equal kinds are enough.
    case VALUE_UNDEFINED:
    case VALUE_NULL: break;
    case VALUE_OBJECT: DiffObjects(c, pos, name, label, a, b); break;
    case VALUE_INT32: DiffInt(c, pos, name, label, a->v32, b->v32); break;
    // A boolean keeps its value in the real field, so both sides are converted to integers before
    // the comparison.
    case VALUE_BOOL: DiffInt(c, pos, name, label, Real_ToInt32(a->val, 0), Real_ToInt32(b->val, 0)); break;
    default: Error_Raise("Type unknown\n"); break;
    }
}

// The used members of an object in walk order: the slot array's set
// slots, then every entry of the member map.
struct MemberCursor {
    // Must not be null, and its slots and map must stay unchanged during the walk, because the
    // cursor holds plain indices into them.
    const VXObjectBase* object;
    uint32_t slot = 0;
    // Starts before the first entry because Next advances before it looks.
    int32_t entry = -1;
    int32_t id = 0;
    // Points into the object itself, not to a copy: its address is what the visited set uses to
    // recognise the value. Valid after Next has returned true.
    const RValue* value = nullptr;

    // Moves to the next used member and sets id and value, or returns false at the end. The
    // position is kept between calls, so once the slots are used up later calls go straight on to
    // the map.
    bool Next()
    {
        if (object->slots) {
            while (slot < object->slotCount) {
                // Advanced before the test, so the next call resumes after this slot whether or
                // not it was set.
                const uint32_t k = slot++;
                // Unset slots are skipped, so they do not count as members when two objects are
                // compared.
                if (object->slots[k].Kind() != VALUE_UNSET) {
                    id = object->SlotId(k);
                    value = &object->slots[k];
                    return true;
                }
            }
        }
        if (const MemberMap* map = object->members) {
            while (++entry < map->capacity) {
                const auto& e = map->entries[entry];
                // A hash of 0 marks a free entry. The used ones come out in table order, not
                // sorted by id or name.
                if (e.hash != 0) {
                    id = e.key;
                    value = e.value;
                    return true;
                }
            }
        }
        return false;
    }
};

// The instance's variables are present when it has a slot array or a map.
bool HasVarMap(const CInstance* i) { return i->members || i->slots; }
// Serves the report alone: the map's address if there is one, else that of the slot array.
const void* VarMapAddress(const CInstance* i) { return i->members ? static_cast<const void*>(i->members) : i->slots; }

// Compares the built-in fields first, then the path block, then the variables. A mismatch does not
// stop the rest, so one instance can give many lines. Both instances come from the same list
// position.
void DiffInstances(RollbackDiffContext* c, int32_t pos, const CInstance* a, const CInstance* b)
{
    // Taken from the first state even when the object indices differ; that difference gets its own
    // line below.
    const char* name = Object_Name(a->objectIndex);
    DiffUnsigned(c, pos, name, "m_Instflags", a->instanceFlags, b->instanceFlags);
    DiffInt(c, pos, name, "i_objectindex", a->objectIndex, b->objectIndex);
    DiffInt(c, pos, name, "i_spriteindex", a->spriteIndex, b->spriteIndex);
    const struct {
        const char* label;
        float CInstance::*field;
    } floats1[] = {
        {"i_sequencePos", &CInstance::sequencePlayhead},
        {"i_lastSequencePos", &CInstance::sequencePlayheadPrevious},
        {"i_sequenceDir", &CInstance::sequenceSpeedFactor},
        {"i_imageindex", &CInstance::imageIndex},
        {"i_imagespeed", &CInstance::imageSpeed},
        {"i_imagescalex", &CInstance::imageXScale},
        {"i_imagescaley", &CInstance::imageYScale},
        {"i_imageangle", &CInstance::imageAngle},
        {"i_imagealpha", &CInstance::imageAlpha},
    };
    // The table pairs the printed label with a member pointer, so a further float field needs just
    // one more row. Row order is the order of the report.
    for (const auto& f : floats1) DiffFloat(c, pos, name, f.label, a->*f.field, b->*f.field);
    DiffUnsigned(c, pos, name, "i_imageblend", a->imageBlend, b->imageBlend);
    DiffInt(c, pos, name, "i_maskindex", a->maskIndex, b->maskIndex);
    const struct {
        const char* label;
        float CInstance::*field;
    } floats2[] = {
        {"i_depth", &CInstance::depth},
        {"i_x", &CInstance::x},
        {"i_y", &CInstance::y},
        {"i_xstart", &CInstance::xstart},
        {"i_ystart", &CInstance::ystart},
        {"i_xprevious", &CInstance::xprevious},
        {"i_yprevious", &CInstance::yprevious},
        {"i_direction", &CInstance::direction},
        {"i_speed", &CInstance::speed},
        {"i_friction", &CInstance::friction},
        {"i_gravitydir", &CInstance::gravityDirection},
        {"i_gravity", &CInstance::gravity},
        {"i_hspeed", &CInstance::hspeed},
        {"i_vspeed", &CInstance::vspeed},
        {"i_bbox.left", &CInstance::bboxLeft},
        {"i_bbox.right", &CInstance::bboxRight},
        {"i_bbox.top", &CInstance::bboxTop},
        {"i_bbox.bottom", &CInstance::bboxBottom},
    };
    for (const auto& f : floats2) DiffFloat(c, pos, name, f.label, a->*f.field, b->*f.field);
    DiffInt(c, pos, name, "persistent", a->Has(INSTANCE_PERSISTENT) ? 1 : 0, b->Has(INSTANCE_PERSISTENT) ? 1 : 0);
    // All alarms share one label, so the line shows the two values but not which alarm they belong
    // to.
    for (int32_t k = 0; k < kInstanceAlarms; ++k) DiffInt(c, pos, name, "timer[]", a->alarm[k], b->alarm[k]);

    const InstancePathBlock* pa = a->pathBlock;
    const InstancePathBlock* pb = b->pathBlock;
    // The negations turn the pointers into present or absent. The addresses themselves differ
    // between two rebuilt states and say nothing.
    if (!pa != !pb) {
        Out(c).Output("Diff in paths %d: orig path exists: %d rollback path exists: %d\n", pos, pa ? 1 : 0,
                      pb ? 1 : 0);
    } else if (pa) {
        // Presence is equal and pa is set, so pb is set too and can be read.
        DiffInt(c, pos, name, "pPath->i_pathindex", pa->pathIndex, pb->pathIndex);
        DiffFloat(c, pos, name, "pPath->i_pathposition", pa->pathPosition, pb->pathPosition);
        DiffFloat(c, pos, name, "pPath->i_pathpositionprevious", pa->pathPositionPrevious, pb->pathPositionPrevious);
        DiffFloat(c, pos, name, "pPath->i_pathspeed", pa->pathSpeed, pb->pathSpeed);
        DiffFloat(c, pos, name, "pPath->i_pathscale", pa->pathScale, pb->pathScale);
        DiffFloat(c, pos, name, "pPath->i_pathorientation", pa->pathOrientation, pb->pathOrientation);
        DiffInt(c, pos, name, "pPath->i_pathend", pa->pathEndAction, pb->pathEndAction);
        DiffFloat(c, pos, name, "pPath->i_pathxstart", pa->pathOriginX, pb->pathOriginX);
        DiffFloat(c, pos, name, "pPath->i_pathystart", pa->pathOriginY, pb->pathOriginY);
        DiffInt(c, pos, name, "pPath->i_timelineindex", pa->timelineIndex, pb->timelineIndex);
        DiffFloat(c, pos, name, "pPath->i_timelineprevposition", pa->timelinePrevious, pb->timelinePrevious);
        DiffFloat(c, pos, name, "pPath->i_timelineposition", pa->timelinePosition, pb->timelinePosition);
        DiffFloat(c, pos, name, "pPath->i_timelinespeed", pa->timelineSpeed, pb->timelineSpeed);
    }
    // The low 16 bits are compared and printed as a signed number, so 0xFFFF shows as -1.
    DiffInt(c, pos, name, "m_nMouseOver", int16_t(a->pointerState), int16_t(b->pointerState));
    DiffFloat(c, pos, name, "i_lastImageNumber", a->frameCountSeen, b->frameCountSeen);

    const bool mapA = HasVarMap(a);
    const bool mapB = HasVarMap(b);
    if (mapA && mapB) {
        RollbackState_DiffVarMaps(c, pos, name, "varMap", a, b);
    } else if (mapA != mapB) {
        // Reached when exactly one side has variables. That side prints the low half of an address
        // and the other prints 0.
        Out(c).Output("Diff in varMaps [%d]: orig varMap exists: %u rollback varMap exists: %u\n", pos,
                      Low32(mapA ? VarMapAddress(a) : nullptr), Low32(mapB ? VarMapAddress(b) : nullptr));
    }
}

}  // namespace

// Compares one pair of stored values and guards the walk against cycles. Both pointers must be
// slots inside their states, since their addresses go into the visited set; temporaries such as
// the bound selves go to DiffByFirstKind instead.
void RollbackState_DiffValues(RollbackDiffContext* c, int32_t pos, const char* name, const std::string& label,
                              const RValue* a, const RValue* b)
{
    if (a->kind != b->kind)
        Out(c).Output("Instance %d (%s) diff in kind of rvalues of %s: %d %d\n", pos, name, label.c_str(),
                      int(a->kind), int(b->kind));
    // An insert that adds nothing means the value was met before. The two inserts are separate
    // statements so that both sides are entered whatever the first one gives.
    const bool seenA = !c->visited.insert(a).second;
    const bool seenB = !c->visited.insert(b).second;
    // Both were walked earlier, so their differences are already printed; returning here ends the
    // recursion on cyclic data.
    if (seenA && seenB) return;
    // The states share values differently. If two variables of the first state hold one array and
    // those of the second hold two equal arrays, the second visit to element 0 finds it seen in
    // the first state and new in the other: 1 and 0.
    if (seenA || seenB) {
        Out(c).Output(
            "Instance %d (%s) diff in graph structure: orig instance seen: %u rollback instance seens: %u\n", pos,
            name, seenA ? 1u : 0u, seenB ? 1u : 0u);
        return;
    }
    DiffByFirstKind(c, pos, name, label, a, b);
}

namespace {

// Picks how to compare when the kinds may differ. It prints no kind mismatch, which is left to the
// callers.
void DiffByFirstKind(RollbackDiffContext* c, int32_t pos, const char* name, const std::string& label,
                     const RValue* a, const RValue* b)
{
    if (a->kind == b->kind) {
        DiffPayload(c, pos, name, label, a, b);
        return;
    }
    // Kinds differ: the comparison still goes by the first kind. Numbers and
    // 64-bit payloads read the second payload as that kind, bit for bit; a
    // text, array or object of the first is not matched against a payload
    // of another kind, so nothing more is printed for it.
    switch (a->Kind()) {
    case VALUE_REAL:
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF:
    case VALUE_INT32:
    case VALUE_BOOL: {
        RValue second = RValue_Undefined();
        // With an int64 of 1 against a real of 1.0, the copy holds the bits 0x3FF0000000000000,
        // and the report shows their low half: "1 0".
        std::memcpy(&second.v64, &b->v64, sizeof second.v64);
        // Makes the copy fit DiffPayload's precondition. The kinds that lead here are all plain
        // numbers or 64-bit payloads, so a pointer among the copied bits is not followed.
        second.kind = a->kind;
        DiffPayload(c, pos, name, label, a, &second);
        break;
    }
    case VALUE_STRING:
    case VALUE_ARRAY:
    case VALUE_OBJECT:
    case VALUE_UNDEFINED:
    case VALUE_NULL: break;
    default: Error_Raise("Type unknown\n"); break;
    }
}

}  // namespace

// Walks the members of both objects in step and pairs them by position, not by looking up ids. It
// therefore relies on both sides having the same walk order: ids 5, 7 against 7, 5 give two id
// lines and no value comparison.
void RollbackState_DiffVarMaps(RollbackDiffContext* c, int32_t pos, const char* name, const std::string& label,
                               const VXObjectBase* first, const VXObjectBase* second)
{
    if (!first || !second) return;
    MemberCursor x{first};
    MemberCursor y{second};
    for (;;) {
        if (!x.Next()) {
            // The first side has ended, so one more member on the second means unequal numbers.
            // The line is printed once, however many members remain.
            if (y.Next())
                Out(c).Output("Diff in number of hashmap elements [%d]: orig iter state: %u rollback iter state: %u\n",
                              pos, 0u, Low32(y.value));
            return;
        }
        if (!y.Next()) {
            Out(c).Output("Diff in number of hashmap elements [%d]: orig iter state: %u rollback iter state: %u\n",
                          pos, Low32(x.value), 0u);
            return;
        }
        // Named after the first side's member, also when the ids differ.
        const std::string member = label + "." + Variable_GetName(x.id);
        if (x.id == y.id) {
            // Values are compared just for equal ids; comparing different variables would add
            // lines that say nothing about either.
            RollbackState_DiffValues(c, pos, name, member, x.value, y.value);
        } else {
            Out(c).Output("Instance %d (%s) diff in variable ids %s: %d %d\n", pos, name, member.c_str(), x.id, y.id);
        }
    }
}

// Compares two saved states, first as raw bytes and then as rebuilt instances. The context's
// visited set should be empty on entry: it is not cleared here, and addresses left from an earlier
// comparison would count as already seen.
void RollbackState_Diff(RollbackDiffContext* c, const uint8_t* first, int32_t firstLength, const uint8_t* second,
                        int32_t secondLength)
{
    tagIConsole& out = Out(c);
    out.Output("============= Diff =============\n");
    // A negative length counts as 0, so the loop below reads nothing.
    const int32_t common = std::max(0, std::min(firstLength, secondLength));
    // Stands if no byte differs within the common part: 1 2 3 against 1 2 3 4 gives position 3,
    // and identical states give their full length.
    int32_t at = common;
    for (int32_t k = 0; k < common; ++k) {
        if (first[k] != second[k]) {
            at = k;
            break;
        }
    }
    out.Output("Diff at byte position %d\n", at);

    // The instance reader works on an IBuffer, so the raw bytes are copied into two buffers with a
    // byte alignment of 1, which adds no padding.
    IBuffer a(std::max(0, firstLength), BUFFER_FIXED, 1);
    IBuffer b(std::max(0, secondLength), BUFFER_FIXED, 1);
    if (firstLength > 0) a.WriteBytes(BUFFER_U8, first, firstLength);
    if (secondLength > 0) b.WriteBytes(BUFFER_U8, second, secondLength);
    // Writing left the position after the last byte; reading has to begin at the first.
    a.Seek(0, 0);
    b.Seek(0, 0);
    uint64_t frameA = 0, frameB = 0;
    int32_t roomA = 0, roomB = 0;
    // The state starts with an 8-byte frame number and a 4-byte room value. Both must be taken off
    // in this order, as the instance records are read from the position that follows. The room is
    // not compared.
    a.ReadRaw(&frameA, 1, sizeof frameA);
    a.ReadRaw(&roomA, 1, sizeof roomA);
    b.ReadRaw(&frameB, 1, sizeof frameB);
    b.ReadRaw(&roomB, 1, sizeof roomB);
    if (frameA != frameB)
        out.Output("Diff in current frame: base: %llu rollback: %llu\n", (unsigned long long)frameA,
                   (unsigned long long)frameB);
    if (firstLength != secondLength)
        out.Output("Diff in state len: base: %d rollback: %d\n", firstLength, secondLength);

    std::vector<CInstance*> listA, listB;
    // A failed rebuild is reported and does not end the comparison, which goes on with whatever
    // the list holds.
    if (!RollbackState_RebuildInstances(&a, &listA)) out.Output("Couldn't deserialize orig instances\n");
    if (!RollbackState_RebuildInstances(&b, &listB)) out.Output("Couldn't deserialize rollback instances\n");
    // Instances are matched by list position, so with unequal counts the pairs could be unrelated
    // and none is compared.
    if (listA.size() != listB.size()) {
        out.Output("Diff in number of instances: %d != %d\n", int(listA.size()), int(listB.size()));
    } else {
        for (size_t k = 0; k < listA.size(); ++k) DiffInstances(c, int32_t(k), listA[k], listB[k]);
    }
    // Freed after the whole comparison, because the walk and the visited set refer to values
    // inside these instances.
    RollbackState_FreeInstances(&listA);
    RollbackState_FreeInstances(&listB);
    out.Output("=========== End Diff ===========\n");
}
