// The keyboard and mouse passes (see Input_Events.h).
#include "instance/Input_Events.h"

#include <algorithm>
#include <vector>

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

// The pointer test of the mouse pass. An up-to-date box that misses the
// point by more than any margin settles it without the full test, which
// most instances of a big room never need.
bool PointOver(CInstance* i, float x, float y)
{
    if (!i->Has(INSTANCE_BBOX_DIRTY) &&
        (x >= i->bboxRight + 1.0f || x < i->bboxLeft || y >= i->bboxBottom + 1.0f || y < i->bboxTop))
        return false;
    return Instance_CollisionPoint(i, x, y, true);
}

// Pointer tests stay valid while no event code runs: each dispatch that
// may run code takes a new stamp.
int64_t g_coverStamp = 0;
constexpr uint16_t kCoverCached = 16;

bool CoverCached(CInstance* i, float x, float y)
{
    if (i->pointerCoverStamp != g_coverStamp) {
        i->pointerCoverStamp = g_coverStamp;
        const bool over = PointOver(i, x, y);
        i->pointerState = uint16_t(over ? (i->pointerState | kCoverCached) : (i->pointerState & ~kCoverCached));
    }
    return (i->pointerState & kCoverCached) != 0;
}

bool Covers(CInstance* i, void* context)
{
    const auto* p = static_cast<PointContext*>(context);
    return PointOver(i, p->x, p->y);
}

constexpr int kPrefetchDistance = 16;

void Prefetch(const CInstance* i)
{
    __builtin_prefetch(&i->creationEventPass);
    __builtin_prefetch(&i->bboxLeft);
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
        // The walk waits on fetching each instance: a second pointer some
        // nodes ahead starts the fetches of the flags and the box.
        auto* ahead = object->instances.first;
        for (int d = 0; d < kPrefetchDistance && ahead; ++d, ahead = ahead->next) Prefetch(ahead->item);
        for (auto* node = object->instances.first; node;) {
            if (ahead) {
                Prefetch(ahead->item);
                ahead = ahead->next;
            }
            CInstance* instance = node->item;
            node = node->next;
            if (instance->Has(kInstanceSkipMask) || instance->creationEventPass > n) continue;
            visit(instance);
        }
    }
}

// The enter and leave test of one instance. With save, the last result
// is kept in bits 8-9, so that a test made ahead of the events can be
// taken back.
void Test(CInstance* i, int64_t pass, float x, float y, bool save)
{
    uint16_t s = i->pointerState;
    if (save) s = uint16_t((s & ~0x300) | ((s & 3) << 8));
    i->pointerTestedPass = pass;
    const uint16_t state = CoverCached(i, x, y) ? 1 : 2;
    s = uint16_t((s & ~kCoverCached) | (i->pointerState & kCoverCached));
    i->pointerState = uint16_t((s & (0x300 | kCoverCached)) | (((s & 3) ^ state) << 2) | state);
}

// Runs the event on the candidates, in their order, as one pass.
void DispatchCandidates(const std::vector<int32_t>& ids, int32_t subtype)
{
    if (ids.empty()) return;
    const int64_t n = Instance_EventPassCounter()++;
    for (int32_t id : ids) {
        CInstance* i = CInstance_Find(id);
        if (!i || i->Has(kInstanceSkipMask) || i->creationEventPass > n) continue;
        Perform_Event_Safe(i, i, EVENT_MOUSE, subtype);
    }
}

bool Sorted(const ObjectList& list) { return std::is_sorted(list.objects, list.objects + list.count); }

// One walk ahead of the events over every instance of the objects with a
// pointer event: each pointer test is made once, the subtypes with an
// instance under the pointer are noted, and the enter and leave test is
// made with its candidates. All of it holds while no event code runs
// (the cover stamp stays); otherwise the passes test again.
struct AheadWalk {
    int64_t stamp = -1;
    int64_t pass = -1;
    uint32_t covered = 0;  // bit k: an instance of an object handling (6, k) is under the pointer
    std::vector<std::pair<int32_t, uint32_t>> objects;
    std::vector<int32_t> enter, leave;
};
AheadWalk g_ahead;

