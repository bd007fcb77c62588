// The gesture recogniser (see Gesture.h).
#include "instance/Gesture.h"

#include <cmath>
#include <memory>
#include <vector>

#include "data/Game_File.h"
#include "host/Timing.h"
#include "instance/CEvent.h"
#include "instance/CInstance.h"
#include "instance/CObject.h"
#include "instance/Collision_Tests.h"
#include "instance/Event_Perform.h"
#include "instance/Input_Events.h"
#include "instance/Object_Lists.h"
#include "instance/Object_Table.h"
#include "io/IO_WindowInput.h"
#include "io/Input_Maps.h"

namespace {

// Slots of a touch's sample ring. One stays free, so a touch remembers at most 63 samples.
constexpr int kHistory = 64;
constexpr double kTwoPi = 6.283185307179586;
// Degrees in a radian: multiplying gives the degrees events report, dividing turns the angle
// settings into radians.
constexpr float kDegrees = 57.295776f;

// The values are the event numbers under EVENT_GESTURE, and each also exists at 64 + number.
// AnyHandler loops up to kRotateEnd, so it has to stay last.
enum Event : int {
    kTap, kDoubleTap, kDragStart, kDragging, kDragEnd, kFlick,
    kPinchStart, kPinchIn, kPinchOut, kPinchEnd, kRotateStart, kRotating, kRotateEnd,
};

// One reading of a finger: x and y in window pixels, xi and yi the same point in inches, so that
// distances do not depend on the screen's density.
struct Sample {
    int64_t time;
    int32_t x, y;
    float xi, yi;
};

// One contact from press to lift. Gestures refer to it by id, not by pointer or device: the vector
// moves its elements, and a device gets a new id with its next press.
struct Touch {
    int device;
    int id;
    Sample start;
    Sample history[kHistory];
    // write is the next slot to fill, oldest the first valid one; equal means empty.
    int write = 0, oldest = 0;
    bool released = false;
    int64_t releaseTime = -1;

    // The added kHistory keeps the difference positive after a wrap: write 3 and oldest 60 give (3
    // - 60 + 64) % 64 = 7.
    int Count() const { return (write - oldest + kHistory) % kHistory; }
    // back = 0 is the newest sample, 1 the one before it; null once back reaches past the stored
    // ones.
    const Sample* Latest(int back = 0) const
    {
        if (back >= Count()) return nullptr;
        return &history[(write - 1 - back + 2 * kHistory) % kHistory];
    }
    void Add(int64_t t, int x, int y)
    {
        history[write] = {t, x, y, float(x) / Input_DpiX(), float(y) / Input_DpiY()};
        write = (write + 1) % kHistory;
        // A full ring gives up its oldest sample; otherwise write == oldest would read as empty.
        if (write == oldest) oldest = (oldest + 1) % kHistory;
    }
};

// kUnknown is a press that may still become a tap or a drag.
enum Kind { kUnknown, kKindTap, kKindDoubleTap, kKindDrag, kKindPinch, kKindRotate };

// One recognised or still undecided gesture, with one set of fields for one finger and one for
// two. State 0 is new, positive values are under way, and -1 marks it for removal at the end of
// the step.
struct Gesture {
    int id;
    Kind kind;
    // Instance ids rather than pointers, since an instance may be gone by the time the event is
    // dispatched.
    std::vector<int32_t> targets;
    int state = -2;
    int64_t startTime = 0, lastUpdate = 0;
    // One finger.
    int device = -1;
    // Stays -1 until a view is found; ToRoom then uses the plain window mapping.
    int view = -1;
    // Window pixels: c is the current position, p that of the step before, s where the gesture
    // started.
    int cx = 0, cy = 0, px = 0, py = 0, sx = 0, sy = 0;
    int mx = 0, my = 0;
    int tapCount = 0;
    // Two fingers.
    int touchA = -1, touchB = -1;
    float midX = 0, midY = 0;
    float startDistance = 0, previousDistance = 0;
    // Radians. accumulated is the signed sum of the steps and may exceed a full turn.
    float startAngle = 0, previousAngle = 0, accumulated = 0;

