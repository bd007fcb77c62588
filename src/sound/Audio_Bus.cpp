// The bus buffers, the AudioBus object and its properties, the bus manager
// and the per-block bus processing.
#include "sound/Audio_Bus.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "host/Error.h"
#include "host/Memory_Manager.h"
#include "script/GC_Barrier.h"
#include "script/Object_Family.h"
#include "script/Object_Semantics.h"
#include "script/Object_Table.h"
#include "script/Object_Teardown.h"
#include "script/RefArray.h"
#include "script/Variable_Access.h"
#include "sound/Audio_EffectStruct.h"
#include "sound/Audio_Emitter.h"
#include "sound/Audio_Main.h"
#include "sound/VXOpenAL.h"

// Mixes the audio buses and gives game code its handle on them. For a block, PrepareBuffers sizes
// and clears the buffers, then ProcessBuses sends the created buses through their effects and gain
// into the main bus, and that one on to the output. The property accessors change bypass and gain
// without the audio lock, but effect slots under it. The manager holds created buses by plain
// pointer while the collector owns them, so BeforeDestroy has to take a bus off the list and hand
// its emitters to the main bus before the bus is deleted. Some paths take Audio_Lock while already
// holding it, so it must be re-entrant.
AudioBuffer::~AudioBuffer() { MemoryManager::Free(m_data); }

// Sets the shape and leaves the buffer silent; old samples are not kept. Memory is reused while
// both dimensions fit the recorded capacity, so repeated calls with one size do not allocate.
void AudioBuffer::Resize(size_t channels, size_t frames)
{
    if (channels < 1) channels = 1;
    if (frames < 1) frames = 1;
    // Each dimension is compared on its own: a buffer of 2 by 512 asked for 1 by 1024 is
    // reallocated, although the sample count is the same.
    if (m_capacityChannels < channels || m_capacityFrames < frames) {
        MemoryManager::Free(m_data);
        m_data = static_cast<float*>(
            MemoryManager::Alloc(channels * frames * sizeof(float), __FILE__, __LINE__, true));
        m_capacityChannels = channels;
        m_capacityFrames = frames;
    }
    m_channels = channels;
    m_frames = frames;
    std::memset(m_data, 0, channels * frames * sizeof(float));
}

float AudioBuffer::GetSample(size_t channel, size_t frame) const
{
    if (channel >= m_channels || frame >= m_frames) return 0.0f;
    // Samples are interleaved by frame: in stereo, channel 1 of frame 3 lies at 3 * 2 + 1 = 7.
    return m_data[frame * m_channels + channel];
}

void AudioBuffer::SetSample(size_t channel, size_t frame, float value)
{
    // Writes outside the current shape are dropped, even where the capacity would hold them.
    if (channel >= m_channels || frame >= m_frames) return;
    m_data[frame * m_channels + channel] = value;
}

// --- The AudioBus object.

