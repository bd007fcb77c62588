// An instance's skeleton state: tracks set by name, frames, the update with
// its wrap and direction rules, delivered events, and the bounds.
#include "sprite/Skeleton_Instance.h"

#include <algorithm>
#include <cmath>

#include "host/Console.h"
#include "sprite/Skeleton_Skin.h"
#include "sprite/Skeleton_Sprite.h"
#include "sprite/Sprite_Table.h"
#include "sprite/Texture_PageEntry.h"

// The state blends with m_mixes, so it is built on that member. A null name picks the first
// animation, and speed 1 avoids the small extra step SetAnimationOnTrack makes at speed 0. The
// skin is set before the slots are reset, the same order as in SetSkin and ShowCustomSkin.
CSkeletonInstance::CSkeletonInstance(const skel::SkeletonData& data)
    : m_data(data), m_skeleton(data), m_mixes(data), m_state(m_mixes)
{
    if (!data.animations.empty()) SetAnimation(nullptr, true, 1);
    m_skeleton.SetSkin(data.defaultSkin);
    m_skeleton.SetSlotsToSetupPose();
    // Never applied yet: the first update poses and bounds it even at the
    // origin with frame 0.
    dirty = true;
}

// Rebuilds the other's look by name instead of copying pointers, because its custom attachments
// belong to it. The order matters: skin first, then custom attachments, then slots, since
// SetAttachment needs a skin and searches m_custom. Of the tracks, only track 0 is carried over.
CSkeletonInstance::CSkeletonInstance(const CSkeletonInstance& other, double secondsPerFrame)
    : CSkeletonInstance(other.m_data)
{
    if (const skel::TrackEntry* e = other.m_state.GetCurrent(0))
        SetAnimation(e->animation->name.c_str(), e->loop, 1);
    if (other.m_customSkin) ShowCustomSkin(other.m_customSkin);
    else if (other.m_skeleton.skin) SetSkin(other.m_skeleton.skin->name.c_str());
    for (const CustomAttachment& c : other.m_custom) AddAttachmentFromSprite(c.source, false);
    for (size_t i = 0; i < m_skeleton.slots.size(); ++i) {
        const skel::Attachment* a = other.m_skeleton.slots[i].attachment;
        // Cleared directly, because SetAttachment refuses even a null attachment while no skin is
        // set.
        if (!a) m_skeleton.slots[i].attachment = nullptr;
        else SetAttachment(m_data.slots[i].name.c_str(), a->name.c_str());
    }
    // The mixes come after the animation: the copy starts it unmixed.
    for (const auto& [pair, seconds] : other.m_mixes.Mixes()) m_mixes.SetMix(pair.first, pair.second, seconds);
    drawCollision = other.drawCollision;
    m_skeleton.yDown = other.m_skeleton.yDown;
    // Forced: the copy's x differs from the other's before the update.
    m_skeleton.x = other.m_skeleton.x + 1;
    // No listener is passed, so making a copy fires no events and calls no update callback.
    Update(other.m_lastFrame, other.m_skeleton.x, other.m_skeleton.y, other.m_skeleton.scaleX,
           other.m_skeleton.scaleY, other.m_angle, secondsPerFrame, nullptr);
    // The step just made was a catch-up, not playback, so it must not steer how the next wrap is
    // read.
    m_lastDirection = 0;
    dirty = false;
}

CSkeletonInstance::~CSkeletonInstance()
{
    // The slots may show the skin's attachments: they go with the state.
    if (m_customSkin) SkeletonSkin_RemoveUser(*m_customSkin);
}

// The result is narrower than success: true means track 0 now plays an animation of non-zero
// length. A set on another track returns false as well, as does an unknown name. A null name picks
// the first animation.
bool CSkeletonInstance::SetAnimationOnTrack(const char* name, int32_t track, bool loop, float imageSpeed)
{
    if (track < 0 || track >= skel::AnimationState::kMaxTracks) return false;
    const skel::Animation* animation = nullptr;
    if (name) animation = m_data.FindAnimation(name);
    else if (!m_data.animations.empty()) animation = &m_data.animations[0];
    if (!animation) return false;
    // Other tracks leave m_current and m_lastFrame alone; those follow track 0, which is the one
    // Update measures frames by.
    if (track != 0) {
        m_state.SetAnimation(track, animation, loop);
        return false;
    }
    if (const skel::TrackEntry* now = m_state.GetCurrent(0)) {
        // With no mix time between the two, the old animation is cleared first so that there is
        // nothing to blend from. At image speed 0 the state is also stepped by a millisecond,
        // without events, before the new animation goes in.
        if (m_mixes.GetMix(now->animation, animation) == 0) {
            m_state.ClearTrack(0);
            if (imageSpeed == 0) m_state.Update(0.001f, nullptr);
        }
    }
    m_state.SetAnimation(0, animation, loop);
    m_current = animation;
    // A zero-length animation has no frames to step through, so the frame is reset and dirty makes
    // the next Update pose it regardless of the frame it is given.
    if (animation->duration == 0) {
        m_lastFrame = 0;
        dirty = true;
        return false;
    }
    return true;
}

bool CSkeletonInstance::SetAnimation(const char* name, bool loop, float imageSpeed)
{
    return SetAnimationOnTrack(name, 0, loop, imageSpeed);
}

void CSkeletonInstance::ClearTrack(int32_t track)
{
    if (track >= 0 && track < m_state.TrackCount()) m_state.ClearTrack(track);
}

std::string CSkeletonInstance::GetAnimationName(int32_t track) const
{
    const skel::TrackEntry* e = m_state.GetCurrent(track);
    return e && e->animation ? e->animation->name : std::string();
}

