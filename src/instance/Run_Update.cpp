// The update half of a game step: every instance's animation, then the
// event passes in their fixed order, the room's lists brought up to date
// after each phase, and a stop as soon as a room change is pending.
//
// Every pass takes a pass number from the event-pass counter; an instance
// whose creation pass is greater than that number was made during the pass
// and does not receive its event.
#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

#include "data/Game_File.h"
#include "file/Async_Request.h"
#include "host/Debug_Profiler.h"
#include "host/Profiler.h"
#include "host/Timing.h"
#include "http/Http_Client.h"
#include "instance/CEvent.h"
#include "instance/CInstance.h"
#include "instance/CObject.h"
#include "instance/Collision.h"
#include "instance/Event_Perform.h"
#include "instance/Instance_Builtins.h"
#include "instance/Object_Lists.h"
#include "instance/Object_Table.h"
#include "instance/Instance_Motion.h"
#include "instance/Instance_Physics.h"
#include "instance/Input_Events.h"
#include "io/Dialog_Queue.h"
#include "io/Gamepad_Slots.h"
#include "room/Camera.h"
#include "room/Effect_Manager.h"
#include "room/Layer.h"
#include "room/Room.h"
#include "room/Room_ActiveWalk.h"
#include "room/Room_Table.h"
#include "room/Room_Sequences.h"
#include "room/Run_Room.h"
#include "script/RValue_Operators.h"
#include "sequence/Sequence_Keyframes.h"
#include "sequence/Sequence_Manager.h"
#include "sequence/Sequence_Model.h"
#include "sequence/Sequence_SpritePlayhead.h"
#include "sequence/Sequence_Tracks.h"
#include "sequence/Timeline_Table.h"
#include "sprite/Sprite_Table.h"

