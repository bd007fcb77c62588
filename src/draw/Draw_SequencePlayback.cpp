// What playing sequences reach of sounds and game instances: the hooks of
// sequence/Sequence_Playback.h, installed with the element hooks.
#include "draw/Draw_SequenceElements.h"

#include "instance/CInstance.h"
#include "instance/Instance_Commands.h"
#include "script/GC_Barrier.h"
#include "sequence/Sequence_Model.h"
#include "sequence/Sequence_Playback.h"
#include "sound/Audio_Emitter.h"
#include "sound/Audio_Play.h"
#include "sound/Audio_Properties.h"
#include "sound/Audio_Voice.h"

namespace {

// Connects sequence playback to sounds and game instances through small adapter functions, which
// Draw_InstallSequencePlaybackHooks stores in a single hook table. Playback refers to voices,
// emitters and instances by id, and the instance functions look the id up on each call, so an
// instance that has gone yields false, -1 or no action. The two flags joined here are set together
// when an instance is bound to a sequence, but can be cleared separately.
constexpr uint32_t kSequenceBound = INSTANCE_IN_SEQUENCE | INSTANCE_SEQUENCE_CONTROLLED;

int32_t PlayOnEmitter(int32_t emitter, int32_t sound, bool loop)
{
    AudioPlayParams request;
    AudioPlayParams_InitOnEmitter(request, emitter, sound, loop, 1.0);
    return AudioPlayParams_Play(request);
}

void SetTrackPosition(int32_t voice, double seconds)
{
    // A voice of -1 is ignored here, so the caller need not test for it.
    if (voice != -1) Audio_SoundSetTrackPosition(voice, float(seconds));
}

// Sequences place sounds in two dimensions, so z stays 0.
void SetEmitter(int32_t emitter, float gain, float pitch, float x, float y)
{
    Audio_SetEmitterGain(emitter, gain);
    Audio_SetEmitterPitch(emitter, pitch);
    Audio_SetEmitterPosition(emitter, x, y, 0);
}

// The instance is the owner's from before its creation events; a missing
// object is the creation's runtime error.
int32_t CreateInstance(int32_t object, int32_t layerId, CSequenceInstance* owner)
{
    // Creation events can run game code, so the owner is kept rooted until the new instance is
    // made.
    GCRootScope keep(owner);
    CInstance* made = Instance_CreateForSequence(object, layerId, owner);
    return made ? made->id : -1;
}

// Stricter than a plain lookup: an instance that can still be found but is already marked by the
// gone mask counts as missing.
bool InstanceExists(int32_t id)
{
    const CInstance* i = CInstance_Find(id);
    return i && !i->Has(kInstanceGoneMask);
}

void DestroyInstance(int32_t id)
{
    if (CInstance* i = CInstance_Find(id)) Instance_Destroy(i);
}

// With an owner this binds the instance; with null it unbinds it, and only then does clearControl
// matter.
void BindInstance(int32_t id, CSequenceInstance* owner, bool clearControl)
{
    CInstance* i = CInstance_Find(id);
    if (!i) return;
    if (owner) {
        i->instanceFlags |= kSequenceBound;
        i->sequenceInstance = owner;
        // The collector has to be told of the new reference from instance to owner, or it could
        // miss that the owner is still in use. Storing null below adds no reference and needs no
        // barrier.
        GC_WriteBarrier(i, owner);
        return;
    }
    // Without clearControl only INSTANCE_IN_SEQUENCE is removed, and INSTANCE_SEQUENCE_CONTROLLED
    // stays as it was.
    i->instanceFlags &= ~uint32_t(clearControl ? kSequenceBound : INSTANCE_IN_SEQUENCE);
    i->sequenceInstance = nullptr;
}

void SetVisible(int32_t id, bool visible)
{
    CInstance* i = CInstance_Find(id);
    if (!i || i->Has(INSTANCE_VISIBLE) == visible) return;
    if (visible) i->instanceFlags |= INSTANCE_VISIBLE;
    else i->instanceFlags &= ~uint32_t(INSTANCE_VISIBLE);
}

// Each flag in the drive guards its own group of values. A group that is not flagged leaves the
// instance's present values in place, so tracks that do not animate a property never reset it.
void DriveInstance(int32_t id, const SequenceInstanceDrive& d)
{
    CInstance* i = CInstance_Find(id);
    if (!i) return;
    if (d.position) i->SetPosition(d.x, d.y);
    if (d.angle) i->SetImageAngle(d.imageAngle);
    if (d.scale) {
        i->SetImageXScale(d.xscale);
        i->SetImageYScale(d.yscale);
    }
    if (d.colour) {
        // Blend and alpha are written straight to their fields, so the simple-draw flag is
        // refreshed by hand after each.
        i->imageBlend = d.blend;
        i->UpdateSimpleDrawFlag();
        i->imageAlpha = d.alpha;
        i->UpdateSimpleDrawFlag();
    }
    if (d.imageSpeed) i->imageSpeed = d.speed;
    if (d.imageIndex) i->SetImageIndex(d.index);
}

int32_t InstanceSprite(int32_t id)
{
    const CInstance* i = CInstance_Find(id);
    return i ? i->spriteIndex : -1;
}

}  // namespace

void Draw_InstallSequencePlaybackHooks()
{
    SequencePlaybackHooks& h = Sequence_PlaybackHooks();
    h.createEmitter = Audio_CreateEmitter;
    h.emitterExists = Audio_EmitterExists;
    h.emitterSerial = Audio_EmitterSerial;
    h.freeEmitter = Audio_FreeEmitter;
    h.playOnEmitter = PlayOnEmitter;
    h.setTrackPosition = SetTrackPosition;
    h.setEmitter = SetEmitter;
    h.stopSound = Audio_StopSound;
    h.pauseSound = Audio_PauseSound;
    h.resumeSound = Audio_ResumeSound;
    h.isPaused = Audio_IsPaused;
    h.createInstance = CreateInstance;
    h.instanceExists = InstanceExists;
    h.destroyInstance = DestroyInstance;
    h.bindInstance = BindInstance;
    h.setVisible = SetVisible;
    h.driveInstance = DriveInstance;
    h.instanceSprite = InstanceSprite;
}