void CSkeletonInstance::SetMix(const char* from, const char* to, float seconds)
{
    m_mixes.SetMix(m_data.FindAnimation(from ? from : ""), m_data.FindAnimation(to ? to : ""), seconds);
}

// Here rate is frames per second. At rate 30, a track time of 2.5 s in a 2 s animation is frame 75
// wrapped by a length of 60. The negated test also turns away a NaN rate.
float CSkeletonInstance::GetAnimationFrame(int32_t track, double rate) const
{
    const skel::TrackEntry* e = m_state.GetCurrent(track);
    if (!e || !(rate > 0)) return 0;
    return WrapFloat(float(rate * e->trackTime), float(rate * e->animation->duration));
}

// The inverse of GetAnimationFrame: at rate 30, frame 15 is stored as 0.5 s. m_lastFrame stays as
// it was, so dirty is what makes the next Update apply the new time.
void CSkeletonInstance::SetAnimationFrame(int32_t track, float frame, double rate)
{
    skel::TrackEntry* e = m_state.GetCurrent(track);
    if (!e || !(rate > 0) || !std::isfinite(frame)) return;
    e->trackTime = float(WrapFloat(frame, float(rate * e->animation->duration)) / rate);
    dirty = true;
}

// Takes seconds per frame, the reciprocal of the rate used by the two methods above: 2 s at 1/30 s
// per frame gives 60 frames.
float CSkeletonInstance::GetAnimationFrameCount(double secondsPerFrame, int32_t track) const
{
    const skel::TrackEntry* e = m_state.GetCurrent(track);
    if (!e || !(secondsPerFrame > 0)) return 0;
    return float(e->animation->duration / secondsPerFrame);
}

// A looping track never counts as finished, and neither does an empty one.
bool CSkeletonInstance::IsTrackFinished(int32_t track) const
{
    const skel::TrackEntry* e = m_state.GetCurrent(track);
    return e && !e->loop && e->trackTime >= e->animation->duration;
}

bool CSkeletonInstance::IsTrackLooping(int32_t track) const
{
    const skel::TrackEntry* e = m_state.GetCurrent(track);
    return e && e->loop;
}

// A step backwards moves the track times by hand (the state only runs
// forwards) and fires nothing.
void CSkeletonInstance::StepBackward(float seconds)
{
    // Here seconds is negative, so adding it moves the times back.
    for (int32_t t = 0; t < m_state.TrackCount(); ++t) {
        skel::TrackEntry* e = m_state.GetCurrent(t);
        if (!e) continue;
        e->trackTime += seconds;
        // The animations being faded out also run backwards, held at 0, but the mix time grows by
        // the step's size: a fade goes on towards its end whichever way playback runs.
        for (skel::TrackEntry* from = e->mixingFrom.get(); from; from = from->mixingFrom.get()) {
            from->trackTime = std::max(0.0f, from->trackTime + seconds * from->timeScale);
            e->mixTime += std::fabs(seconds);
        }
        if (e->trackTime < 0) {
            const float duration = e->animation->duration;
            // A looping track re-enters from its end: with a duration of 2 s, -0.5 becomes 1.5,
            // and -2.5 also becomes 1.5 through fmod. A track that does not loop stops at 0.
            e->trackTime = e->loop && duration > 0 ? duration - std::fmod(-e->trackTime, duration) : 0;
        }
        // Keeps the last time level with the track time, so the zero-length state update that
        // follows in Update has no span to fire events from.
        e->lastTime = e->trackTime;
    }
}

// The frame gets the tolerance, while position, scale and angle are compared exactly. Writing the
// frame test as a negated <= makes a NaN frame count as a change.
bool CSkeletonInstance::WouldChange(float frame, float x, float y, float xscale, float yscale, float angle,
                                    float epsilon) const
{
    return dirty || !(std::fabs(frame - m_lastFrame) <= epsilon) || x != m_skeleton.x || y != m_skeleton.y ||
           xscale != m_skeleton.scaleX || yscale != m_skeleton.scaleY || angle != m_angle;
}