namespace {

bool g_windowResized = false;

// A pass in the common shape whose visit (a callable taking the instance)
// decides for each instance whether its event runs.
template <class Visit>
void RunVisitedPass(int32_t type, int32_t subtype, int64_t n, Visit&& visit)
{
    using V = std::remove_reference_t<Visit>;
    Perform_Event_Pass(
        type, subtype, n, [](CInstance* i, void* context) { return (*static_cast<V*>(context))(i); }, &visit);
}

// A pass over the instances of every object that has event (type, subtype).
void RunPass(int32_t type, int32_t subtype)
{
    const int64_t n = Instance_EventPassCounter()++;
    Perform_Event_Pass(type, subtype, n);
}

// Brings the lists up to date and reports whether the update must stop.
bool UpdateListsAndCheck()
{
    UpdateActiveLists();
    Room_RemoveDestroyedInstances();
    return Run_PendingRoom() != kRoomNothingPending;
}

bool HasBox(const CInstance* i) { return Sprite_Exists(i->spriteIndex) || Sprite_Exists(i->maskIndex); }

struct Quad {
    float x[4], y[4];
};

// Which side of each edge the point lies on: +1 all inside, -1 all
// outside of some edge, for both corner orders (the sign of the first edge
// fixes the orientation).
bool PointInQuad(const Quad& q, float px, float py)
{
    int positive = 0, negative = 0;
    for (int e = 0; e < 4; ++e) {
        const int f = (e + 1) & 3;
        const float cross = (q.x[f] - q.x[e]) * (py - q.y[e]) - (q.y[f] - q.y[e]) * (px - q.x[e]);
        if (cross > 0) ++positive;
        else if (cross < 0) ++negative;
    }
    return positive == 0 || negative == 0;
}

// The box's corners inside the quad: 4 all, 0 none.
int BoxCornersInQuad(const Quad& q, const CInstance* i)
{
    int inside = 0;
    inside += PointInQuad(q, i->bboxLeft, i->bboxTop);
    inside += PointInQuad(q, i->bboxRight, i->bboxTop);
    inside += PointInQuad(q, i->bboxRight, i->bboxBottom);
    inside += PointInQuad(q, i->bboxLeft, i->bboxBottom);
    return inside;
}

// A box lies entirely outside a convex quad when some edge of the quad has
// all four corners on its outer side.
bool BoxOutsideQuad(const Quad& q, const CInstance* i)
{
    const float bx[4] = {i->bboxLeft, i->bboxRight, i->bboxRight, i->bboxLeft};
    const float by[4] = {i->bboxTop, i->bboxTop, i->bboxBottom, i->bboxBottom};
    // Orientation of the quad.
    const float area = (q.x[1] - q.x[0]) * (q.y[2] - q.y[0]) - (q.y[1] - q.y[0]) * (q.x[2] - q.x[0]);
    const float sign = area >= 0 ? 1.0f : -1.0f;
    for (int e = 0; e < 4; ++e) {
        const int f = (e + 1) & 3;
        bool allOutside = true;
        for (int c = 0; c < 4 && allOutside; ++c) {
            const float cross = (q.x[f] - q.x[e]) * (by[c] - q.y[e]) - (q.y[f] - q.y[e]) * (bx[c] - q.x[e]);
            if (cross * sign >= 0) allOutside = false;
        }
        if (allOutside) return true;
    }
    return false;
}

struct ViewArea {
    Quad quad;
    int32_t left, top, right, bottom;
    float angle;
};

// A version-2 game's view is its camera's: the corners are the room points
// that the clip-space corners (-1, 1), (1, 1), (1, -1), (-1, -1) come from
// (the inverse view-projection), the rectangle their truncated bounds, and
// the angle value -1 (so the quad decides). A view without a camera is the
// empty rectangle at the origin with angle 0.
ViewArea CameraViewArea(const RoomView& v)
{
    ViewArea a{};
    CCamera* camera = Camera_Manager().GetCamera(v.cameraId);
    if (!camera) return a;
    if (camera->IsDirty()) camera->RebuildMatrices();
    float m[16];
    camera->GetInvViewProjMat(m);
    const float clipX[4] = {-1, 1, 1, -1}, clipY[4] = {1, 1, -1, -1};
    float minX = 3.4e38f, minY = 3.4e38f, maxX = -3.4e38f, maxY = -3.4e38f;
    for (int k = 0; k < 4; ++k) {
        // Row vector (x, y, 0, 1) times the matrix.
        const float x = clipX[k] * m[0] + clipY[k] * m[4] + m[12];
        const float y = clipX[k] * m[1] + clipY[k] * m[5] + m[13];
        float w = clipX[k] * m[3] + clipY[k] * m[7] + m[15];
        if (w == 0) w = 1;
        a.quad.x[k] = x / w;
        a.quad.y[k] = y / w;
        minX = std::fmin(minX, a.quad.x[k]);
        maxX = std::fmax(maxX, a.quad.x[k]);
        minY = std::fmin(minY, a.quad.y[k]);
        maxY = std::fmax(maxY, a.quad.y[k]);
    }
    a.left = int32_t(minX);
    a.top = int32_t(minY);
    a.right = int32_t(maxX);
    a.bottom = int32_t(maxY);
    a.angle = -1;
    return a;
}

ViewArea ViewAreaOf(const RoomView& v)
{
    if (g_GameFile.version2) return CameraViewArea(v);
    ViewArea a{};
    if (std::fabs(v.angle) <= 0.0001f) {
        a.left = int32_t(std::lround(v.viewX));
        a.top = int32_t(std::lround(v.viewY));
        a.right = int32_t(std::lround(v.viewX + v.viewW));
        a.bottom = int32_t(std::lround(v.viewY + v.viewH));
        a.quad = Quad{{float(a.left), float(a.right), float(a.right), float(a.left)},
                      {float(a.bottom), float(a.bottom), float(a.top), float(a.top)}};
        a.angle = 0;
        return a;
    }
    // The view rectangle rotated about its centre, from the corner that is
    // bottom-left before rotation.
    const float cx = v.viewX + v.viewW / 2, cy = v.viewY + v.viewH / 2;
    const float r = v.angle * 3.1415927f / 180.0f;
    const float c = std::cos(r), s = std::sin(r);
    const float hx[4] = {-v.viewW / 2, v.viewW / 2, v.viewW / 2, -v.viewW / 2};
    const float hy[4] = {v.viewH / 2, v.viewH / 2, -v.viewH / 2, -v.viewH / 2};
    float minX = 3.4e38f, minY = 3.4e38f, maxX = -3.4e38f, maxY = -3.4e38f;
    for (int k = 0; k < 4; ++k) {
        a.quad.x[k] = cx + hx[k] * c + hy[k] * s;
        a.quad.y[k] = cy - hx[k] * s + hy[k] * c;
        minX = std::fmin(minX, a.quad.x[k]);
        maxX = std::fmax(maxX, a.quad.x[k]);
        minY = std::fmin(minY, a.quad.y[k]);
        maxY = std::fmax(maxY, a.quad.y[k]);
    }
    a.left = int32_t(minX);
    a.top = int32_t(minY);
    a.right = int32_t(maxX);
    a.bottom = int32_t(maxY);
    a.angle = v.angle;
    return a;
}

bool BoxOutsideRect(const CInstance* i, const ViewArea& a)
{
    return i->bboxRight < float(a.left) || i->bboxLeft > float(a.right) || i->bboxBottom < float(a.top) ||
           i->bboxTop > float(a.bottom);
}

// A pass in the common shape whose event runs only where the test says so.
template <class Test>
void RunTestedPass(int32_t subtype, int64_t n, Test&& test)
{
    RunVisitedPass(EVENT_OTHER, subtype, n, test);
}

// How image_index advances for the instances of one sprite: by
// image_speed (a sprite of a version-1 file, or none), by image_speed times
// the sprite's rate, or not at all (a rate in frames per second while the
// frame rate reads 0); and the sprite's frame count, where it wraps. A
// sprite of a version-2 file that carries a sequence plays it instead: the
// instance's sequence playhead moves and image_index follows the frame the
// sequence shows.
struct AnimationRate {
    enum Kind : uint8_t { kPlain, kScaled, kStill };
    Kind kind = kPlain;
    float scale = 1;
    float frames = 0;
    const CSequence* sequence = nullptr;
};

// The rate of `sprite` (null: none) with `frames` frames
// (CInstance::GetImageNumber).
AnimationRate RateOf(const CSprite* sprite, int32_t spriteIndex, int32_t frames)
{
    AnimationRate rate;
    rate.frames = float(frames);
    if (!g_GameFile.version2 || !sprite) return rate;
    if ((rate.sequence = Sequence_ForSprite(spriteIndex))) return rate;
    if (sprite->playbackSpeedType == SPRITE_SPEED_FRAMES_PER_GAME_FRAME) {
        rate.kind = AnimationRate::kScaled;
        rate.scale = sprite->playbackSpeed;
        return rate;
    }
    const double fps = FrameTimer::GetFPS();
    if (fps == 0) {
        rate.kind = AnimationRate::kStill;
        return rate;
    }
    rate.kind = AnimationRate::kScaled;
    rate.scale = float(sprite->playbackSpeed / fps);
    return rate;
}

// The animation step of one instance whose sprite plays no sequence. True
// when image_index wrapped: the caller then runs Animation End.
bool AdvanceAnimation(CInstance* i, const AnimationRate& rate)
{
    // Skeleton state comes with INSTANCE_MAY_MOVE raised: an instance
    // without it has none, and its index is read from the first line of its
    // fields without asking for a skeleton.
    const float index = i->Has(INSTANCE_MAY_MOVE) ? i->GetImageIndex() : i->imageIndex;
    float advanced = index;
    if (rate.kind == AnimationRate::kPlain) advanced = index + i->imageSpeed;
    else if (rate.kind == AnimationRate::kScaled) advanced = index + i->imageSpeed * rate.scale;
    // The wrap tests the advanced index: an instance reaching its last frame
    // this step wraps this step.
    const float F = rate.frames;
    bool wrapped = true;
    if (advanced >= F) advanced -= F;
    else if (advanced < 0) advanced += F;
    else wrapped = false;
    i->imageIndex = advanced;
    return wrapped;
}

// The animation step of an instance whose sprite carries `sequence`, with
// `frames` frames. An image_index that game code set away from the frame
// the sequence shows at the playhead first moves the playhead to a place
// that shows it; then the playhead advances by image_speed times the
// instance's speed factor times the sequence's rate. Runs the moments and
// Animation End the moves call for.
void AdvanceSequenceAnimation(CInstance* i, const CSequence& sequence, float frames)
{
    const float index = i->GetImageIndex();
    if (CSequenceBaseTrack* track = SpriteSequence_FramesTrack(sequence); track && track->GetNumKeyframes() > 0) {
        const float shown = SequenceTrack_GetFrameAt(track, i->sequencePlayhead);
        if (std::fabs(double(shown) - double(index)) > Math_Epsilon)
            CInstance_SetSequencePlayhead(i, SpriteSequence_HeadForIndex(*track, index, frames, Math_Epsilon), true);
    }
    const float rate = SpriteSequence_FramesPerStep(sequence, FrameTimer::GetFPS());
    CInstance_SetSequencePlayhead(i, i->sequencePlayhead + i->imageSpeed * i->sequenceSpeedFactor * rate, false);
}

// The rate of a sprite index, found through the sprite table once for a
// run of instances with the same sprite. Sprites change only while script
// code runs: Forget after every event that ran.
class SpriteLookup {
public:
    const AnimationRate& Find(int32_t spriteIndex)
    {
        if (!m_valid || spriteIndex != m_spriteIndex) {
            m_rate = RateOf(Sprite_Data(spriteIndex), spriteIndex, Sprite_GetAnimFrameCount(spriteIndex));
            m_spriteIndex = spriteIndex;
            m_valid = true;
        }
        return m_rate;
    }
    void Forget() { m_valid = false; }

private:
    int32_t m_spriteIndex = 0;
    bool m_valid = false;
    AnimationRate m_rate;
};

// The event of an object for (type, subtype), found through the object
// table once for a run of instances of the same object instead of once per
// instance. Objects and their event maps change only while script code
// runs: Forget after every event that ran.
class EventLookup {
public:
    EventLookup(int32_t type, int32_t subtype) : m_type(type), m_subtype(subtype) {}
    const CEvent* Find(int32_t objectIndex)
    {
        if (!m_valid || objectIndex != m_objectIndex) {
            const CObject* object = Object_Data(objectIndex);
            m_event = object ? object->GetEvent(m_type, m_subtype) : nullptr;
            m_objectIndex = objectIndex;
            m_valid = true;
        }
        return m_event;
    }
    void Forget() { m_valid = false; }

private:
    int32_t m_type, m_subtype;
    int32_t m_objectIndex = 0;
    bool m_valid = false;
    const CEvent* m_event = nullptr;
};

}  // namespace

