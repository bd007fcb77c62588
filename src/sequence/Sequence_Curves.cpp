// Curves, channels, points and the curve table (see Sequence_Curves.h).
#include "sequence/Sequence_Curves.h"

#include "script/Object_Family.h"
#include "script/Object_Teardown.h"
#include "sequence/Sequence_Tables.h"

namespace {

std::vector<CAnimCurve*>& Table()
{
    static std::vector<CAnimCurve*> table;
    static const bool hooked = (GCObjectTable_AddFreeAllHook(AnimCurve_FreeAll), true);
    (void)hooked;
    return table;
}

}  // namespace

CCurvePoint::CCurvePoint()
{
    kind = kObjectKindCurvePoint;
    className = "CurvePoint";
}

CAnimCurveChannel::CAnimCurveChannel()
{
    kind = kObjectKindAnimCurveChannel;
    className = "AnimationCurveChannel";
}

bool CAnimCurveChannel::MarkForGC(uint32_t* markBits, int32_t bitCount, bool force)
{
    if (!VXObjectBase::MarkForGC(markBits, bitCount, force)) return false;
    for (CCurvePoint* p : points)
        if (p) p->Mark(force);
    return true;
}

void CAnimCurveChannel::Refresh()
{
    const int64_t since = changeStamp;
    for (CCurvePoint* p : points)
        if (p && p->ChangedSince(since)) RaiseStamp(p->changeStamp);
}

CAnimCurve::CAnimCurve()
{
    kind = kObjectKindAnimCurve;
    className = "AnimationCurve";
}

bool CAnimCurve::MarkForGC(uint32_t* markBits, int32_t bitCount, bool force)
{
    if (!VXObjectBase::MarkForGC(markBits, bitCount, force)) return false;
    for (CAnimCurveChannel* c : channels)
        if (c) c->Mark(force);
    return true;
}

void CAnimCurve::Refresh()
{
    const int64_t since = changeStamp;
    for (CAnimCurveChannel* c : channels)
        if (c && c->ChangedSince(since)) RaiseStamp(c->changeStamp);
}

namespace CAnimCurveManager {

CAnimCurve* CreateCurve()
{
    auto& table = Table();
    auto* curve = new CAnimCurve();
    size_t slot = 0;
    while (slot < table.size() && table[slot]) ++slot;
    if (slot == table.size()) table.push_back(nullptr);
    table[slot] = curve;
    curve->index = int32_t(slot);
    GCContainer_Add(curve);
    return curve;
}

CAnimCurve* Curve(int32_t index)
{
    const auto& table = Table();
    return index >= 0 && size_t(index) < table.size() ? table[size_t(index)] : nullptr;
}

int32_t SlotCount() { return int32_t(Table().size()); }

void RemoveCurve(CAnimCurve* curve)
{
    if (!curve || curve->index < 0) return;
    auto& table = Table();
    if (size_t(curve->index) < table.size() && table[size_t(curve->index)] == curve) {
        table[size_t(curve->index)] = nullptr;
        GCContainer_Remove(curve);
    }
    curve->index = -1;
}

bool ContainsCurve(const VXObjectBase* object)
{
    for (const CAnimCurve* c : Table())
        if (c == object) return true;
    return false;
}

}  // namespace CAnimCurveManager

// The curves themselves are the collector's: its teardown or final
// collection frees them.
void AnimCurve_FreeAll()
{
    auto& table = Table();
    if (GCContainer_Get())
        for (CAnimCurve* c : table)
            if (c) GCContainer_Remove(c);
    table.clear();
}