// Turns the frame number into a time step, advances the tracks, delivers events, applies the pose
// and recomputes the bounds, in that order. True means a new pose was applied. False means nothing
// changed or the instance was released, in which case it may be deleted by the time this returns.
bool CSkeletonInstance::Update(float frame, float x, float y, float xscale, float yscale, float angle,
                               double secondsPerFrame, const SkeletonInstanceListener* listener, float epsilon)
{
    // Only the outermost Update delivers; every listener call may release
    // the state, which then lives until this call returns.
    const bool outermost = m_updating == 0;
    ++m_updating;
    // Each return has to go through here, or m_updating stays raised and a pending release is
    // never carried out. Nothing may touch the members after it, since it can delete this object.
    auto finish = [this](bool result) {
        if (--m_updating == 0 && m_released) {
            delete this;
            return false;
        }
        return result;
    };
    // Even with nothing to advance, the listener gets its callback and the bounds are recomputed,
    // so bones it moved are taken into account.
    if (!WouldChange(frame, x, y, xscale, yscale, angle, epsilon)) {
        if (listener) {
            if (listener->animationUpdate && outermost) listener->animationUpdate(listener->user);
            if (!m_released) UpdateBounds();
        }
        return finish(false);
    }
    const skel::TrackEntry* track0 = m_state.GetCurrent(0);
    // An unusable frame time becomes 0, which makes the length 0 as well, instead of letting a NaN
    // or infinity into the track times.
    const double perFrame = secondsPerFrame > 0 && std::isfinite(secondsPerFrame) ? secondsPerFrame : 0;
    const float length = track0 && perFrame > 0 ? float(track0->animation->duration / perFrame) : 0;
    // Both ends are wrapped into the animation's length, so the step is measured within one pass;
    // m_lastFrame itself keeps the caller's unwrapped value.
    float f = WrapFloat(frame, length), p = WrapFloat(m_lastFrame, length);
    float seconds = 0;
    // Without a length no step can be worked out from frames, so a dirty state is advanced by one
    // whole second instead.
    if (dirty && length == 0) {
        seconds = 1;
    } else if (std::fabs(frame - m_lastFrame) > epsilon && f != p) {
        // A difference of half the length or more is taken as a wrap and gives direction 0. With
        // length 60, going from 58 to 2 after forward play makes f 62, a step of 4 frames, and the
        // stored direction becomes 0 until the next short step sets it again.
        const bool near = std::fabs(f - p) < length / 2;
        const int32_t direction = p < f && near ? 1 : p > f && near ? -1 : 0;
        // Keep playing the way it went across the wrap.
        if (m_lastDirection == 1 && p > f) f += length;
        else if (m_lastDirection == -1 && p < f) p += length;
        // The sign carries the direction. Turning round after forward play, 30 to 20 of 60, still
        // runs forward once, by 50 frames; the direction stored then is -1, so later steps run
        // backwards.
        seconds = float((f - p) * perFrame);
        m_lastDirection = direction;
        // Updated only when a step is taken, so changes smaller than epsilon add up until they
        // pass it.
        m_lastFrame = frame;
    }
    // After the hand-made step back, the state update below still runs, with a step of 0.
    if (seconds < 0) {
        StepBackward(seconds);
        seconds = 0;
    }
    // Events are gathered into a local list and delivered once the advance is over, so a listener
    // can change tracks without disturbing the state halfway through it.
    const bool deliver = listener && listener->userEvent && outermost;
    std::vector<skel::FiredEvent> events;
    m_state.Update(seconds, deliver ? &events : nullptr);
    // Delivered after the advance, before the pose is applied.
    for (const skel::FiredEvent& e : events) {
        // A listener that released the instance gets no more of the gathered events.
        if (m_released) break;
        listener->userEvent(listener->user, e.track, *e.event);
    }
    if (m_released) return finish(false);
    // Comes after the events, so an animation set by an event listener already shows in this pose.
    m_state.Apply(m_skeleton);
    m_skeleton.x = x;
    m_skeleton.y = y;
    m_skeleton.scaleX = xscale;
    m_skeleton.scaleY = yscale;
    m_angle = angle;
    // Cleared before the callback, so that a listener calling SetAnimationFrame leaves the state
    // dirty for the next Update.
    dirty = false;
    if (listener && listener->animationUpdate && outermost) listener->animationUpdate(listener->user);
    // After the callback, so that bones the listener changed are in the bounds.
    if (!m_released) UpdateBounds();
    return finish(true);
}

// The bones are posed without the instance's angle; only the bounds are turned, about the
// skeleton's position. Hit tests against m_bounds can therefore use room coordinates directly,
// while FindSlotsAt, which works from the bones, has to turn its point back first.
void CSkeletonInstance::UpdateBounds()
{
    m_skeleton.UpdateWorldTransform();
    m_bounds.Update(m_skeleton);
    m_bounds.Rotate(m_skeleton.x, m_skeleton.y, -m_angle);
}

// A listener may call this from inside Update. The instance is then only marked, and the outermost
// Update deletes it on its way out.
void CSkeletonInstance_Release(CSkeletonInstance* instance)
{
    if (!instance) return;
    if (instance->m_updating > 0) {
        instance->m_released = true;
        return;
    }
    delete instance;
}

// A null name selects the default skin. An unknown name changes nothing and returns false.
bool CSkeletonInstance::SetSkin(const char* name)
{
    const skel::Skin* skin = name ? m_data.FindSkin(name) : m_data.defaultSkin;
    if (!skin) return false;
    // Choosing the current skin again keeps attachments set on the slots by hand. A custom skin is
    // excluded from this shortcut because its name may equal that of a skin in the data.
    if (!m_customSkin && m_skeleton.skin && m_skeleton.skin->name == skin->name) return true;
    m_skeleton.SetSkin(skin);
    m_skeleton.SetSlotsToSetupPose();
    // Only now that no slot shows its attachments.
    DropCustomSkin();
    return true;
}

std::string CSkeletonInstance::GetSkinName() const
{
    return m_skeleton.skin ? m_skeleton.skin->name : std::string();
}

// The new skin owns copies of the attachments, so it does not depend on the source skins' entries.
// Names that are not found are logged and skipped; if none is found the skin comes out empty, not
// null.
std::unique_ptr<skel::Skin> CSkeletonInstance::CreateSkin(const std::string& name,
                                                          const std::vector<std::string>& skins) const
{
    auto skin = std::make_unique<skel::Skin>();
    skin->name = name;
    for (const std::string& from : skins) {
        const skel::Skin* source = m_data.FindSkin(from);
        if (!source) {
            DebugConsole.Output("Skin %s not found in skeleton\n", from.c_str());
            continue;
        }
        for (const skel::Skin::Entry& e : source->entries)
            skin->entries.push_back(
                skel::Skin::Entry{e.slot, e.name, std::make_unique<skel::Attachment>(*e.attachment)});
    }
    // Of entries for the same slot and name, the first named skin's stays.
    std::stable_sort(skin->entries.begin(), skin->entries.end(),
                     [](const skel::Skin::Entry& a, const skel::Skin::Entry& b) {
                         return a.slot != b.slot ? a.slot < b.slot : a.name < b.name;
                     });
    // Removes only neighbours that match, which is why the sort comes first. If two named skins
    // both fill slot 3 under "arm", the stable sort keeps the first skin's entry in front and the
    // second one is erased.
    skin->entries.erase(std::unique(skin->entries.begin(), skin->entries.end(),
                                    [](const skel::Skin::Entry& a, const skel::Skin::Entry& b) {
                                        return a.slot == b.slot && a.name == b.name;
                                    }),
                        skin->entries.end());
    return skin;
}