bool& Run_WindowResizedFlag() { return g_windowResized; }

// The room's sequences' step scripts run before the instances' step events.
void HandleStep(int32_t kind)
{
    SequenceManager_PerformEvent(Room_Current(), EVENT_STEP, kind);
    const ProfilerScope section(Profiler::kHandleStep);
    RunPass(EVENT_STEP, kind);
}

void HandleAlarm()
{
    const ProfilerScope section(Profiler::kHandleAlarm);
    const int64_t n = Instance_EventPassCounter()++;
    for (int32_t a = 0; a < kInstanceAlarms; ++a) {
        RunVisitedPass(EVENT_ALARM, a, n, [&](CInstance* i) {
            if (i->alarm[a] >= 0) --i->alarm[a];
            return i->alarm[a] == 0;
        });
    }
}

// A moment may change or delete the timeline it belongs to: the timeline is
// looked up again before every moment, and the walk ends when it is gone.
void HandleTimelines()
{
    CRoom* room = Room_Current();
    if (!room) return;
    const int64_t n = Instance_EventPassCounter()++;
    for (CInstance* i = room->activeHead; i;) {
        CInstance* next = i->next;
        InstancePathBlock* b = i->pathBlock;
        const CTimeLine* timeline = b ? TimeLine_Data(b->timelineIndex) : nullptr;
        if (i->Has(kInstanceSkipMask) || i->creationEventPass > n || !i->Has(INSTANCE_TIMELINE_RUNNING) || !b ||
            b->timelineIndex < 0 || !timeline || timeline->GetMomentCount() == 0) {
            i = next;
            continue;
        }
        const int32_t index = b->timelineIndex;
        const float p = b->timelinePosition, q = b->timelinePrevious, s = b->timelineSpeed;
        // Time of moment m while the timeline still has it; NaN otherwise,
        // which no test below accepts.
        auto timeOf = [index](int32_t m) {
            const CTimeLine* t = TimeLine_Data(index);
            return t && m < t->GetMomentCount() ? float(t->GetMomentTime(m)) : std::nanf("");
        };
        const int32_t count = timeline->GetMomentCount();
        if (s > 0) {
            for (int32_t m = 0; m < count; ++m) {
                const float t = timeOf(m);
                if (p <= t && t < p + s) TimeLine_PerformMoment(i, i, index, m);
            }
            if (i->pathBlock && i->pathBlock->timelinePosition == p) i->pathBlock->timelinePosition = p + s;
        } else if (s == 0) {
            for (int32_t m = 0; m < count; ++m) {
                const float t = timeOf(m);
                if (q <= t && t < p) TimeLine_PerformMoment(i, i, index, m);
            }
        } else {
            for (int32_t m = count - 1; m >= 0; --m) {
                const float t = timeOf(m);
                if (p + s < t && t <= p) TimeLine_PerformMoment(i, i, index, m);
            }
            if (i->pathBlock && i->pathBlock->timelinePosition == p) i->pathBlock->timelinePosition = p + s;
        }
        if ((b = i->pathBlock)) {
            b->timelinePrevious = p;
            const CTimeLine* now = TimeLine_Data(index);
            if (i->Has(INSTANCE_TIMELINE_LOOPS) && now && now->GetMomentCount() > 0) {
                const float last = float(now->GetMomentTime(now->GetMomentCount() - 1));
                if (s >= 0 && b->timelinePosition > last) b->timelinePosition = 0;
                else if (s < 0 && b->timelinePosition < 0) b->timelinePosition = last;
            }
        }
        i = next;
    }
}

