// The thresholds of the gesture recogniser, which the gesture builtins set
// and read. Distances in inches, times in microseconds, angles in degrees.
#pragma once
#include <cstdint>

struct GestureSettings {
    int64_t dragTime = 160000;
    float dragDistance = 0.1f;
    float flickSpeed = 2.0f;
    int64_t doubleTapTime = 100000;
    float doubleTapDistance = 0.1f;
    float pinchDistance = 0.1f;
    float pinchAngleTowards = 45.0f;
    float pinchAngleAway = 45.0f;
    float pinchOppositeAngle = 45.0f;
    float rotateAngle = 5.0f;
    int64_t rotateTime = 160000;
    bool tapCount = true;
};
GestureSettings& Gesture_Settings();

// The gesture builtins (registered by the interaction registrar for
// version-2 games).
void Function_Gesture_Init();