namespace {

constexpr const char* kIndexError = "Invalid index %d for array of size %d.";

// An unchecked cast, valid because the accessors using it are installed as properties of AudioBus.
AudioBus* Bus(VXObjectBase* self) { return static_cast<AudioBus*>(self); }

// Only an int64 value counts as an index; a null pointer or another kind makes the accessors treat
// the property as a whole.
int32_t IndexArg(RValue* v) { return v && v->Kind() == VALUE_INT64 ? int32_t(v->v64) : kNoArrayIndex; }

void SetObjectValue(RValue& out, VXObjectBase* object)
{
    // The old value's references have to go before its fields are overwritten, or they could no
    // longer be released.
    RValue_ReleaseRefs(&out);
    out = RValue_Undefined();
    if (!object) return;
    out.obj = object;
    out.flags = 0;
    out.kind = VALUE_OBJECT;
}

RValue& GetBypass(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue**)
{
    RValue_ReleaseRefs(&result);
    result.InitBool(Bus(self)->bypass.load(std::memory_order_relaxed));
    return result;
}

RValue& SetBypass(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    // Relaxed order is enough, as the flag does not announce any other data to the mixer.
    Bus(self)->bypass.store(RValue_ToBool(args[0]), std::memory_order_relaxed);
    return result;
}

RValue& GetGain(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue**)
{
    result.AssignReal(double(Bus(self)->gain.GetGain()));
    return result;
}

RValue& SetGain(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    const RValue* v = args[0];
    const double d = v->Kind() == VALUE_REAL ? v->val : RValue_ToReal(v);
    Bus(self)->gain.SetGainNow(float(d));
    return result;
}

// With an index, gives that slot's struct or undefined; without one, builds an array of all eight
// slots.
RValue& GetEffects(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    const int32_t index = IndexArg(args[0]);
    if (index != kNoArrayIndex) {
        // The unsigned cast folds both bounds into one test: -1 becomes 4294967295 and is refused
        // just like 8.
        if (uint32_t(index) >= uint32_t(kBusSlots)) {
            Error_Raise(kIndexError, index, kBusSlots);
            return result;
        }
        SetObjectValue(result, Bus(self)->GetEffect(index));
        return result;
    }
    // A snapshot: writing into it changes nothing on the bus.
    RValue_ReleaseRefs(&result);
    result = RValue_Undefined();
    RefDynamicArrayOfRValue* array = RValue_InitArray(&result);
    if (!array || !RefArray_SetLength(array, kBusSlots)) return result;
    for (int i = 0; i < kBusSlots; ++i) {
        RValue* slot = array->ElementAt(i);
        *slot = RValue_Undefined();
        if (AudioEffectStruct* e = Bus(self)->GetEffect(i)) {
            slot->obj = e;
            slot->flags = 0;
            slot->kind = VALUE_OBJECT;
            // The element was filled in by hand, so the collector has to be told of the array's
            // new reference.
            GC_WriteBarrierSlot(array, e, slot);
        }
    }
    return result;
}

// The value comes first and the index second here, whereas the getter finds its index in args[0].
RValue& SetEffects(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    const int32_t index = IndexArg(args[1]);
    if (index == kNoArrayIndex) {
        Error_Raise("Cannot overwrite AudioBus.effects - access elements by index.");
        return result;
    }
    if (uint32_t(index) >= uint32_t(kBusSlots)) {
        Error_Raise(kIndexError, index, kBusSlots);
        return result;
    }
    const RValue* v = args[0];
    if (AudioEffectStruct* e = AudioEffectStruct_FromValue(v)) {
        Bus(self)->SetEffect(index, e);
    } else if (v->Kind() == VALUE_UNDEFINED) {
        // Undefined empties the slot; another value that is not an effect raises the error below
        // and leaves the slot as it was.
        Bus(self)->SetEffect(index, nullptr);
    } else {
        Error_Raise("Elements in AudioBus.effects must be either an AudioEffect struct or undefined.");
    }
    return result;
}

// Every bus finds its properties on the one prototype its first bus made.
const VXObjectBase::NativeProperty kBusProperties[] = {
    {"bypass", GetBypass, SetBypass},
    {"gain", GetGain, SetGain},
    {"effects", GetEffects, SetEffects},
};
VXObjectBase* g_busPrototype = nullptr;

// The prototype goes with the object table when it is emptied wholesale.
void ForgetBusPrototype() { g_busPrototype = nullptr; }

// Gives the address where the shared prototype is kept, so that it can be filled for the first bus
// and found again for later ones.
VXObjectBase** BusPrototypeHolder()
{
    // A static initialiser runs once, so the hook is added a single time however many buses are
    // made. The reset it performs keeps a later bus from picking up a prototype that went with the
    // table.
    static const bool hooked = (GCObjectTable_AddFreeAllHook(ForgetBusPrototype), true);
    (void)hooked;
    return &g_busPrototype;
}

}  // namespace

AudioBus::AudioBus() : VXObjectBase(0, VALUE_UNSET)
{
    GCObjectTable_RegisterNew(this);
    kind = kObjectKindAudioBus;
    InitNativeClass(BusPrototypeHolder(), "AudioBus", "AudioBusPrototype", kBusProperties, int(std::size(kBusProperties)));
}