void HandleOther()
{
    const ProfilerScope section(Profiler::kHandleOther);
    CRoom* room = Room_Current();
    if (!room) return;
    const float W = float(room->width), H = float(room->height);
    int64_t n = Instance_EventPassCounter()++;
    RunTestedPass(EVENT_OTHER_OUTSIDE, n, [&](CInstance* i) {
        bool outside;
        if (HasBox(i)) {
            Compute_BoundingBox(i, false);
            outside = i->bboxRight < 0 || i->bboxLeft > W || i->bboxBottom < 0 || i->bboxTop > H;
        } else {
            outside = i->x < 0 || i->x > W || i->y < 0 || i->y > H;
        }
        if (!outside) {
            i->instanceFlags &= ~uint32_t(INSTANCE_OUTSIDE_ROOM);
            return false;
        }
        const bool run = !i->Has(INSTANCE_OUTSIDE_ROOM);
        i->instanceFlags |= INSTANCE_OUTSIDE_ROOM;
        return run;
    });
    n = Instance_EventPassCounter()++;
    RunTestedPass(EVENT_OTHER_BOUNDARY, n, [&](CInstance* i) {
        if (HasBox(i)) {
            Compute_BoundingBox(i, false);
            return i->bboxLeft < 0 || i->bboxRight > W || i->bboxTop < 0 || i->bboxBottom > H;
        }
        return i->x < 0 || i->x > W || i->y < 0 || i->y > H;
    });
    if (!room->viewsEnabled) return;
    n = Instance_EventPassCounter()++;
    for (int v = 0; v < kRoomSlots; ++v) {
        if (!room->views[v].enabled) continue;
        const ViewArea a = ViewAreaOf(room->views[v]);
        RunTestedPass(EVENT_OTHER_OUTSIDE_VIEW0 + v, n, [&](CInstance* i) {
            if (HasBox(i)) {
                Compute_BoundingBox(i, false);
                if (BoxOutsideRect(i, a)) return true;
                if (a.angle == 0) return false;
                return BoxOutsideQuad(a.quad, i);
            }
            const bool outRect =
                i->x < float(a.left) || i->x > float(a.right) || i->y < float(a.top) || i->y > float(a.bottom);
            return outRect || (a.angle != 0 && !PointInQuad(a.quad, i->x, i->y));
        });
    }
    n = Instance_EventPassCounter()++;
    for (int v = 0; v < kRoomSlots; ++v) {
        if (!room->views[v].enabled) continue;
        const ViewArea a = ViewAreaOf(room->views[v]);
        RunTestedPass(EVENT_OTHER_BOUNDARY_VIEW0 + v, n, [&](CInstance* i) {
            if (!HasBox(i)) return false;
            Compute_BoundingBox(i, false);
            if (BoxOutsideRect(i, a)) return false;
            if (a.angle == 0) {
                const bool strictlyInside = i->bboxLeft > float(a.left) && i->bboxRight < float(a.right) &&
                                            i->bboxTop > float(a.top) && i->bboxBottom < float(a.bottom);
                return !strictlyInside;
            }
            const int inside = BoxCornersInQuad(a.quad, i);
            return inside < 4 && !BoxOutsideQuad(a.quad, i);
        });
    }
}

