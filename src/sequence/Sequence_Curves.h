// Animation curves as far as loading sequences needs them: curves, their
// channels and points as collector objects, and the curve table (slots
// reused lowest first; every curve in it is also in the collector's
// kept-alive set). Sampling and the curve builtins come with the curves
// themselves.
//
// Ownership: a curve refers to its channels, a channel to its points; all
// are collector objects kept alive by marking (Sequence_Object.h). A curve
// embedded in a key belongs to no table (its index stays -1).
//
// Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sequence/Sequence_Object.h"

class CCurvePoint final : public CSequenceBaseClass {
public:
    CCurvePoint();
    float posx = 0;
    float value = 0;
    float bezier[4] = {0, 0, 0, 0};  // the further values Bezier channels use
};

class CAnimCurveChannel final : public CSequenceBaseClass {
public:
    CAnimCurveChannel();
    bool MarkForGC(uint32_t* markBits, int32_t bitCount, bool force) override;
    // Raises the stamp to the newest point that changed.
    void Refresh() override;

    std::string name;
    int32_t curveType = 0;  // 0 linear, 1 Catmull-Rom, 2 Bezier
    int32_t iterations = 16;
    std::vector<CCurvePoint*> points;
};

class CAnimCurve final : public CSequenceBaseClass {
public:
    CAnimCurve();
    bool MarkForGC(uint32_t* markBits, int32_t bitCount, bool force) override;
    void Refresh() override;

    std::string name;
    int32_t index = -1;  // slot in the curve table; -1 for a private curve
    bool fromDataFile = false;
    std::vector<CAnimCurveChannel*> channels;
};

namespace CAnimCurveManager {
// A new curve in the first empty slot of the table, kept alive there.
CAnimCurve* CreateCurve();
// The curve in a slot, or none.
CAnimCurve* Curve(int32_t index);
int32_t SlotCount();
// Takes a curve out of the table and the kept-alive set (its index
// becomes -1); nothing for a curve outside the table.
void RemoveCurve(CAnimCurve* curve);
bool ContainsCurve(const VXObjectBase* object);
}  // namespace CAnimCurveManager
