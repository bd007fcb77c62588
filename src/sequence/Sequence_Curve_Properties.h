// The script classes of curves, channels and points ("AnimationCurve",
// "AnimationCurveChannel", "CurvePoint") with their native members; one
// shared prototype per class, built by the first construction.
#pragma once

class CAnimCurve;
class CAnimCurveChannel;
class CCurvePoint;

void AnimCurve_SetupProperties(CAnimCurve* curve);
void AnimCurveChannel_SetupProperties(CAnimCurveChannel* channel);
void CurvePoint_SetupProperties(CCurvePoint* point);