void Async_Dispatch(int32_t kind)
{
    if (kind < 60 || kind > 80 || kind == 65 || (kind >= 76 && kind <= 79)) return;
    SequenceManager_PerformEvent(Room_Current(), EVENT_OTHER, kind);
    const int64_t n = Instance_EventPassCounter()++;
    // Each event runs through PerformEvent_Object, from the visit.
    RunVisitedPass(EVENT_OTHER, kind, n, [&](CInstance* i) {
        PerformEvent_Object(i, i, i->objectIndex, EVENT_OTHER, kind);
        return false;
    });
}

namespace {

int32_t g_asyncLoad = -1;

// One finished request: its event runs with the map as async_load.
void DeliverAsync(int32_t kind, int32_t map)
{
    const int32_t outer = g_asyncLoad;
    g_asyncLoad = map;
    Async_Dispatch(kind);
    g_asyncLoad = outer;
}

}  // namespace

int32_t Async_LoadMap() { return g_asyncLoad; }

// The requests the networking, audio, file and input layers finished since
// the last frame (answered dialogs and System Events among them), in the
// order they were posted.
void HandleAsync()
{
    Http_ReapThreads();
    // The dialog host may answer now; answered dialogs are records of the
    // list and go out with the rest.
    Dialog_Pump();
    Async_HandOut(DeliverAsync);
}

