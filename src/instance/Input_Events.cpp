// The keyboard and mouse passes (see Input_Events.h).
#include "instance/Input_Events.h"

#include "data/Game_File.h"
#include "host/Profiler.h"
#include "instance/CEvent.h"
#include "instance/CInstance.h"
#include "instance/CObject.h"
#include "instance/Collision_Tests.h"
#include "instance/Event_Perform.h"
#include "instance/Gesture.h"
#include "instance/Object_Lists.h"
#include "instance/Object_Table.h"
#include "io/IO_WindowInput.h"

namespace {

InputMappingHooks g_mapping;

// Mouse subtypes.
constexpr int kNoButton = 3;
constexpr int kMouseEnter = 10;
constexpr int kMouseLeave = 11;
constexpr int kAnyPressed = 12;
constexpr int kAnyReleased = 13;
constexpr int kWheelUp = 60;
constexpr int kWheelDown = 61;

struct PointContext {
    float x, y;
};

bool Covers(CInstance* i, void* context)
{
    const auto* p = static_cast<PointContext*>(context);
    return Instance_CollisionPoint(i, p->x, p->y, true);
}

// Calls visit on every active instance of every object handling the event,
// skipping those created during pass n.
template <typename Visit>
void ForHandlers(int32_t type, int32_t subtype, int64_t n, Visit&& visit)
{
    const ObjectList& list = ObjectLists_Get(type, subtype);
    for (int32_t k = 0; k < list.count; ++k) {
        const CObject* object = Object_Data(list.objects[k]);
        if (!object) continue;
        for (auto* node = object->instances.first; node;) {
            CInstance* instance = node->item;
            node = node->next;
            if (instance->Has(kInstanceSkipMask) || instance->creationEventPass > n) continue;
            visit(instance);
        }
    }
}

void EnterAndLeave(int mx, int my)
{
    const int64_t tested = Instance_EventPassCounter()++;
    for (int subtype : {kMouseEnter, kMouseLeave}) {
        ForHandlers(EVENT_MOUSE, subtype, tested, [&](CInstance* i) {
            if (i->pointerTestedPass == tested) return;
            i->pointerTestedPass = tested;
            const uint16_t state = Instance_CollisionPoint(i, float(mx), float(my), true) ? 1 : 2;
            i->pointerState = uint16_t((((i->pointerState & 3) ^ state) << 2) | state);
        });
    }
    struct Want {
        uint16_t bits;
    };
    // Enter: now over and changed; leave: now not over and changed.
    for (auto [subtype, bits] : {std::pair{kMouseEnter, uint16_t(4 | 1)}, std::pair{kMouseLeave, uint16_t(8 | 2)}}) {
        const int64_t n = Instance_EventPassCounter()++;
        Want want{bits};
        Perform_Event_Pass(
            EVENT_MOUSE, subtype, n,
            [](CInstance* i, void* context) {
                const uint16_t b = static_cast<Want*>(context)->bits;
                return (i->pointerState & b) == b;
            },
            &want);
    }
}

void MousePass();

}  // namespace

InputMappingHooks& Input_Mapping() { return g_mapping; }

void Input_WindowToRoom(int wx, int wy, int* rx, int* ry)
{
    if (g_mapping.windowToRoom) {
        *rx = wx;
        *ry = wy;
        g_mapping.windowToRoom(wx, wy, rx, ry);
        return;
    }
    *rx = wx;
    *ry = wy;
}

void Input_WindowToGui(int wx, int wy, float* gx, float* gy)
{
    if (g_mapping.windowToGui) {
        g_mapping.windowToGui(wx, wy, gx, gy);
        return;
    }
    *gx = float(wx);
    *gy = float(wy);
}

float Input_DpiX()
{
    const float d = g_mapping.dpiX ? g_mapping.dpiX() : 96.0f;
    return d > 0 ? d : 96.0f;
}

float Input_DpiY()
{
    const float d = g_mapping.dpiY ? g_mapping.dpiY() : 96.0f;
    return d > 0 ? d : 96.0f;
}