bool CSkeletonInstance::SetCustomSkin(CSkeletonSkin* skin)
{
    if (!skin || !skin->shared || !skin->shared->skin) return false;
    // Skin entries refer to slots by index, and those indices have meaning only within the
    // skeleton data the skin was made for.
    if (skin->shared->dataSerial != m_data.serial) {
        DebugConsole.Output("skeleton_skin_set: the skin was made for another skeleton\n");
        return false;
    }
    ShowCustomSkin(skin->shared);
    return true;
}

// Showing the skin already in use returns early and so keeps the slots' attachments. Otherwise the
// old skin is held in a local until the slots have been reset, since they may point at attachments
// it owns.
void CSkeletonInstance::ShowCustomSkin(const std::shared_ptr<SkeletonSkinShared>& skin)
{
    if (m_customSkin == skin) return;
    SkeletonSkin_AddUser(*skin);
    const std::shared_ptr<SkeletonSkinShared> old = std::move(m_customSkin);
    m_customSkin = skin;
    m_skeleton.SetSkin(skin->skin.get());
    m_skeleton.SetSlotsToSetupPose();
    if (old) SkeletonSkin_RemoveUser(*old);
}

// Call it only once the slots no longer show this skin's attachments: letting go of the last
// reference frees them.
void CSkeletonInstance::DropCustomSkin()
{
    if (!m_customSkin) return;
    SkeletonSkin_RemoveUser(*m_customSkin);
    m_customSkin.reset();
}

// Looks in the current skin first, then in the data's skins in their order, then among the custom
// attachments; customOnly skips the first two. A null attachment empties the slot. If nothing is
// found the slot keeps what it shows.
bool CSkeletonInstance::SetAttachment(const char* slotName, const char* attachment, bool customOnly)
{
    if (!m_skeleton.skin) {
        DebugConsole.Output("Skeleton instance has no skin set so cannot set attachment \"%s\" on slot \"%s\"\n",
                            attachment ? attachment : "", slotName ? slotName : "");
        return false;
    }
    const int32_t slot = m_data.FindSlot(slotName ? slotName : "");
    if (slot < 0) return false;
    if (!attachment) {
        m_skeleton.slots[size_t(slot)].attachment = nullptr;
        return true;
    }
    const skel::Attachment* found = nullptr;
    if (!customOnly) {
        found = m_skeleton.skin->Find(slot, attachment);
        for (size_t i = 0; !found && i < m_data.skins.size(); ++i) found = m_data.skins[i]->Find(slot, attachment);
    }
    for (size_t i = 0; !found && i < m_custom.size(); ++i)
        if (m_custom[i].source.name == attachment) found = m_custom[i].attachment.get();
    if (!found) return false;
    m_skeleton.slots[size_t(slot)].attachment = found;
    return true;
}

// Custom attachments are not tied to a slot, so they match whatever slot name is given, even an
// unknown one. For the rest, the slot must exist and one of the data's skins must hold the name
// for it.
bool CSkeletonInstance::FindAttachment(const char* slotName, const char* attachment, bool customOnly) const
{
    if (!attachment) return false;
    for (const CustomAttachment& c : m_custom)
        if (c.source.name == attachment) return true;
    const int32_t slot = m_data.FindSlot(slotName ? slotName : "");
    if (slot < 0 || customOnly) return false;
    for (const auto& skin : m_data.skins)
        if (skin->Find(slot, attachment)) return true;
    return false;
}

// The stored pointers are compared, not followed: if the sprite was replaced or its frame now has
// another page entry, the attachment is stale. The frame index was already brought into range when
// the attachment was added.
bool CSkeletonInstance::CustomAttachment::Live() const
{
    const CSprite* now = Sprite_Data(source.sprite);
    return now && now == sprite && size_t(source.frame) < now->frames.size() &&
           now->frames[size_t(source.frame)] == entry;
}

namespace {

// Frees just the small wrapper made in AddAttachmentFromSprite. The page entry it points to
// belongs to the sprite.
void DisposeCustomPage(skel::AtlasPage& page, void*)
{
    delete static_cast<SkeletonPageTexture*>(page.rendererObject);
    page.rendererObject = nullptr;
}

}  // namespace