namespace {

// The joysticks found: bit 0 joystick 1, bit 1 joystick 2; the look-again
// bit asks the next pass to find them anew.
constexpr uint32_t kJoystickLookAgain = 0x10000;
uint32_t g_joysticks = kJoystickLookAgain;

// The legacy joysticks are the game controllers read raw, in slot order
// after the four pads read in the XInput form: joystick n (0 or 1) is the
// n-th connected one. Without DirectInput controllers (-nodirectinput)
// there are none.
CGamepad* LegacyJoystick(int n)
{
    constexpr int32_t kFirstRawSlot = 4;
    for (int32_t slot = kFirstRawSlot; slot < Gamepad_SlotCount(); ++slot) {
        CGamepad* pad = Gamepad_Slot(slot);
        if (pad && pad->Connected() && n-- == 0) return pad;
    }
    return nullptr;
}

// Whether any object has a joystick event: Mouse events 16 to 19, 21 to
// 28, 31 to 34 or 36 to 43. The lists change only when the game starts or
// an object is re-parented.
bool AnyJoystickEvent()
{
    for (int32_t s = 16; s <= 43; ++s) {
        if (s == 20 || s == 29 || s == 30 || s == 35) continue;
        if (ObjectLists_Get(EVENT_MOUSE, s).count > 0) return true;
    }
    return false;
}

}  // namespace

void Joystick_Scan() { g_joysticks |= kJoystickLookAgain; }

// The legacy joystick events: joystick 1 raises Mouse subtypes 16 to 19
// (left, right, up, down: its position below 20000 or above 44000 of
// 0..65535) and 21 to 28 (buttons 1 to 8), joystick 2 subtypes 31 to 34 and
// 36 to 43; each raise is a mouse-event pass of its subtype.
void HandleJoystick()
{
    if (!AnyJoystickEvent()) return;
    if (g_joysticks & kJoystickLookAgain) {
        g_joysticks = 0;
        for (int n = 0; n < 2; ++n)
            if (LegacyJoystick(n)) g_joysticks |= 1u << n;
    }
    for (int n = 0; n < 2; ++n) {
        if (!(g_joysticks & (1u << n))) continue;
        const CGamepad* pad = LegacyJoystick(n);
        // A joystick gone since it was found reads nothing.
        if (!pad) continue;
        const float x = (pad->GetAxisValue(0) + 1.0f) * 32767.5f;
        const float y = (pad->GetAxisValue(1) + 1.0f) * 32767.5f;
        const int32_t base = n == 0 ? 16 : 31;
        if (x < 20000) Input_DispatchAll(EVENT_MOUSE, base);
        if (x > 44000) Input_DispatchAll(EVENT_MOUSE, base + 1);
        if (y < 20000) Input_DispatchAll(EVENT_MOUSE, base + 2);
        if (y > 44000) Input_DispatchAll(EVENT_MOUSE, base + 3);
        for (int32_t b = 1; b <= 8; ++b)
            if (pad->ButtonDown(b - 1)) Input_DispatchAll(EVENT_MOUSE, base + 4 + b);
    }
}

void CInstance_AdvanceAnimation(CInstance* i)
{
    const AnimationRate rate = RateOf(Sprite_Data(i->spriteIndex), i->spriteIndex, i->GetImageNumber());
    if (rate.sequence) AdvanceSequenceAnimation(i, *rate.sequence, rate.frames);
    else if (AdvanceAnimation(i, rate)) Perform_Event_Safe(i, i, EVENT_OTHER, EVENT_OTHER_ANIMATION_END);
}

void CInstance_SetSequencePlayhead(CInstance* i, float playhead, bool fromImageIndex)
{
    i->sequencePlayheadPrevious = i->sequencePlayhead;
    i->sequencePlayhead = playhead;
    const CSequence* sequence = Sprite_Data(i->spriteIndex) ? Sequence_ForSprite(i->spriteIndex) : nullptr;
    if (!sequence) return;
    const float factor = i->imageSpeed * i->sequenceSpeedFactor;
    const SpriteSequenceWrap wrap = SpriteSequence_WrapHead(*sequence, i->sequencePlayhead, factor);
    // The pace the head moved at; a ping-pong that turned it sends it back
    // from now on.
    float step = factor * SpriteSequence_FramesPerStep(*sequence, FrameTimer::GetFPS());
    if (wrap.Reverses(step)) {
        i->sequenceSpeedFactor = -i->sequenceSpeedFactor;
        step = -step;
    }
    if (CSequenceBaseTrack* track = SpriteSequence_FramesTrack(*sequence))
        i->imageIndex = SequenceTrack_GetFrameAt(track, i->sequencePlayhead);
    if (!fromImageIndex) {
        // The keyframes crossed on the way, looked up in the direction the
        // head goes now.
        const float from = i->sequencePlayheadPrevious, to = i->sequencePlayhead;
        // Messages go out as the layer element showing the instance.
        CRoom* room = Room_Current();
        const IKeyframeStore* messages = sequence->messageEventKeyframes;
        const auto* element =
            room && messages && messages->GetNumKeys() > 0 ? room->InstanceMap().Find(i->id) : nullptr;
        if (element) SpriteSequence_CollectMessages(*sequence, element->value->id, from, to, step, wrap.wrapped);
        const IKeyframeStore* moments = sequence->momentKeyframes;
        if (sequence->playbackSpeed != 0 && moments && moments->GetNumKeys() > 0)
            Sequence_ProcessMoments(*sequence, i, from, to, step, wrap.wrapped);
    }
    if (wrap.Ended()) Perform_Event_Safe(i, i, EVENT_OTHER, EVENT_OTHER_ANIMATION_END);
}