    bool TwoFinger() const { return kind == kKindPinch || kind == kKindRotate; }
};

// An event waiting for Dispatch. Its map stays alive after dispatch and is destroyed at the next
// Gesture_Step that gets past its early return, or at shutdown.
struct PendingEvent {
    int number;
    int32_t map;
    std::vector<int32_t> targets;
};

struct Recogniser {
    std::vector<Touch> touches;
    // Held by pointer so that a Gesture reference stays valid when a handler adds another gesture
    // and the vector grows.
    std::vector<std::unique_ptr<Gesture>> gestures;
    std::vector<PendingEvent> pending;
    int nextTouch = 0;
    int nextGesture = 0;
    int64_t (*clock)() = nullptr;
    int handlers = -1;  // objects handling a gesture event, counted once
    // The map of the event being dispatched, -1 outside Dispatch.
    int32_t eventData = -1;
};

Recogniser g;

int64_t Now() { return g.clock ? g.clock() : Timing_Time(); }

// Each axis is scaled by its own DPI before the length is taken, as the two may differ.
float Inches(float dx, float dy)
{
    const float x = dx / Input_DpiX(), y = dy / Input_DpiY();
    return std::sqrt(x * x + y * y);
}

// Angle in radians from the positive y axis, growing towards positive x, from 0 to a full turn:
// (1,0) gives a quarter turn, (-1,0) three quarters. A zero vector gives 0.
float Direction(float dx, float dy)
{
    const float len = std::sqrt(dx * dx + dy * dy);
    if (len <= 0) return 0;
    // The clamp keeps rounding from pushing the ratio outside the domain of acos, which would give
    // NaN.
    float a = std::acos(std::fmax(-1.0f, std::fmin(1.0f, dy / len)));
    if (dx / len < 0) a = float(kTwoPi) - a;
    return a;
}

// The shorter way round, signed, for angles within one turn: from 350 to 10 degrees the difference
// of -340 becomes +20.
float AngleStep(float from, float to)
{
    float d = to - from;
    if (d > float(kTwoPi / 2)) d -= float(kTwoPi);
    else if (d <= -float(kTwoPi / 2)) d += float(kTwoPi);
    return d;
}

Touch* FindTouch(int id)
{
    for (Touch& t : g.touches) {
        if (t.id == id) return &t;
    }
    return nullptr;
}

// Appends to the list Gesture_Step walks. A gesture made by a handler there is processed in the
// same pass; one made by the detectors waits for the next step.
Gesture* NewGesture(Kind kind, int64_t now)
{
    auto gesture = std::make_unique<Gesture>();
    gesture->id = g.nextGesture++;
    gesture->kind = kind;
    gesture->state = 0;
    gesture->startTime = gesture->lastUpdate = now;
    g.gestures.push_back(std::move(gesture));
    return g.gestures.back().get();
}

// The previous position starts equal to the current one, so the first differences are zero.
Gesture* NewSingle(Kind kind, int device, int x, int y, int startX, int startY, int64_t now)
{
    Gesture* n = NewGesture(kind, now);
    n->device = device;
    n->cx = n->px = x;
    n->cy = n->py = y;
    n->sx = startX;
    n->sy = startY;
    return n;
}

// Prefers the view the gesture was tied to, and falls back to the general mapping when there is
// none or the hook declines.
void ToRoom(const Gesture& gesture, int wx, int wy, int* rx, int* ry)
{
    const InputMappingHooks& m = Input_Mapping();
    if (gesture.view >= 0 && m.viewToRoom && m.viewToRoom(gesture.view, wx, wy, rx, ry)) return;
    Input_WindowToRoom(wx, wy, rx, ry);
}

// Every instance of an object handling (13, number) that covers the window
// point; appended without duplicates, or replacing the list.
void CollectTargets(Gesture& gesture, int number, int wx, int wy, bool replace)
{
    // Passing false builds a union over several event numbers, as ProcessDrag does for the events
    // of a whole drag.
    if (replace) gesture.targets.clear();
    int rx, ry;
    Input_WindowToRoom(wx, wy, &rx, &ry);
    const int64_t n = Instance_EventPassCounter();
    const ObjectList& list = ObjectLists_Get(EVENT_GESTURE, number);
    for (int32_t k = 0; k < list.count; ++k) {
        const CObject* object = Object_Data(list.objects[k]);
        if (!object) continue;
        for (auto* node = object->instances.first; node; node = node->next) {
            CInstance* i = node->item;
            // Skipped instances, and those whose creation pass lies beyond the current counter,
            // take no part.
            if (i->Has(kInstanceSkipMask) || i->creationEventPass > n) continue;
            if (!Instance_CollisionPoint(i, float(rx), float(ry), true)) continue;
            bool known = false;
            for (int32_t id : gesture.targets) known = known || id == i->id;
            if (!known) gesture.targets.push_back(i->id);
        }
    }
}

// Describes the same positions in room, window and GUI coordinates. The caller hands the new map
// to Emit, which makes the pending queue responsible for destroying it.
int32_t OneFingerMap(const Gesture& gesture, int x, int y, int prevX, int prevY)
{
    const int32_t map = InputMap_Create();
    int rx, ry, rpx, rpy, rsx, rsy;
    ToRoom(gesture, x, y, &rx, &ry);
    ToRoom(gesture, prevX, prevY, &rpx, &rpy);
    ToRoom(gesture, gesture.sx, gesture.sy, &rsx, &rsy);
    float gx, gy, gpx, gpy, gsx, gsy;
    Input_WindowToGui(x, y, &gx, &gy);
    Input_WindowToGui(prevX, prevY, &gpx, &gpy);
    Input_WindowToGui(gesture.sx, gesture.sy, &gsx, &gsy);
    InputMap_AddReal(map, "gesture", gesture.id);
    InputMap_AddReal(map, "touch", gesture.device);
    InputMap_AddReal(map, "posX", rx);
    InputMap_AddReal(map, "posY", ry);
    InputMap_AddReal(map, "rawposX", x);
    InputMap_AddReal(map, "rawposY", y);
    InputMap_AddReal(map, "guiposX", gx);
    InputMap_AddReal(map, "guiposY", gy);
    InputMap_AddReal(map, "diffX", rx - rpx);
    InputMap_AddReal(map, "diffY", ry - rpy);
    InputMap_AddReal(map, "rawdiffX", x - prevX);
    InputMap_AddReal(map, "rawdiffY", y - prevY);
    InputMap_AddReal(map, "guidiffX", gx - gpx);
    InputMap_AddReal(map, "guidiffY", gy - gpy);
    InputMap_AddReal(map, "rawstartposX", gesture.sx);
    InputMap_AddReal(map, "rawstartposY", gesture.sy);
    InputMap_AddReal(map, "guistartposX", gsx);
    InputMap_AddReal(map, "guistartposY", gsy);
    InputMap_AddReal(map, "viewstartposX", rsx);
    InputMap_AddReal(map, "viewstartposY", rsy);
    return map;
}

// The target list is copied, so the event keeps its receivers when the gesture later collects
// others or is removed.
void Emit(const Gesture& gesture, int number, int32_t map) { g.pending.push_back({number, map, gesture.targets}); }

// Targets are looked up where the finger is now, replacing earlier ones, while the reported
// position is the caller's choice.
void EmitTap(Gesture& gesture, int count, int atX, int atY, int prevX, int prevY)
{
    CollectTargets(gesture, kTap, gesture.cx, gesture.cy, true);
    const int32_t map = OneFingerMap(gesture, atX, atY, prevX, prevY);
    InputMap_AddReal(map, "tapcount", count);
    Emit(gesture, kTap, map);
}

bool Held(const Gesture& gesture) { return IO_MouseButtonDown(1, gesture.device); }

// Looks at the movement of the last step only, not at the distance from the start. A slow drag is
// caught by the dragTime test beside it.
bool MovedFast(const Gesture& gesture)
{
    return Inches(float(gesture.mx), float(gesture.my)) > Gesture_Settings().dragDistance;
}

void UpdatePosition(Gesture& gesture)
{
    // After the lift the positions and the last movement stay frozen. Taps report where the finger
    // was last seen, and ProcessDrag derives the flick speed from that movement.
    if (!Held(gesture)) return;
    gesture.px = gesture.cx;
    gesture.py = gesture.cy;
    gesture.cx = IO_DeviceMouseRawX(gesture.device);
    gesture.cy = IO_DeviceMouseRawY(gesture.device);
    gesture.mx = gesture.cx - gesture.px;
    gesture.my = gesture.cy - gesture.py;
    if (gesture.view < 0 && Input_Mapping().viewAt) gesture.view = Input_Mapping().viewAt(gesture.cx, gesture.cy);
}

// Decides what a press becomes: lifted early it is a tap, held beyond dragTime or moved fast it is
// a drag. The new gesture replaces this one and runs in the same pass.
void ProcessUnknown(Gesture& gesture, int64_t now)
{
    UpdatePosition(gesture);
    if (!Held(gesture)) {
        NewSingle(kKindTap, gesture.device, gesture.cx, gesture.cy, gesture.sx, gesture.sy, now);
        gesture.state = -1;
    } else if (now - gesture.startTime > Gesture_Settings().dragTime || MovedFast(gesture)) {
        // The drag begins at the original press point, so the movement made while undecided does
        // not shift its start.
        NewSingle(kKindDrag, gesture.device, gesture.sx, gesture.sy, gesture.sx, gesture.sy, now);
        gesture.state = -1;
    }
}

bool NearStart(const Gesture& gesture)
{
    return Inches(float(gesture.cx - gesture.sx), float(gesture.cy - gesture.sy)) < Gesture_Settings().doubleTapDistance;
}

// Runs from the first lift on. Without the tapCount setting a single tap is held back until no
// second press can follow; with it, each tap is reported at once with a running count.
void ProcessTap(Gesture& gesture, int64_t now)
{
    UpdatePosition(gesture);
    const GestureSettings& s = Gesture_Settings();
    if (!s.tapCount) {
        // The waiting time is over, so the tap stands alone and can be reported.
        if (now - gesture.startTime > s.doubleTapTime) {
            EmitTap(gesture, 1, gesture.cx, gesture.cy, gesture.px, gesture.py);
            gesture.state = -1;
        } else if (Held(gesture)) {
            // A second press close to the first hands over to a double tap and the single tap is
            // not reported here. Further away, the tap is reported and the press becomes a new
            // gesture later in this step.
            if (NearStart(gesture)) NewSingle(kKindDoubleTap, gesture.device, gesture.cx, gesture.cy, gesture.cx, gesture.cy, now);
            else EmitTap(gesture, 1, gesture.cx, gesture.cy, gesture.px, gesture.py);
            gesture.state = -1;
        }
        return;
    }
    // State 0 reports the first tap, 1 waits for another press, 2 waits for that press to lift.
    // States 1 and 2 alternate while taps keep coming.
    switch (gesture.state) {
    case 0:
        gesture.tapCount = 1;
        EmitTap(gesture, 1, gesture.cx, gesture.cy, gesture.px, gesture.py);
        gesture.startTime = now;
        gesture.state = 1;
        break;
    case 1:
        if (now - gesture.startTime > s.doubleTapTime) {
            gesture.state = -1;
        } else if (Held(gesture)) {
            if (NearStart(gesture)) {
                gesture.state = 2;
                gesture.startTime = now;
                // Only the second press starts a double tap, which then runs beside this gesture;
                // a third or later press just raises the count.
                if (gesture.tapCount == 1)
                    NewSingle(kKindDoubleTap, gesture.device, gesture.cx, gesture.cy, gesture.cx, gesture.cy, now);
            } else {
                gesture.state = -1;
            }
        }
        break;
    case 2:
        if (Held(gesture)) {
            // The press turned out to be a drag, so the series of taps ends without counting it.
            if (now - gesture.startTime > s.dragTime || MovedFast(gesture)) {
                NewSingle(kKindDrag, gesture.device, gesture.sx, gesture.sy, gesture.sx, gesture.sy, now);
                gesture.state = -1;
            }
        } else {
            // Counted at the lift: the second tap of a series reports 2, the third 3.
            ++gesture.tapCount;
            EmitTap(gesture, gesture.tapCount, gesture.cx, gesture.cy, gesture.px, gesture.py);
            gesture.startTime = now;
            gesture.state = 1;
        }
        break;
    default: break;
    }
}

// Starts with the second press and is reported when that press lifts in time. Held too long or
// moved fast, it gives up.
void ProcessDoubleTap(Gesture& gesture, int64_t now)
{
    UpdatePosition(gesture);
    if (!Held(gesture)) {
        CollectTargets(gesture, kDoubleTap, gesture.cx, gesture.cy, true);
        Emit(gesture, kDoubleTap, OneFingerMap(gesture, gesture.cx, gesture.cy, gesture.px, gesture.py));
        gesture.state = -1;
        return;
    }
    if (now - gesture.startTime <= Gesture_Settings().dragTime && !MovedFast(gesture)) return;
    // Without tap counting the first tap was held back for this gesture, so it is reported now and
    // the drag started here. With counting, ProcessTap has done the first and does the second
    // itself.
    if (!Gesture_Settings().tapCount) {
        NewSingle(kKindDrag, gesture.device, gesture.sx, gesture.sy, gesture.sx, gesture.sy, now);
        CollectTargets(gesture, kTap, gesture.cx, gesture.cy, true);
        const int32_t map = OneFingerMap(gesture, gesture.sx, gesture.sy, gesture.sx, gesture.sy);
        InputMap_AddReal(map, "tapcount", 1);
        Emit(gesture, kTap, map);
    }
    gesture.state = -1;
}

void ProcessDrag(Gesture& gesture, int64_t now)
{
    UpdatePosition(gesture);
    if (gesture.state == 0) {
        // Receivers are gathered once at the start point for the whole drag, so an instance keeps
        // getting events after the finger has left it.
        CollectTargets(gesture, kDragStart, gesture.sx, gesture.sy, true);
        for (int e : {kDragging, kDragEnd, kFlick}) CollectTargets(gesture, e, gesture.sx, gesture.sy, false);
        Emit(gesture, kDragStart, OneFingerMap(gesture, gesture.sx, gesture.sy, gesture.sx, gesture.sy));
        gesture.state = 1;
        return;
    }
    if (!Held(gesture)) {
        // lastUpdate is still that of the previous step, as Gesture_Step sets it after this call.
        // A last movement of 10 pixels in 20000 microseconds is 500 pixels a second, or 5 inches
        // at 100 DPI.
        const double seconds = double(now - gesture.lastUpdate) / 1000000.0;
        float speed = 0;
        if (seconds > 0) {
            const int vx = int((gesture.cx - gesture.px) / seconds), vy = int((gesture.cy - gesture.py) / seconds);
            speed = Inches(float(vx), float(vy));
        }
        const bool flick = speed > Gesture_Settings().flickSpeed;
        const int32_t map = OneFingerMap(gesture, gesture.cx, gesture.cy, gesture.px, gesture.py);
        InputMap_AddReal(map, "isflick", flick ? 1 : 0);
        Emit(gesture, kDragEnd, map);
        if (flick) {
            // Added after the drag end was queued: instances under the release point get the flick
            // but not that drag end.
            CollectTargets(gesture, kFlick, gesture.cx, gesture.cy, false);
            Emit(gesture, kFlick, OneFingerMap(gesture, gesture.cx, gesture.cy, gesture.px, gesture.py));
        }
        gesture.state = -1;
    } else if (gesture.cx != gesture.px || gesture.cy != gesture.py) {
        // A finger held still produces no dragging events.
        Emit(gesture, kDragging, OneFingerMap(gesture, gesture.cx, gesture.cy, gesture.px, gesture.py));
    }
}

// The pinch flag picks the key names: midpoint and scale for a pinch, pivot and angle for a
// rotation. As in OneFingerMap, the result goes to Emit.
int32_t TwoFingerMap(const Gesture& gesture, const Touch& a, const Touch& b, bool pinch, float relative, float absolute)
{
    const int32_t map = InputMap_Create();
    InputMap_AddReal(map, "gesture", gesture.id);
    InputMap_AddReal(map, "touch1", a.device);
    InputMap_AddReal(map, "touch2", b.device);
    const char* names[2][6] = {{"posX1", "posY1", "rawposX1", "rawposY1", "guiposX1", "guiposY1"},
                               {"posX2", "posY2", "rawposX2", "rawposY2", "guiposX2", "guiposY2"}};
    const Touch* both[2] = {&a, &b};
    for (int k = 0; k < 2; ++k) {
        const Sample* s = both[k]->Latest();
        // A touch without samples, such as the placeholder for a vanished one, is reported at
        // window position 0,0.
        const int x = s ? s->x : 0, y = s ? s->y : 0;
        int rx, ry;
        if (!(gesture.view >= 0 && Input_Mapping().viewToRoom && Input_Mapping().viewToRoom(gesture.view, x, y, &rx, &ry)))
            Input_WindowToRoom(x, y, &rx, &ry);
        float gx, gy;
        Input_WindowToGui(x, y, &gx, &gy);
        InputMap_AddReal(map, names[k][0], rx);
        InputMap_AddReal(map, names[k][1], ry);
        InputMap_AddReal(map, names[k][2], x);
        InputMap_AddReal(map, names[k][3], y);
        InputMap_AddReal(map, names[k][4], gx);
        InputMap_AddReal(map, names[k][5], gy);
    }
    // The midpoint was fixed when the gesture started and does not follow the fingers.
    const int mx = int(gesture.midX), my = int(gesture.midY);
    int rx, ry;
    Input_WindowToRoom(mx, my, &rx, &ry);
    float gx, gy;
    Input_WindowToGui(mx, my, &gx, &gy);
    InputMap_AddReal(map, pinch ? "midpointX" : "pivotX", rx);
    InputMap_AddReal(map, pinch ? "midpointY" : "pivotY", ry);
    InputMap_AddReal(map, pinch ? "rawmidpointX" : "rawpivotX", gesture.midX);
    InputMap_AddReal(map, pinch ? "rawmidpointY" : "rawpivotY", gesture.midY);
    InputMap_AddReal(map, pinch ? "guimidpointX" : "guipivotX", gx);
    InputMap_AddReal(map, pinch ? "guimidpointY" : "guipivotY", gy);
    InputMap_AddReal(map, pinch ? "relativescale" : "relativeangle", relative);
    InputMap_AddReal(map, pinch ? "absolutescale" : "absoluteangle", absolute);
    return map;
}

// Compares the two newest samples, which lie one step apart; with fewer than two the touch has not
// moved.
bool Moved(const Touch& t)
{
    const Sample* now = t.Latest();
    const Sample* before = t.Latest(1);
    return now && before && (now->x != before->x || now->y != before->y);
}

// State 0 fixes midpoint, receivers and reference values and queues the start event. Later steps
// queue changes until a touch is released or gone, which queues the end event.
void ProcessTwoFinger(Gesture& gesture)
{
    Touch* a = FindTouch(gesture.touchA);
    Touch* b = FindTouch(gesture.touchB);
    const bool ended = !a || !b || a->released || b->released;
    const bool pinch = gesture.kind == kKindPinch;
    const Sample* pa = a ? a->Latest() : nullptr;
    const Sample* pb = b ? b->Latest() : nullptr;
    if (gesture.state == 0) {
        // A contact lifted since the pair was found still starts the
        // gesture; it ends on the next step. Only a vanished touch drops it.
        if (!pa || !pb) {
            gesture.state = -1;
            return;
        }
        gesture.midX = (pa->x + pb->x) / 2.0f;
        gesture.midY = (pa->y + pb->y) / 2.0f;
        const int mx = int(gesture.midX), my = int(gesture.midY);
        const int first = pinch ? kPinchIn : kRotating;
        // The first call replaces the list and the following ones add to it, so each receiver of a
        // later event is known from the start.
        CollectTargets(gesture, first, mx, my, true);
        if (pinch) {
            for (int e : {kPinchOut, kPinchStart, kPinchEnd}) CollectTargets(gesture, e, mx, my, false);
            gesture.startDistance = gesture.previousDistance = Inches(float(pb->x - pa->x), float(pb->y - pa->y));
        } else {
            for (int e : {kRotateStart, kRotateEnd}) CollectTargets(gesture, e, mx, my, false);
            // Two fingers on the same point have no direction, so the start angle is then left at
            // 0.
            if (pa->x != pb->x || pa->y != pb->y)
                gesture.startAngle = gesture.previousAngle = Direction(pb->xi - pa->xi, pb->yi - pa->yi);
        }
        if (Input_Mapping().viewAt) gesture.view = Input_Mapping().viewAt(mx, my);
        Emit(gesture, pinch ? kPinchStart : kRotateStart, TwoFingerMap(gesture, *a, *b, pinch, pinch ? 1 : 0, pinch ? 1 : 0));
        gesture.state = 1;
        return;
    }
    if (ended) {
        if (a && b) {
            // The end event carries no change of its own: relative scale 1 or angle 0. A rotation
            // still reports its total in degrees.
            Emit(gesture, pinch ? kPinchEnd : kRotateEnd,
                 TwoFingerMap(gesture, *a, *b, pinch, pinch ? 1 : 0, pinch ? 1 : gesture.accumulated * kDegrees));
        } else {
            // A touch has gone: the map keeps what the gesture knows.
            Touch none{};
            none.device = -1;
            Emit(gesture, pinch ? kPinchEnd : kRotateEnd,
                 TwoFingerMap(gesture, a ? *a : none, b ? *b : none, pinch, pinch ? 1 : 0,
                              pinch ? 1 : gesture.accumulated * kDegrees));
        }
        gesture.state = -1;
        return;
    }
    if (!pa || !pb) return;
    if (pinch) {
        if (!Moved(*a) && !Moved(*b)) return;
        const float d = Inches(float(int(pb->x - pa->x)), float(int(pb->y - pa->y)));
        const float absolute = gesture.startDistance > 0 ? d / gesture.startDistance : 1.0f;
        if (gesture.previousDistance <= 0) return;
        // Relative compares with the last step, absolute with the start. Distances of 2 at the
        // start, 4 before and 5 now give 1.25 and 2.5, a pinch out.
        const float relative = d / gesture.previousDistance;
        gesture.previousDistance = d;
        // A ratio of exactly 1 queues nothing, as when both fingers move along together.
        if (relative > 1) Emit(gesture, kPinchOut, TwoFingerMap(gesture, *a, *b, true, relative, absolute));
        else if (relative < 1) Emit(gesture, kPinchIn, TwoFingerMap(gesture, *a, *b, true, relative, absolute));
    } else {
        if (pa->x == pb->x && pa->y == pb->y) return;
        const float angle = Direction(pb->xi - pa->xi, pb->yi - pa->yi);
        if (angle == gesture.previousAngle) return;
        const float step = AngleStep(gesture.previousAngle, angle);
        // Summing short steps lets the total pass a full turn; the plain difference of two
        // directions would jump when the angle wraps.
        gesture.accumulated += step;
        Emit(gesture, kRotating, TwoFingerMap(gesture, *a, *b, false, step * kDegrees, gesture.accumulated * kDegrees));
        gesture.previousAngle = angle;
    }
}

// A pair is taken by a live gesture of the same kind on both fingers, or by any live two-finger
// gesture sharing just one of them. With a pinch on 1 and 2, a rotation on 1 and 2 may start but a
// pinch on 1 and 3 may not.
bool PairTaken(Kind kind, int idA, int idB)
{
    for (const auto& gp : g.gestures) {
        const Gesture& x = *gp;
        if (!x.TwoFinger() || x.state == -1) continue;
        const bool usesA = x.touchA == idA || x.touchB == idA;
        const bool usesB = x.touchA == idB || x.touchB == idB;
        if (x.kind == kind && usesA && usesB) return true;
        if (usesA != usesB) return true;
    }
    return false;
}

// Looks at each finger's movement in inches since its press, and starts a pinch when the fingers
// move along the line between them.
void DetectPinch(int64_t now)
{
    const GestureSettings& s = Gesture_Settings();
    for (size_t i = 0; i < g.touches.size(); ++i) {
        for (size_t j = i + 1; j < g.touches.size(); ++j) {
            const Touch& a = g.touches[i];
            const Touch& b = g.touches[j];
            if (a.released || b.released || PairTaken(kKindPinch, a.id, b.id)) continue;
            const Sample* la = a.Latest();
            const Sample* lb = b.Latest();
            const float mAx = la ? la->xi - a.start.xi : 0, mAy = la ? la->yi - a.start.yi : 0;
            const float mBx = lb ? lb->xi - b.start.xi : 0, mBy = lb ? lb->yi - b.start.yi : 0;
            const float pd2 = s.pinchDistance * s.pinchDistance;
            // At least one finger has to have travelled further than pinchDistance; squares are
            // compared to save the roots.
            if (mAx * mAx + mAy * mAy <= pd2 && mBx * mBx + mBy * mBy <= pd2) continue;
            if (!la || !lb) continue;
            // Unit vector from a to b, or zero when the fingers coincide, which makes both cosines
            // below 0.
            float ux = lb->xi - la->xi, uy = lb->yi - la->yi;
            const float ul = std::sqrt(ux * ux + uy * uy);
            if (ul > 0) ux /= ul, uy /= ul;
            else ux = uy = 0;
            const float lA = std::sqrt(mAx * mAx + mAy * mAy), lB = std::sqrt(mBx * mBx + mBy * mBy);
            // Cosines of each movement against the direction to the other finger. cB is negated
            // because b sees a the opposite way, so 1 means approaching and -1 receding for both.
            const float cA = lA > 0 ? (mAx / lA) * ux + (mAy / lA) * uy : 0;
            const float cB = lB > 0 ? -((mBx / lB) * ux + (mBy / lB) * uy) : 0;
            const float towards = std::cos(s.pinchAngleTowards / kDegrees);
            const float away = std::cos(s.pinchAngleAway / kDegrees);
            auto passes = [&](float c) { return c > towards || c < -away; };
            bool isPinch;
            // A finger that moved less than 0.001 inch has no usable direction, so the other one
            // decides alone.
            if (lA < 0.001f) isPinch = lB < 0.001f ? passes(cA) : passes(cB);
            else if (lB < 0.001f) isPinch = passes(cA);
            else {
                const float dot = (mAx / lA) * (mBx / lB) + (mAy / lA) * (mBy / lB);
                // Two moving fingers must go roughly opposite ways. At a setting of 45 degrees the
                // dot product has to be below -0.707; fingers swiping side by side give about 1
                // and are passed over.
                if (!(dot < -std::cos(s.pinchOppositeAngle / kDegrees))) continue;
                isPinch = passes(cA) || passes(cB);
            }
            if (!isPinch) continue;
            Gesture* p = NewGesture(kKindPinch, now);
            p->touchA = a.id;
            p->touchB = b.id;
        }
    }
}

// Walks both histories back from the newest samples and adds up the turn of the line between the
// fingers. The sum runs backwards in time, so only its size is used.
void DetectRotate(int64_t now)
{
    const GestureSettings& s = Gesture_Settings();
    const int64_t windowStart = now - s.rotateTime;
    for (size_t i = 0; i < g.touches.size(); ++i) {
        for (size_t j = i + 1; j < g.touches.size(); ++j) {
            const Touch& a = g.touches[i];
            const Touch& b = g.touches[j];
            if (a.released || b.released || PairTaken(kKindRotate, a.id, b.id)) continue;
            int ia = 0, ib = 0;
            float reference = 0, sum = 0;
            bool first = true;
            int64_t earliest = INT64_MAX;
            while (true) {
                const Sample* sa = a.Latest(ia);
                const Sample* sb = b.Latest(ib);
                if (!sa || !sb) break;
                // Records how far back the walk got, for the window test after the loop.
                earliest = std::min(sa->time, sb->time);
                const float angle = Direction(sb->xi - sa->xi, sb->yi - sa->yi);
                if (first) {
                    reference = angle;
                    first = false;
                } else {
                    const float next = sum + AngleStep(reference, angle);
                    reference = angle;
                    // The turn changed direction here, so older samples belong to another
                    // movement; sum keeps its value from before the reversal.
                    if ((next > 0 && sum < 0) || (next < 0 && sum > 0)) break;
                    sum = next;
                }
                if (sa->time < windowStart && sb->time < windowStart) break;
                // Steps back whichever finger has the newer sample, or both at equal times, to
                // keep the pair close in time. With a at 30 and b at 20 only a moves.
                if (sa->time >= sb->time) ++ia;
                if (sb->time >= sa->time) ++ib;
            }
            // The walk must have reached the start of the window, so fingers put down more
            // recently than rotateTime cannot rotate yet.
            if (earliest <= windowStart && std::fabs(sum) > s.rotateAngle / kDegrees) {
                Gesture* r = NewGesture(kKindRotate, now);
                r->touchA = a.id;
                r->touchB = b.id;
            }
        }
    }
}

// Brings the touches up to date with the buttons. A lifted touch is only marked in the step that
// sees the lift and erased in the next, so two-finger gestures can still read its last position
// for their end event.
void UpdateTouches(int64_t now)
{
    for (size_t i = 0; i < g.touches.size();) {
        Touch& t = g.touches[i];
        if (t.released) {
            // The index stays, as the next touch has moved into this place.
            g.touches.erase(g.touches.begin() + std::ptrdiff_t(i));
            continue;
        }
        if (IO_MouseButtonDown(1, t.device)) {
            t.Add(now, IO_DeviceMouseRawX(t.device), IO_DeviceMouseRawY(t.device));
        } else {
            t.released = true;
            t.releaseTime = now;
        }
        ++i;
    }
    for (int d = 0; d < kMouseDevices; ++d) {
        if (!IO_MouseButtonDown(1, d)) continue;
        bool has = false;
        for (const Touch& t : g.touches) has = has || t.device == d;
        // A device that already has a touch is not given a second one.
        if (has) continue;
        Touch t{};
        t.device = d;
        t.id = g.nextTouch++;
        t.Add(now, IO_DeviceMouseRawX(d), IO_DeviceMouseRawY(d));
        // Kept apart from the history, which overwrites its oldest samples; DetectPinch measures
        // from here.
        t.start = *t.Latest();
        g.touches.push_back(t);
    }
}

// Runs after the gestures have been processed, so event code never acts in the middle of that
// walk. Events go out in the order they were queued.
void Dispatch()
{
    for (PendingEvent& e : g.pending) {
        // Each event gets a pass number of its own; instances with a later creation pass are left
        // out below.
        const int64_t n = Instance_EventPassCounter()++;
        g.eventData = e.map;
        for (int32_t id : e.targets) {
            // Looked up and checked again, since event code run earlier in this loop may have
            // changed or removed the instance.
            CInstance* i = CInstance_Find(id);
            if (!i || i->Has(kInstanceSkipMask) || i->creationEventPass > n) continue;
            const CObject* object = Object_Data(i->objectIndex);
            if (!object || !object->GetEvent(EVENT_GESTURE, e.number)) continue;
            Perform_Event_Safe(i, i, EVENT_GESTURE, e.number);
        }
        // The variant 64 higher does not use the target list: a flick, number 5, is performed
        // again as 69.
        Perform_Event_Pass(EVENT_GESTURE, 64 + e.number, n);
        g.eventData = -1;
    }
}

// Counts handlers of both variants on first use and keeps the result until Gesture_Shutdown resets
// it to -1.
bool AnyHandler()
{
    if (g.handlers < 0) {
        g.handlers = 0;
        for (int e = 0; e <= kRotateEnd; ++e)
            g.handlers += ObjectLists_Get(EVENT_GESTURE, e).count + ObjectLists_Get(EVENT_GESTURE, 64 + e).count;
    }
    return g.handlers > 0;
}

}  // namespace