// Builds a one-page atlas with a region attachment on it and files both under source.name. That
// name is unique within m_custom: an existing one is either replaced or reported as Duplicate
// before anything is built.
CSkeletonInstance::CustomResult CSkeletonInstance::AddAttachmentFromSprite(const SkeletonAttachmentSource& source,
                                                                           bool replace)
{
    const CSprite* sprite = Sprite_Data(source.sprite);
    const char* spriteName = sprite && sprite->name ? sprite->name : "";
    if (!sprite || sprite->frames.empty()) {
        DebugConsole.Output("ERROR: Sprite '%s' is not valid for use as an attachment\n", spriteName);
        return CustomResult::NotValid;
    }
    const int64_t count = int64_t(sprite->frames.size());
    // Wraps in both directions: with 4 frames, 5 becomes 1 and -1 becomes 3. The 64-bit sums keep
    // extreme frame numbers from overflowing.
    const int32_t frame = int32_t(((int64_t(source.frame) % count) + count) % count);
    const TexturePageEntry* entry = sprite->frames[size_t(frame)];
    if (!entry || entry->sourceWidth <= 0 || entry->sourceHeight <= 0) {
        DebugConsole.Output("ERROR: Sprite '%s' is not valid for use as an attachment\n", spriteName);
        return CustomResult::NotValid;
    }
    auto old = std::find_if(m_custom.begin(), m_custom.end(),
                            [&](const CustomAttachment& c) { return c.source.name == source.name; });
    if (old != m_custom.end() && !replace) return CustomResult::Duplicate;
    // Cropping only earns a warning; the attachment is still made, at the cropped size.
    if (entry->sourceWidth != entry->originalWidth || entry->sourceHeight != entry->originalHeight)
        DebugConsole.Output("WARNING: Sprite '%s' is cropped, sprites used by Spine must be uncropped\n", spriteName);

    CustomAttachment made;
    made.source = source;
    made.source.frame = frame;
    made.sprite = sprite;
    made.entry = entry;
    // One page: the frame's rectangle of its texture page.
    made.atlas = std::make_unique<skel::Atlas>();
    made.atlas->dispose = DisposeCustomPage;
    skel::AtlasPage page;
    page.name = spriteName;
    page.width = entry->sourceWidth;
    page.height = entry->sourceHeight;
    auto* texture = new SkeletonPageTexture;
    texture->entry = entry;
    texture->notOwned = true;
    page.rendererObject = texture;
    made.atlas->pages.push_back(std::move(page));
    skel::AtlasRegion region;
    region.name = source.name;
    region.width = region.originalWidth = entry->sourceWidth;
    region.height = region.originalHeight = entry->sourceHeight;
    // The region spans the whole page, because the page stands for the frame's own rectangle and
    // not for the full texture page.
    region.u2 = region.v2 = 1;
    made.atlas->regions.push_back(region);

    auto a = std::make_unique<skel::Attachment>();
    a->type = skel::AttachmentType::Region;
    a->name = a->path = source.name;
    // Points into the atlas's region list, so no region may be added after this. Moving the record
    // is fine, as the atlas itself stays put on the heap.
    a->region = &made.atlas->regions[0];
    a->x = source.x - float(entry->targetX);
    a->y = source.y - float(entry->targetY);
    a->scaleX = source.xscale;
    a->scaleY = source.yscale;
    a->rotation = source.angle;
    a->width = float(entry->sourceWidth);
    a->height = float(entry->sourceHeight);
    // Red is in the low byte of the colour, and alpha comes separately as a float: colour 0x0000FF
    // gives red 1, green 0 and blue 0.
    a->color = skel::Color{float(source.colour & 0xFF) / 255.0f, float((source.colour >> 8) & 0xFF) / 255.0f,
                           float((source.colour >> 16) & 0xFF) / 255.0f, source.alpha};
    // The offsets depend on the position, scale, rotation and size set above, so this has to come
    // last.
    skel::RegionAttachment_UpdateOffsets(*a);
    made.attachment = std::move(a);

    if (old != m_custom.end()) {
        // Slots hold plain pointers. They are moved to the new attachment before the assignment
        // below frees the old one.
        for (skel::Slot& slot : m_skeleton.slots)
            if (slot.attachment == old->attachment.get()) slot.attachment = made.attachment.get();
        *old = std::move(made);
    } else {
        // The list may reallocate, but slots point at the attachments on the heap, which do not
        // move with it.
        m_custom.push_back(std::move(made));
    }
    return CustomResult::Added;
}

bool CSkeletonInstance::DestroyCustomAttachment(const std::string& name)
{
    auto it = std::find_if(m_custom.begin(), m_custom.end(),
                           [&](const CustomAttachment& c) { return c.source.name == name; });
    if (it == m_custom.end()) return false;
    // Slots showing it are emptied first; erasing the record frees the attachment they point to.
    for (skel::Slot& slot : m_skeleton.slots)
        if (slot.attachment == it->attachment.get()) slot.attachment = nullptr;
    m_custom.erase(it);
    return true;
}

// Pairs slots by index and recognises the other's custom attachments by pointer, then sets this
// instance's own one of the same name. Passing customOnly keeps a skin attachment with that name
// from being picked. A name this instance lacks leaves the slot unchanged.
void CSkeletonInstance::ShowCustomAttachmentsOf(const CSkeletonInstance& other)
{
    const size_t slots = std::min(m_skeleton.slots.size(), other.m_skeleton.slots.size());
    for (size_t i = 0; i < slots; ++i) {
        const skel::Attachment* a = other.m_skeleton.slots[i].attachment;
        const bool custom = a && std::any_of(other.m_custom.begin(), other.m_custom.end(),
                                             [a](const CustomAttachment& c) { return c.attachment.get() == a; });
        if (custom) SetAttachment(m_data.slots[i].name.c_str(), a->name.c_str(), true);
    }
}

// Null means a custom attachment whose sprite frame is no longer the one it was built from, so the
// caller must be ready for it. An attachment not found in m_custom is taken to belong to the
// sprite's atlas.
const skel::Atlas* CSkeletonInstance::AtlasFor(const skel::Attachment& attachment,
                                               const skel::Atlas* spriteAtlas) const
{
    for (const CustomAttachment& c : m_custom)
        if (c.attachment.get() == &attachment) return c.Live() ? c.atlas.get() : nullptr;
    return spriteAtlas;
}

std::string CSkeletonInstance::GetAttachmentName(const char* slotName) const
{
    const int32_t slot = m_data.FindSlot(slotName ? slotName : "");
    if (slot < 0) return std::string();
    const skel::Attachment* a = m_skeleton.slots[size_t(slot)].attachment;
    return a ? a->name : std::string();
}

namespace {

// Cuts off instead of rounding: 0.5 gives 127.
uint32_t Channel(float value) { return uint32_t(std::clamp(value, 0.0f, 1.0f) * 255.0f); }

}  // namespace