namespace {
void (*g_networkPass)() = nullptr;
void (*g_timeSourcePass)() = nullptr;
void (*g_particlePass)() = nullptr;
void (*g_wallpaperPass)() = nullptr;
}  // namespace

void Run_SetNetworkPass(void (*pass)()) { g_networkPass = pass; }
void Run_SetTimeSourcePass(void (*pass)()) { g_timeSourcePass = pass; }
void Run_SetParticlePass(void (*pass)()) { g_particlePass = pass; }
void Run_SetWallpaperPass(void (*pass)()) { g_wallpaperPass = pass; }

namespace {

// The movement phase: a room's physics world moves its bodies and paths
// (instances without a body keep still there but for their paths); other
// rooms move every instance by its speeds and along its path.
void HandleInstanceMovement(bool anyPath)
{
    const ProfilerScope section(Profiler::kHandleInstanceMovement);
    CRoom* room = Room_Current();
    if (room && room->physicsWorld) {
        if (Instance_PhysicsHooks().update) Instance_PhysicsHooks().update(room, Physics_FrameRate(room), anyPath);
    } else
    // A room whose active instances were all at rest at the last walk, with
    // the same active list and nothing noted since, is passed over.
    if (room && (Instance_MotionNoted() || room->motionRestVersion != int64_t(room->activeVersion))) {
        const int64_t n = Instance_EventPassCounter()++;
        Instance_MotionNoted() = false;
        bool work = false;
        ActiveInstanceWalk walk(room, Instance_PrefetchPassFields);
        while (CInstance* i = walk.Next()) {
            // An instance at rest without a path: nothing below changes it,
            // and only the first line of its fields is read (a position
            // that is not a number is set again, as the step below would).
            if (!i->Has(INSTANCE_MAY_MOVE) && !i->pathBlock && !std::isnan(i->x) && !std::isnan(i->y)) continue;
            work = true;
            // Each call below does nothing for an instance at rest without
            // a path; the tests before them spare the calls.
            if (i->friction != 0 || i->gravity != 0) Instance_ApplyFrictionAndGravity(i);
            if (i->pathBlock && Instance_FollowPath(i) && i->creationEventPass <= n)
                Perform_Event_Safe(i, i, EVENT_OTHER, EVENT_OTHER_END_OF_PATH);
            const float x = i->x + i->hspeed, y = i->y + i->vspeed;
            if (i->skeleton || x != i->x || y != i->y) i->SetPosition(x, y);
            if (i->hspeed == 0 && i->vspeed == 0 && i->friction == 0 && i->gravity == 0 && !i->skeleton)
                i->instanceFlags &= ~uint32_t(INSTANCE_MAY_MOVE);
        }
        // Events of the walk (End of Path) may have changed the list or
        // noted motion; either makes the next step walk again.
        room->motionRestVersion = work ? -1 : int64_t(room->activeVersion);
    }
}

}  // namespace