void WalkAhead(float x, float y)
{
    AheadWalk& w = g_ahead;
    w.stamp = -1;
    w.covered = 0;
    w.enter.clear();
    w.leave.clear();
    w.objects.clear();
    for (int k = 0; k <= kMouseLeave; ++k) {
        const ObjectList& list = ObjectLists_Get(EVENT_MOUSE, k);
        if (!Sorted(list)) return;
        for (int32_t j = 0; j < list.count; ++j) w.objects.emplace_back(list.objects[j], 1u << k);
    }
    if (w.objects.empty()) return;
    std::sort(w.objects.begin(), w.objects.end());
    size_t out = 0;
    for (size_t j = 0; j < w.objects.size(); ++j) {
        if (out > 0 && w.objects[out - 1].first == w.objects[j].first) w.objects[out - 1].second |= w.objects[j].second;
        else w.objects[out++] = w.objects[j];
    }
    w.objects.resize(out);
    const int64_t n = Instance_EventPassCounter()++;
    constexpr uint32_t kEnter = 1u << kMouseEnter, kLeave = 1u << kMouseLeave;
    for (const auto& [index, mask] : w.objects) {
        const CObject* object = Object_Data(index);
        if (!object) continue;
        auto* ahead = object->instances.first;
        for (int d = 0; d < kPrefetchDistance && ahead; ++d, ahead = ahead->next) Prefetch(ahead->item);
        for (auto* node = object->instances.first; node;) {
            if (ahead) {
                Prefetch(ahead->item);
                ahead = ahead->next;
            }
            CInstance* i = node->item;
            node = node->next;
            if (i->Has(kInstanceSkipMask) || i->creationEventPass > n) continue;
            if (CoverCached(i, x, y)) w.covered |= mask;
            if (!(mask & (kEnter | kLeave))) continue;
            if (i->pointerTestedPass != n) Test(i, n, x, y, true);
            if ((mask & kEnter) && (i->pointerState & 5) == 5) w.enter.push_back(i->id);
            if ((mask & kLeave) && (i->pointerState & 10) == 10) w.leave.push_back(i->id);
        }
    }
    w.stamp = g_coverStamp;
    w.pass = n;
}

bool AheadHolds() { return g_ahead.stamp >= 0 && g_ahead.stamp == g_coverStamp; }

// Takes the enter and leave test of the walk ahead back: the instances get
// their last result again.
void UndoAhead()
{
    if (g_ahead.pass < 0) return;
    for (const auto& [index, mask] : g_ahead.objects) {
        const CObject* object = Object_Data(index);
        if (!object) continue;
        for (auto* node = object->instances.first; node; node = node->next) {
            CInstance* i = node->item;
            if (i->pointerTestedPass != g_ahead.pass) continue;
            i->pointerState = uint16_t((i->pointerState & (0x300 | kCoverCached)) | ((i->pointerState >> 8) & 3));
            i->pointerTestedPass = -1;
        }
    }
}

// The pointer bits change only in the test walk, so the instances due an
// enter or leave event are known there; the events then run on those alone,
// in the order of the objects handling them.
void EnterAndLeave(int mx, int my)
{
    if (AheadHolds()) {
        // Nothing ran since the walk ahead: its test stands.
        g_ahead.pass = -1;
        DispatchCandidates(g_ahead.enter, kMouseEnter);
        DispatchCandidates(g_ahead.leave, kMouseLeave);
        return;
    }
    UndoAhead();
    g_ahead.pass = -1;
    static std::vector<int32_t> enter, leave;
    enter.clear();
    leave.clear();
    const float x = float(mx), y = float(my);
    const int64_t tested = Instance_EventPassCounter()++;
    const ObjectList& enters = ObjectLists_Get(EVENT_MOUSE, kMouseEnter);
    const ObjectList& leaves = ObjectLists_Get(EVENT_MOUSE, kMouseLeave);
    const bool same = enters.count == leaves.count &&
                      std::equal(enters.objects, enters.objects + enters.count, leaves.objects);
    ForHandlers(EVENT_MOUSE, kMouseEnter, tested, [&](CInstance* i) {
        if (i->pointerTestedPass != tested) Test(i, tested, x, y, false);
        if ((i->pointerState & 5) == 5) enter.push_back(i->id);
        if (same && (i->pointerState & 10) == 10) leave.push_back(i->id);
    });
    if (!same) {
        ForHandlers(EVENT_MOUSE, kMouseLeave, tested, [&](CInstance* i) {
            if (i->pointerTestedPass != tested) Test(i, tested, x, y, false);
            if ((i->pointerState & 10) == 10) leave.push_back(i->id);
        });
    }
    DispatchCandidates(enter, kMouseEnter);
    DispatchCandidates(leave, kMouseLeave);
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
    if (ObjectLists_Get(type, subtype).count == 0) return;
    ++g_coverStamp;
    Perform_Event_Pass(type, subtype, n);
}

void Input_DispatchAt(int32_t type, int32_t subtype, int x, int y)
{
    const int64_t n = Instance_EventPassCounter()++;
    if (ObjectLists_Get(type, subtype).count == 0) return;
    // Most passes find nothing under the pointer: the walk ahead or a walk
    // with the kept tests settles that, and only a pass that runs code
    // takes the full dispatch, testing each instance as it comes.
    const float px = float(x), py = float(y);
    if (type == EVENT_MOUSE && subtype < kMouseEnter && AheadHolds()) {
        if (!(g_ahead.covered & (1u << subtype))) return;
    } else {
        bool any = false;
        ForHandlers(type, subtype, n, [&](CInstance* i) { any = any || CoverCached(i, px, py); });
        if (!any) return;
    }
    ++g_coverStamp;
    PointContext point{px, py};
    Perform_Event_Pass(type, subtype, n, Covers, &point);
    ++g_coverStamp;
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
    ++g_coverStamp;
    Gesture_Step();
    ++g_coverStamp;
    int mx = 0, my = 0;
    Input_WindowToRoom(IO_DeviceMouseRawX(0), IO_DeviceMouseRawY(0), &mx, &my);
    WalkAhead(float(mx), float(my));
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