// Blue, green and red from high to low under a fixed top byte of 0xFF; the slot's real alpha comes
// from GetSlotAlpha. An unknown slot reads as white.
uint32_t CSkeletonInstance::GetSlotColour(const char* slotName) const
{
    const int32_t slot = m_data.FindSlot(slotName ? slotName : "");
    if (slot < 0) return 0xFFFFFFFFu;
    const skel::Color& c = m_skeleton.slots[size_t(slot)].color;
    return 0xFF000000u + (Channel(c.b) << 16) + (Channel(c.g) << 8) + Channel(c.r);
}

float CSkeletonInstance::GetSlotAlpha(const char* slotName) const
{
    const int32_t slot = m_data.FindSlot(slotName ? slotName : "");
    return slot < 0 ? 1.0f : m_skeleton.slots[size_t(slot)].color.a;
}

// The top byte is ignored and the slot's alpha is left as it is.
void CSkeletonInstance::SetSlotColour(const char* slotName, uint32_t colour)
{
    const int32_t slot = m_data.FindSlot(slotName ? slotName : "");
    if (slot < 0) return;
    skel::Color& c = m_skeleton.slots[size_t(slot)].color;
    c.r = float(colour & 0xFF) / 255.0f;
    c.g = float((colour >> 8) & 0xFF) / 255.0f;
    c.b = float((colour >> 16) & 0xFF) / 255.0f;
}

void CSkeletonInstance::SetSlotAlpha(const char* slotName, float alpha)
{
    const int32_t slot = m_data.FindSlot(slotName ? slotName : "");
    if (slot >= 0) m_skeleton.slots[size_t(slot)].color.a = alpha;
}

// Converts event times to frames: at rate 30, an event at 0.5 s is frame 15. The list is cleared
// first, so it is empty whenever this returns false. Frames follow the order of the timelines and
// are not sorted.
bool CSkeletonInstance::GetEventFrames(const char* animationName, const char* event, double rate,
                                       std::vector<double>* frames) const
{
    const std::string name = animationName ? animationName : "";
    const std::string eventName = event ? event : "";
    frames->clear();
    const skel::Animation* animation = m_data.FindAnimation(name);
    if (!animation) {
        DebugConsole.Output("WARNING: Could not find animation \"%s\"\n", name.c_str());
        return false;
    }
    if (animation->timelines.empty()) {
        DebugConsole.Output("WARNING: Animation \"%s\" has no timelines\n", name.c_str());
        return false;
    }
    bool anyEvents = false;
    for (const skel::Timeline& t : animation->timelines) {
        if (t.type != skel::TimelineType::Event) continue;
        // Remembered separately so that an animation without events and one lacking just this
        // event give different warnings.
        anyEvents = anyEvents || !t.events.empty();
        for (const skel::Event& e : t.events)
            if (e.data && e.data->name == eventName) frames->push_back(rate * double(e.time));
    }
    if (!anyEvents) {
        DebugConsole.Output("WARNING: Could not find any events in animation \"%s\"\n", name.c_str());
        return false;
    }
    if (frames->empty()) {
        DebugConsole.Output("WARNING: Could not find event with name \"%s\" in animation \"%s\"\n",
                            eventName.c_str(), name.c_str());
        return false;
    }
    return true;
}

// Recomputes the bounds first, so bone changes made since the last Update count. With no bounding
// polygons the outputs are not written.
bool CSkeletonInstance::GetMinMax(float* minX, float* minY, float* maxX, float* maxY)
{
    UpdateBounds();
    if (m_bounds.Count() == 0) return false;
    *minX = m_bounds.minX;
    *minY = m_bounds.minY;
    *maxX = m_bounds.maxX;
    *maxY = m_bounds.maxY;
    return true;
}

namespace {

// Whether the point lies on one side of every edge of the closed polygon.
bool ConvexHolds(const float* v, size_t count, float px, float py)
{
    bool negative = false, positive = false;
    for (size_t i = 0; i < count; ++i) {
        const size_t j = (i + 1) % count;
        // The cross product's sign tells the side of the edge. For the square (0,0) (1,0) (1,1)
        // (0,1), the point (0.5,0.5) gives -0.5 at each edge and is held, while (2,0.5) gives -0.5
        // and then 1 and is not. A point on an edge gives 0, which counts for neither side; either
        // winding works.
        const float e = (v[2 * j + 1] - v[2 * i + 1]) * (px - v[2 * i]) - (v[2 * j] - v[2 * i]) * (py - v[2 * i + 1]);
        negative = negative || e < 0;
        positive = positive || e > 0;
    }
    return !(negative && positive);
}

}  // namespace