AudioBus::~AudioBus()
{
    // Declared outside the locked part, so the processors moved in here are let go at the end of
    // the function, after the unlock.
    std::shared_ptr<AudioEffect> released[kBusSlots];
    Audio_Lock();
    for (int i = 0; i < kBusSlots; ++i) {
        released[i] = std::move(effects[i].processor);
        effects[i].effect = nullptr;
    }
    Audio_Unlock();
}

bool AudioBus::MarkForGC(uint32_t* markBits, int32_t bitCount, bool force)
{
    // A false from the base class ends the marking here, without a visit to the slots.
    if (!VXObjectBase::MarkForGC(markBits, bitCount, force)) return false;
    // The slots hold their structs by plain pointer, so without this mark the collector could free
    // one that is still in use. The processors are shared pointers and need no marking.
    for (EffectSlot& slot : effects)
        if (slot.effect) slot.effect->Mark(false);
    return true;
}

namespace {

// Looks the manager up with the lock held. Audio_DestroyBusManager clears the pointer under the
// same lock, so the manager cannot be deleted between the lookup and the call.
void UnregisterBus(AudioBus* bus)
{
    Audio_Lock();
    if (AudioBusManager* manager = Audio_BusManager()) manager->Unregister(bus);
    Audio_Unlock();
}

}  // namespace

void AudioBus::BeforeDestroy()
{
    VXObjectBase::BeforeDestroy();
    UnregisterBus(this);
}

void AudioBus::Destroy(bool keepMap)
{
    VXObjectBase::Destroy(keepMap);
    // The bus frees itself, so nothing may touch it after this.
    delete this;
}

void AudioBus::DestroyOnGCThread(bool keepMap, GCDeferList* defer)
{
    VXObjectBase::DestroyOnGCThread(keepMap, defer);
    delete this;
}

void AudioBus::SetEffect(int index, AudioEffectStruct* effect)
{
    if (index < 0 || index >= kBusSlots) return;
    std::shared_ptr<AudioEffect> old;
    // Made before the lock: building a delay line or a reverb allocates.
    std::shared_ptr<AudioEffect> fresh = effect ? effect->CreateProcessor() : nullptr;
    Audio_Lock();
    EffectSlot& slot = effects[index];
    // The old struct gives up its processor while the slot still points at it; the move below
    // leaves that pointer empty.
    if (slot.effect && slot.processor) slot.effect->RemoveProcessor(slot.processor);
    // Moved to a local from outside the lock, so that this reference is dropped only after the
    // unlock.
    old = std::move(slot.processor);
    slot.effect = effect;
    slot.processor = std::move(fresh);
    Audio_Unlock();
    if (effect) GC_WriteBarrier(this, effect);
}

// The caller holds the audio lock. The loop goes on after a match because one struct may sit in
// several slots: found with processors in slots 0 and 3, it adds two to the list.
void AudioBus::RemoveEffect(AudioEffectStruct* effect, std::vector<std::shared_ptr<AudioEffect>>& released)
{
    for (EffectSlot& slot : effects) {
        if (slot.effect != effect) continue;
        slot.effect = nullptr;
        if (slot.processor) released.push_back(std::move(slot.processor));
    }
}

AudioEffectStruct* AudioBus::GetEffect(int index)
{
    if (index < 0 || index >= kBusSlots) return nullptr;
    // The collector's thread may empty a slot while game code reads it.
    Audio_Lock();
    AudioEffectStruct* e = effects[index].effect;
    Audio_Unlock();
    return e;
}

// --- The manager.

AudioBusManager::AudioBusManager()
{
    Audio_Lock();
    m_main = new AudioBus;
    // The manager's plain pointer does not keep the main bus alive, so the bus stays in the
    // collector's container until the destructor takes it out.
    GCContainer_Add(m_main);
    Audio_Unlock();
}

AudioBusManager::~AudioBusManager()
{
    Audio_Lock();
    // The buses (the main one too) are the collector's: later destroyed,
    // they find no manager and skip unregistering.
    if (m_main) GCContainer_Remove(m_main);
    m_main = nullptr;
    m_buses.clear();
    Audio_Unlock();
}