void Run_Update()
{
    const DebugProfilerScope section(kDebugProfilerUpdateColour, "Update");
    CRoom* room = Room_Current();
    // 1.
    if (g_windowResized) {
        g_windowResized = false;
        Room_RemoveDestroyedInstances();
        Perform_Event_All(EVENT_DRAW, 65);
        UpdateActiveLists();
        Room_RemoveDestroyedInstances();
    }
    // 2.
    bool anyTimeline = false;
    // Whether any instance follows a path: a physics world moves them
    // itself, and only walks the list when one does.
    bool anyPath = false;
    if (room) {
        // Animation End runs as Perform_Event_Safe would run it; looking the
        // event up first spares the dispatch for objects without one.
        EventLookup animationEndEvent(EVENT_OTHER, EVENT_OTHER_ANIMATION_END);
        SpriteLookup sprites;
        // One instance's part of the phase that runs no script: the
        // Animation End event due, if any, or the sprite's sequence to play
        // (which may run events).
        struct Due {
            const CEvent* event = nullptr;
            const CSequence* sequence = nullptr;
            float frames = 0;
        };
        auto animate = [&](CInstance* i) -> Due {
            i->xprevious = i->x;
            i->yprevious = i->y;
            if (i->pathBlock) {
                i->pathBlock->pathPositionPrevious = i->pathBlock->pathPosition;
                anyPath |= i->pathBlock->pathIndex >= 0;
            }
            anyTimeline |= i->Has(INSTANCE_TIMELINE_RUNNING);
            const AnimationRate* rate = &sprites.Find(i->spriteIndex);
            // A skeleton wraps at the frame count of the animation it plays,
            // not its sprite's first one (skeleton state comes with
            // INSTANCE_MAY_MOVE raised).
            AnimationRate own;
            if (i->Has(INSTANCE_MAY_MOVE) && i->skeleton) {
                own = *rate;
                own.frames = float(i->GetImageNumber());
                rate = &own;
            }
            if (rate->sequence) return {nullptr, rate->sequence, rate->frames};
            if (!AdvanceAnimation(i, *rate)) return {};
            return {animationEndEvent.Find(i->objectIndex)};
        };
        // The part that may run events.
        auto finish = [&](CInstance* i, const Due& due) {
            if (due.sequence) AdvanceSequenceAnimation(i, *due.sequence, due.frames);
            else Perform_Event_Resolved(i, due.event, EVENT_OTHER, EVENT_OTHER_ANIMATION_END);
            animationEndEvent.Forget();
            sprites.Forget();
        };
        // Until an event runs nothing changes the active list: the phase
        // reads activeOrder straight, and hands over to a walk that
        // follows changes when the first event may be due.
        CInstance* const* order = room->activeOrder.data();
        const size_t count = room->activeOrder.size();
        constexpr size_t kAhead = 64;
        for (size_t k = 0; k < std::min(count, kAhead); ++k)
            if (order[k]) Instance_PrefetchPassFields(order[k]);
        for (size_t k = 0; k < count; ++k) {
            if (k + kAhead < count && order[k + kAhead]) Instance_PrefetchPassFields(order[k + kAhead]);
            CInstance* i = order[k];
            if (!i) continue;
            const Due due = animate(i);
            if (!due.event && !due.sequence) continue;
            ActiveInstanceWalk walk(room, Instance_PrefetchPassFields, k);
            finish(i, due);
            while (CInstance* j = walk.Next()) {
                const Due next = animate(j);
                if (next.event || next.sequence) finish(j, next);
            }
            break;
        }
    }
    // 3.
    if (g_GameFile.version2 && (room = Room_Current())) room->UpdateLayers();
    // 4.
    HandleStep(1);
    if (UpdateListsAndCheck()) return;
    // 5.
    if (g_networkPass) g_networkPass();
    if (UpdateListsAndCheck()) return;
    // 6.
    if (anyTimeline) {
        HandleTimelines();
        if (UpdateListsAndCheck()) return;
    }
    // 7.
    if (g_timeSourcePass) g_timeSourcePass();
    if (UpdateListsAndCheck()) return;
    // 8.
    HandleAlarm();
    if (UpdateListsAndCheck()) return;
    // 9. Keyboard events.
    HandleKeyboard();
    if (UpdateListsAndCheck()) return;
    // 10.
    HandleJoystick();
    if (UpdateListsAndCheck()) return;
    // 11. Mouse events.
    HandleMouse();
    if (UpdateListsAndCheck()) return;
    // 12.
    // The room's sequences advance, then the messages they crossed go out.
    if (g_GameFile.version2) Effects_Step(nullptr);
    SequenceManager_UpdateMoments(Room_Current());
    HandleStep(0);
    if (UpdateListsAndCheck()) return;
    // 13. The sprite messages collected this frame, in every game.
    Sprite_BroadcastEvents();
    // 14.
    HandleInstanceMovement(anyPath);
    if (UpdateListsAndCheck()) return;
    // 15.
    HandleOther();
    if (UpdateListsAndCheck()) return;
    // 16.
    HandleAsync();
    if (UpdateListsAndCheck()) return;
    // 17.
    if ((room = Room_Current()) && !room->physicsWorld) {
        HandleCollision();
        if (UpdateListsAndCheck()) return;
    }
    // 18.
    HandleStep(2);
    if (UpdateListsAndCheck()) return;
    // 19. Particles.
    if (g_particlePass) g_particlePass();
    // 20. The live-wallpaper link (wallpaper mode only).
    if (g_wallpaperPass) g_wallpaperPass();
}