void Input_DispatchAll(int32_t type, int32_t subtype)
{
    const int64_t n = Instance_EventPassCounter()++;
    Perform_Event_Pass(type, subtype, n);
}

void Input_DispatchAt(int32_t type, int32_t subtype, int x, int y)
{
    const int64_t n = Instance_EventPassCounter()++;
    PointContext point{float(x), float(y)};
    Perform_Event_Pass(type, subtype, n, Covers, &point);
}

void HandleKeyboard()
{
    const IOFrameState& f = IO_Frame();
    bool anyHeld = f.anyKeyHeld || f.anyKeyPressed;
    bool anyPressed = f.anyKeyPressed;
    bool anyReleased = f.anyKeyReleased;
    for (int k = 8; k < kInputKeys; ++k) {
        if (f.keyDown[k] || f.keyPressed[k]) {
            if (ObjectLists_Get(EVENT_KEYBOARD, k).count) Input_DispatchAll(EVENT_KEYBOARD, k);
            anyHeld = true;
        }
        if (f.keyPressed[k]) {
            if (ObjectLists_Get(EVENT_KEYPRESS, k).count) Input_DispatchAll(EVENT_KEYPRESS, k);
            anyPressed = true;
        }
        if (f.keyReleased[k]) {
            if (ObjectLists_Get(EVENT_KEYRELEASE, k).count) Input_DispatchAll(EVENT_KEYRELEASE, k);
            anyReleased = true;
        }
    }
    Input_DispatchAll(EVENT_KEYBOARD, anyHeld ? 1 : 0);
    Input_DispatchAll(EVENT_KEYPRESS, anyPressed ? 1 : 0);
    Input_DispatchAll(EVENT_KEYRELEASE, anyReleased ? 1 : 0);
}

void HandleMouse()
{
    if (g_mapping.windowVisible && !g_mapping.windowVisible()) return;
    const bool profiling = Profiler::ProfilingThisFrame();
    if (profiling) Profiler::Push(Profiler::kKindRunner, Profiler::kHandleMouse);
    MousePass();
    if (profiling) Profiler::Pop();
}

namespace {

void MousePass()
{
    Gesture_Step();
    int mx = 0, my = 0;
    Input_WindowToRoom(IO_DeviceMouseRawX(0), IO_DeviceMouseRawY(0), &mx, &my);
    auto held = [&] {
        bool any = false;
        for (int b = 1; b <= 3; ++b) {
            if (!IO_MouseButtonDown(b, 0) && !IO_MouseButtonPressed(b, 0)) continue;
            any = true;
            Input_DispatchAt(EVENT_MOUSE, b - 1, mx, my);
            Input_DispatchAll(EVENT_MOUSE, 49 + b);
        }
        if (!any) Input_DispatchAt(EVENT_MOUSE, kNoButton, mx, my);
    };
    const bool version2 = g_GameFile.header.majorVersion > 1;
    if (!version2) held();
    for (int b = 1; b <= 3; ++b) {
        if (!IO_MouseButtonPressed(b, 0)) continue;
        Input_DispatchAt(EVENT_MOUSE, b + 3, mx, my);
        Input_DispatchAll(EVENT_MOUSE, kAnyPressed);
        Input_DispatchAll(EVENT_MOUSE, 52 + b);
    }
    if (version2) held();
    for (int b = 1; b <= 3; ++b) {
        if (!IO_MouseButtonReleased(b, 0)) continue;
        Input_DispatchAt(EVENT_MOUSE, b + 6, mx, my);
        Input_DispatchAll(EVENT_MOUSE, kAnyReleased);
        Input_DispatchAll(EVENT_MOUSE, 55 + b);
    }
    EnterAndLeave(mx, my);
    if (IO_WheelUp(0)) Input_DispatchAll(EVENT_MOUSE, kWheelUp);
    if (IO_WheelDown(0)) Input_DispatchAll(EVENT_MOUSE, kWheelDown);
}

}  // namespace