AudioBus* AudioBusManager::CreateBus()
{
    // Built before the lock is taken, so the mixer does not wait for the construction.
    AudioBus* bus = new AudioBus;
    Audio_Lock();
    // Reuses a place that Unregister set to null, so the list grows only when no such place is
    // left.
    auto empty = std::find(m_buses.begin(), m_buses.end(), nullptr);
    if (empty != m_buses.end()) *empty = bus;
    else m_buses.push_back(bus);
    Audio_Unlock();
    return bus;
}

bool AudioBusManager::IsCreatedBus(const AudioBus* bus) const
{
    // The null test matters, since freed places hold null and a null bus would be found there. The
    // main bus is not in this list and gives false.
    return bus && std::find(m_buses.begin(), m_buses.end(), bus) != m_buses.end();
}

void AudioBusManager::Unregister(AudioBus* bus)
{
    Audio_Lock();
    auto it = std::find(m_buses.begin(), m_buses.end(), bus);
    // A bus that is not in the list, such as the main one, only has its emitter list cleared.
    if (it != m_buses.end()) {
        *it = nullptr;
        // The emitters' voice lists are not walked: every source still
        // pointing at the bus moves to the main bus inside the layer.
        for (CEmitter* e : bus->emitters) {
            e->bus.store(m_main, std::memory_order_relaxed);
            if (m_main && std::find(m_main->emitters.begin(), m_main->emitters.end(), e) == m_main->emitters.end())
                m_main->emitters.push_back(e);
        }
        alSourcesReplaceBus(bus, m_main);
    }
    bus->emitters.clear();
    Audio_Unlock();
}

// Moves the emitter from the old bus's list to the new one's and then switches the emitter itself,
// all under one lock, so the mixer does not meet it half moved.
void AudioBusManager::SetEmitterBus(CEmitter* emitter, AudioBus* bus)
{
    if (!emitter || !bus || emitter->bus.load(std::memory_order_relaxed) == bus) return;
    Audio_Lock();
    // Read again under the lock, because the bus tested above may have changed in the meantime.
    if (AudioBus* old = emitter->bus.load(std::memory_order_relaxed)) {
        auto it = std::find(old->emitters.begin(), old->emitters.end(), emitter);
        if (it != old->emitters.end()) old->emitters.erase(it);
    }
    if (std::find(bus->emitters.begin(), bus->emitters.end(), emitter) == bus->emitters.end())
        bus->emitters.push_back(emitter);
    emitter->SetBus(bus);
    Audio_Unlock();
}

void AudioBusManager::ResetEmitterBus(CEmitter* emitter)
{
    if (m_main) SetEmitterBus(emitter, m_main);
}

void AudioBusManager::RemoveEffectEverywhere(AudioEffectStruct* effect)
{
    std::vector<std::shared_ptr<AudioEffect>> released;
    Audio_Lock();
    if (m_main) m_main->RemoveEffect(effect, released);
    for (AudioBus* bus : m_buses)
        if (bus) bus->RemoveEffect(effect, released);
    Audio_Unlock();
    // The processors (delay lines, reverb stages) are freed here, with no
    // lock held that the mixer waits on.
    released.clear();
}

// Resize clears as well, so each bus starts the block silent and can be added into. The mix buffer
// follows the sources' channel count, the bus buffers that of the output. The main bus must exist.
void AudioBusManager::PrepareBuffers(size_t sourceChannels, size_t outputChannels, size_t frames)
{
    m_mix.Resize(sourceChannels, frames);
    m_main->buffer.Resize(outputChannels, frames);
    for (AudioBus* bus : m_buses)
        if (bus) bus->buffer.Resize(outputChannels, frames);
}

namespace {

// Works in place on the bus's buffer from slot 0 upwards, so each effect gets the result of the
// one before; the gain comes last and scales the finished signal.
void RunChain(AudioBus* bus, int channels, int frames)
{
    float* samples = bus->buffer.Data();
    for (EffectSlot& slot : bus->effects) {
        // A copy holds the processor for the call.
        std::shared_ptr<AudioEffect> p = slot.processor;
        if (p) p->Process(samples, channels, frames);
    }
    bus->gain.Process(samples, channels, frames);
}

void AddInto(float* dst, const float* src, size_t n)
{
    for (size_t i = 0; i < n; ++i) dst[i] += src[i];
}

}  // namespace