void Gesture_SetClock(int64_t (*clock)()) { g.clock = clock; }
int32_t Gesture_EventData() { return g.eventData; }

// One step of recognition. Touches are updated first, then gestures advance and queue events,
// which are dispatched before finished gestures go. Free presses and finger pairs start new
// gestures last, from what is left.
void Gesture_Step()
{
    if (g_GameFile.header.majorVersion <= 1 || !AnyHandler()) return;
    // The maps of the previous step are released only now, so they outlive their dispatch.
    for (PendingEvent& e : g.pending) InputMap_Destroy(e.map);
    g.pending.clear();
    // Read once, so samples and timeouts of a step share the same time.
    const int64_t now = Now();
    UpdateTouches(now);
    std::vector<size_t> finished;
    // A gesture made while the list is processed is processed in the same
    // pass: the loop reads the size anew each time.
    for (size_t k = 0; k < g.gestures.size(); ++k) {
        Gesture& x = *g.gestures[k];
        switch (x.kind) {
        case kUnknown: ProcessUnknown(x, now); break;
        case kKindTap: ProcessTap(x, now); break;
        case kKindDoubleTap: ProcessDoubleTap(x, now); break;
        case kKindDrag: ProcessDrag(x, now); break;
        default: ProcessTwoFinger(x); break;
        }
        // Set after the handler, because ProcessDrag needs the time of the step before.
        g.gestures[k]->lastUpdate = now;
    }
    Dispatch();
    // Walks backwards so that erasing does not shift entries still to be visited.
    for (size_t k = g.gestures.size(); k-- > 0;) {
        if (g.gestures[k]->state == -1) g.gestures.erase(g.gestures.begin() + std::ptrdiff_t(k));
    }
    // A held device that no remaining gesture uses starts as undecided. Coming after the removal,
    // this also picks up a finger whose gesture ended in this step while still down.
    for (int d = 0; d < kMouseDevices; ++d) {
        if (!IO_MouseButtonDown(1, d)) continue;
        bool used = false;
        for (const auto& gp : g.gestures) {
            const Gesture& x = *gp;
            if (x.TwoFinger()) {
                const Touch* a = FindTouch(x.touchA);
                const Touch* b = FindTouch(x.touchB);
                used = used || (a && a->device == d) || (b && b->device == d);
            } else {
                used = used || x.device == d;
            }
        }
        if (used) continue;
        const int x = IO_DeviceMouseRawX(d), y = IO_DeviceMouseRawY(d);
        NewSingle(kUnknown, d, x, y, x, y, now);
    }
    // Runs after the removal, so an ended gesture no longer blocks its fingers in PairTaken. What
    // is found here queues its start event in the next step.
    DetectPinch(now);
    DetectRotate(now);
}

// Destroys the maps still owned by the queue before the state is replaced, as their handles would
// be lost. The clock survives, while the handler count is taken anew on the next step.
void Gesture_Shutdown()
{
    for (PendingEvent& e : g.pending) InputMap_Destroy(e.map);
    auto clock = g.clock;
    g = Recogniser{};
    g.clock = clock;
}
