// The ring of temporary values (see Script_Temp.h).
#include "script/Script_Temp.h"

namespace {

// Hands out 16 shared values in turn, so a caller gets a result by pointer without owning it; the
// 17th request reuses the first.
constexpr int kTempValues = 16;

struct TempRing {
    RValue values[kTempValues];
    int next = 0;
};

TempRing& Temps()
{
    static TempRing ring = [] {
        TempRing r;
        for (RValue& v : r.values) v = RValue_Undefined();
        return r;
    }();
    return ring;
}

}  // namespace

RValue* Script_TempValue()
{
    TempRing& ring = Temps();
    RValue* v = &ring.values[ring.next];
    ring.next = (ring.next + 1) % kTempValues;
    // The slot may still hold the result of 16 calls ago.
    RValue_ReleaseRefs(v);
    *v = RValue_Undefined();
    return v;
}

void Script_ReleaseTempValues()
{
    for (RValue& v : Temps().values) RValue_ReleaseRefs(&v);
}