// The created buses are finished first because they are added into the main bus's buffer, and so
// pass through its effects and gain too.
void AudioBusManager::ProcessBuses(float* output, int channels, int frames)
{
    // Counts samples over all channels: 512 stereo frames make 1024. The bus buffers must have
    // been prepared with this same shape.
    const size_t n = size_t(channels) * size_t(frames);
    for (AudioBus* bus : m_buses) {
        if (!bus) continue;
        // Bypass skips the gain along with the effects, and the bus's samples are then added
        // unchanged.
        if (!bus->bypass.load(std::memory_order_relaxed) && !bus->emitters.empty()) RunChain(bus, channels, frames);
        AddInto(m_main->buffer.Data(), bus->buffer.Data(), n);
    }
    ProcessBus(m_main, output, channels, frames);
}

void AudioBusManager::ProcessBus(AudioBus* bus, float* output, int channels, int frames)
{
    // The main bus needs no emitters of its own to be processed, since the created buses feed it;
    // for another bus an empty list skips the chain.
    if (!bus->bypass.load(std::memory_order_relaxed) && (bus == m_main || !bus->emitters.empty()))
        RunChain(bus, channels, frames);
    // Added, not copied, so whatever the output already holds stays in the mix.
    AddInto(output, bus->buffer.Data(), size_t(channels) * size_t(frames));
}

namespace {
std::atomic<AudioBusManager*> g_busManager{nullptr};
}

// Pairs with the release store in Audio_CreateBusManager: a thread that sees the pointer also sees
// the finished manager behind it.
AudioBusManager* Audio_BusManager() { return g_busManager.load(std::memory_order_acquire); }

void Audio_CreateBusManager()
{
    // A second call keeps the existing manager. Test and store are separate steps, so creation has
    // to stay on one thread.
    if (!Audio_BusManager()) g_busManager.store(new AudioBusManager, std::memory_order_release);
}

void Audio_DestroyBusManager()
{
    // Cleared under the audio lock: a block either ran before with the
    // manager or runs after and skips.
    Audio_Lock();
    AudioBusManager* m = g_busManager.exchange(nullptr);
    Audio_Unlock();
    // Deleted after the unlock; a null pointer, when there was no manager, does no harm here.
    delete m;
}

AudioBus* Audio_CreateBus()
{
    AudioBusManager* m = Audio_BusManager();
    return m ? m->CreateBus() : nullptr;
}

// Asks each emitter for its bus and does not read the bus's own list, which gives ascending order
// without a sort: with emitters 0 and 3 active on the bus, the result is 0, 3.
std::vector<int32_t> Audio_GetBusEmitters(const AudioBus* bus)
{
    std::vector<int32_t> out;
    if (!bus) return out;
    auto& table = Audio_Emitters();
    for (size_t i = 0; i < table.size(); ++i) {
        const CEmitter* e = table[i].get();
        if (e && e->active && e->bus.load(std::memory_order_relaxed) == bus) out.push_back(int32_t(i));
    }
    return out;
}

void Audio_ClearBusEmitters(AudioBus* bus)
{
    AudioBusManager* m = Audio_BusManager();
    // Cleared emitters go to the main bus, so there is nothing to move when it is the one given.
    if (!m || !bus || bus == m->MainBus()) return;
    // Walks the emitter table and not the bus's list, because each reset erases an entry from that
    // list. Inactive emitters stay where they are.
    auto& table = Audio_Emitters();
    for (auto& e : table)
        if (e && e->active && e->bus.load(std::memory_order_relaxed) == bus) m->ResetEmitterBus(e.get());
}

AudioBus* Audio_BusFromValue(const RValue* value)
{
    VXObjectBase* object = RValue_AsObject(value);
    // The kind test is what makes the cast valid; another object, or a value that holds none,
    // gives null.
    return object && object->kind == kObjectKindAudioBus ? static_cast<AudioBus*>(object) : nullptr;
}