// Names the slots whose attachment covers the point, the last drawn first. The test is on shapes,
// not pixels, so a transparent part of an image still counts. Attachments other than regions,
// meshes and bounding boxes are passed over.
std::vector<std::string> CSkeletonInstance::FindSlotsAt(float x, float y)
{
    m_skeleton.UpdateWorldTransform();
    // Into the unrotated pose: the inverse of the -angle turn of drawing.
    if (m_angle != 0) {
        // At 90 degrees, a point 1 to the right of the origin moves to 1 further along y.
        const float r = m_angle * float(M_PI / 180.0);
        const float c = std::cos(r), s = std::sin(r);
        const float dx = x - m_skeleton.x, dy = y - m_skeleton.y;
        x = m_skeleton.x + dx * c - dy * s;
        y = m_skeleton.y + dx * s + dy * c;
    }
    std::vector<int32_t> hits;
    std::vector<float> world;
    for (const int32_t index : m_skeleton.drawOrder) {
        const skel::Slot& slot = m_skeleton.slots[size_t(index)];
        const skel::Attachment* a = slot.attachment;
        if (!a) continue;
        bool hit = false;
        if (a->type == skel::AttachmentType::Region) {
            float corners[8];
            skel::Region_WorldVertices(*a, m_skeleton.bones[size_t(slot.data->bone)], corners);
            hit = ConvexHolds(corners, 4, x, y);
        } else if (a->type == skel::AttachmentType::Mesh || a->type == skel::AttachmentType::BoundingBox) {
            // The length counts floats, two per vertex, which is why the polygon test gets half of
            // it and the triangle indices below are doubled.
            world.resize(size_t(a->worldVerticesLength));
            skel::Vertex_WorldVertices(*a, m_skeleton, slot, world.data());
            // A bounding box may be concave, so it needs the general polygon test; a mesh is tried
            // triangle by triangle, where the convex test is enough.
            if (a->type == skel::AttachmentType::BoundingBox) {
                hit = skel::Polygon_ContainsPoint(world.data(), world.size() / 2, x, y);
            } else {
                for (size_t t = 0; !hit && t + 2 < a->triangles.size(); t += 3) {
                    const float tri[6] = {world[2 * a->triangles[t]], world[2 * a->triangles[t] + 1],
                                          world[2 * a->triangles[t + 1]], world[2 * a->triangles[t + 1] + 1],
                                          world[2 * a->triangles[t + 2]], world[2 * a->triangles[t + 2] + 1]};
                    hit = ConvexHolds(tri, 3, x, y);
                }
            }
        }
        if (hit) hits.push_back(index);
    }
    std::vector<std::string> names;
    // Hits were gathered in draw order, so reading them backwards puts the topmost slot first.
    for (auto it = hits.rbegin(); it != hits.rend(); ++it) names.push_back(m_data.slots[size_t(*it)].name);
    return names;
}

// World values come from the bone's matrix as last computed and do not include the instance's
// angle. An unknown bone returns false and leaves the output untouched.
bool CSkeletonInstance::GetBoneState(const char* boneName, BoneState* out) const
{
    const int32_t index = m_data.FindBone(boneName ? boneName : "");
    if (index < 0) return false;
    const skel::Bone& b = m_skeleton.bones[size_t(index)];
    constexpr float kDeg = float(180.0 / M_PI);
    out->x = b.x;
    out->y = b.y;
    out->angle = b.rotation;
    out->xscale = b.scaleX;
    out->yscale = b.scaleY;
    out->worldX = b.worldX;
    out->worldY = b.worldY;
    // The columns (a, c) and (b, d) are the bone's two axes: a = 0 and c = 2 give an x angle of 90
    // degrees and an x scale of 2. As lengths, the world scales are never negative, so a mirrored
    // bone shows in its angles instead.
    out->worldAngleX = std::atan2(b.c, b.a) * kDeg;
    out->worldAngleY = std::atan2(b.d, b.b) * kDeg;
    out->worldScaleX = std::sqrt(b.a * b.a + b.c * b.c);
    out->worldScaleY = std::sqrt(b.b * b.b + b.d * b.d);
    out->appliedAngle = b.arotation;
    out->parent = b.data->parent >= 0 ? m_data.bones[size_t(b.data->parent)].name : std::string();
    return true;
}

// Fields that are not set keep their current value. Position can be given locally or in world
// terms; a world position that differs from the present one wins, and the local one is then
// ignored.
bool CSkeletonInstance::SetBoneState(const char* boneName, const BoneChange& change)
{
    const int32_t index = m_data.FindBone(boneName ? boneName : "");
    if (index < 0) return false;
    skel::Bone& b = m_skeleton.bones[size_t(index)];
    if (change.angle) b.rotation = *change.angle;
    if (change.xscale) b.scaleX = *change.xscale;
    if (change.yscale) b.scaleY = *change.yscale;
    const float wx = change.worldX ? *change.worldX : b.worldX;
    const float wy = change.worldY ? *change.worldY : b.worldY;
    // The tolerance lets a caller read the whole state, change only x or y and write it all back:
    // the unchanged world position is not mistaken for a move.
    if (std::fabs(wx - b.worldX) <= 0.01f && std::fabs(wy - b.worldY) <= 0.01f) {
        if (change.x) b.x = *change.x;
        if (change.y) b.y = *change.y;
    } else {
        // Into the parent's space; a root's parent space is the skeleton's.
        float pa = m_skeleton.scaleX, pb = 0, pc = 0, pd = m_skeleton.yDown ? -m_skeleton.scaleY : m_skeleton.scaleY;
        float px = m_skeleton.x, py = m_skeleton.y;
        if (b.data->parent >= 0) {
            const skel::Bone& p = m_skeleton.bones[size_t(b.data->parent)];
            pa = p.a;
            pb = p.b;
            pc = p.c;
            pd = p.d;
            px = p.worldX;
            py = p.worldY;
        }
        const float det = pa * pd - pb * pc;
        // Inverts the parent's 2x2 matrix. With scale 2 on both axes and the parent at (10,10),
        // world (14,10) gives dx 4, det 4 and a local x of 2. A parent scaled to zero has no
        // inverse, so the bone keeps its old position.
        if (det != 0) {
            const float dx = wx - px, dy = wy - py;
            b.x = (dx * pd - dy * pb) / det;
            b.y = (dy * pa - dx * pc) / det;
        }
    }
    // Makes the new world values readable at once; m_bounds is not refreshed until UpdateBounds
    // runs.
    m_skeleton.UpdateWorldTransform();
    return true;
}

// This and the tests below use the bounds as last computed, without refreshing them.
bool CSkeletonInstance::BoundsHitPoint(float x, float y) const { return m_bounds.ContainsPoint(x, y); }

bool CSkeletonInstance::BoundsHitLine(float x1, float y1, float x2, float y2) const
{
    // The second test catches a line lying wholly inside a polygon, which crosses no edge; one end
    // is enough, because both ends are then inside.
    return m_bounds.IntersectsSegment(x1, y1, x2, y2) || m_bounds.ContainsPoint(x1, y1);
}

// Corners may come in any order. Cheap rejection by the overall box comes first, then edge
// crossings, then the cases where one shape lies inside the other.
bool CSkeletonInstance::BoundsHitRectangle(float left, float top, float right, float bottom) const
{
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    if (m_bounds.Count() == 0 || right < m_bounds.minX || left > m_bounds.maxX || bottom < m_bounds.minY ||
        top > m_bounds.maxY)
        return false;
    if (m_bounds.IntersectsSegment(left, top, right, top) || m_bounds.IntersectsSegment(right, top, right, bottom) ||
        m_bounds.IntersectsSegment(right, bottom, left, bottom) || m_bounds.IntersectsSegment(left, bottom, left, top))
        return true;
    // No edge crosses: one holds the other, or they are apart.
    if (m_bounds.ContainsPoint(left, top)) return true;
    // With no crossing, a polygon is wholly inside the rectangle or wholly outside it, so its
    // first vertex decides.
    for (size_t i = 0; i < m_bounds.Count(); ++i) {
        const std::vector<float>& v = m_bounds.Polygon(i).vertices;
        if (v.size() >= 2 && v[0] >= left && v[0] <= right && v[1] >= top && v[1] <= bottom) return true;
    }
    return false;
}

namespace {

// Whether the segment comes within distance 1 of the origin.
bool SegmentNearOrigin(double x0, double y0, double x1, double y1)
{
    const double dx = x1 - x0, dy = y1 - y0, length = dx * dx + dy * dy;
    // Finds the segment's point nearest the origin by projection, clamped to its ends. From
    // (-2,0.5) to (2,0.5), t is 0.5 and the point is (0,0.5), at squared distance 0.25. Here
    // length is squared too, and 0 means both ends coincide, so the first end is used.
    const double t = length > 0 ? std::clamp(-(x0 * dx + y0 * dy) / length, 0.0, 1.0) : 0.0;
    const double px = x0 + t * dx, py = y0 + t * dy;
    return px * px + py * py <= 1.0;
}

}  // namespace

// The ellipse fills the box from (x1, y1) to (x2, y2). Unlike the rectangle test, the corners must
// be in order: reversed, flat, NaN or infinite boxes hit nothing.
bool CSkeletonInstance::BoundsHitEllipse(float x1, float y1, float x2, float y2) const
{
    if (m_bounds.Count() == 0 || !(x1 <= x2) || !(y1 <= y2)) return false;
    const double cx = (double(x1) + x2) / 2, cy = (double(y1) + y2) / 2;
    const double rx = (double(x2) - x1) / 2, ry = (double(y2) - y1) / 2;
    if (!(rx > 0) || !(ry > 0) || !std::isfinite(rx) || !std::isfinite(ry)) return false;
    // In the ellipse's unit space it is the unit disc: a polygon meets it
    // when it holds the centre or one of its edges comes within 1 of it.
    for (size_t i = 0; i < m_bounds.Count(); ++i) {
        const std::vector<float>& v = m_bounds.Polygon(i).vertices;
        const size_t n = v.size() / 2;
        bool inside = false;
        // j trails k, starting at the last vertex so that the closing edge is tested as well. An
        // empty polygon never enters the loop, so the wrapped n - 1 is not used.
        for (size_t k = 0, j = n - 1; k < n; j = k++) {
            const double xk = (v[2 * k] - cx) / rx, yk = (v[2 * k + 1] - cy) / ry;
            const double xj = (v[2 * j] - cx) / rx, yj = (v[2 * j + 1] - cy) / ry;
            if (SegmentNearOrigin(xj, yj, xk, yk)) return true;
            // Even-odd count of the edges crossed by a ray from the centre towards +x. The first
            // test demands ends on different sides of the axis, which also keeps the division away
            // from zero.
            if ((yk > 0) != (yj > 0) && 0 < (xj - xk) * (0 - yk) / (yj - yk) + xk) inside = !inside;
        }
        if (inside) return true;
    }
    return false;
}

// Tests the other's edges against this one's polygons, then containment both ways. Each instance
// contributes its bounds from its own last refresh, so both should be up to date before the call.
bool CSkeletonInstance::BoundsHitSkeleton(const CSkeletonInstance& other) const
{
    const skel::SkeletonBounds& b = other.m_bounds;
    if (m_bounds.Count() == 0 || b.Count() == 0 || b.maxX < m_bounds.minX || b.minX > m_bounds.maxX ||
        b.maxY < m_bounds.minY || b.minY > m_bounds.maxY)
        return false;
    for (size_t i = 0; i < b.Count(); ++i) {
        const std::vector<float>& v = b.Polygon(i).vertices;
        const size_t n = v.size() / 2;
        for (size_t k = 0; k < n; ++k) {
            const size_t j = (k + 1) % n;
            if (m_bounds.IntersectsSegment(v[2 * k], v[2 * k + 1], v[2 * j], v[2 * j + 1])) return true;
        }
        // Wholly inside this one.
        if (n > 0 && m_bounds.ContainsPoint(v[0], v[1])) return true;
    }
    // This one wholly inside the other.
    for (size_t i = 0; i < m_bounds.Count(); ++i) {
        // One vertex per polygon is enough, as any crossing has already returned true above.
        const std::vector<float>& v = m_bounds.Polygon(i).vertices;
        if (v.size() >= 2 && b.ContainsPoint(v[0], v[1])) return true;
    }
    return false;
}
