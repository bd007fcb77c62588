// The effect structs: construction from a creation struct, the parameter
// path, the processor lists and the EQ's eight band structs.
#include "sound/Audio_EffectStruct.h"

#include <cmath>

#include "script/GC_Barrier.h"
#include "script/Object_Family.h"
#include "script/Object_Semantics.h"
#include "script/Object_Table.h"
#include "script/Object_Teardown.h"
#include "script/Variable_Access.h"
#include "sound/Audio_Bus.h"
#include "sound/Audio_Main.h"

namespace {

// Backs the script-side effect objects. Construction reads each parameter from a creation struct
// or the type's table and sends it through SetParameter, so initial values and later writes get
// the same clamping. The stored values seed each processor that CreateProcessor makes, and later
// writes are forwarded to the processors still in the struct's list. An EQ keeps bypass for itself
// and owns no filter settings: they live in eight child structs, each making its own band
// processor. Property lists and prototypes are shared per effect type, and the name tables here
// are indexed by that type.
const char* const kClassNames[EFFECT_TYPE_COUNT] = {
    "BitcrusherEffect", "DelayEffect", "GainEffect",    "HPF2Effect",    "LPF2Effect", "Reverb1Effect",
    "TremoloEffect",    "PeakEQEffect", "HiShelfEffect", "LoShelfEffect", "EQEffect",
};

// Names, types and default frequencies of the bands share one index, which is also the order in
// which the EQ processor runs them.
const char* const kBandNames[8] = {"locut", "loshelf", "eq1", "eq2", "eq3", "eq4", "hishelf", "hicut"};
const int32_t kBandTypes[8] = {EFFECT_HPF2,   EFFECT_LOSHELF, EFFECT_PEAKEQ,  EFFECT_PEAKEQ,
                               EFFECT_PEAKEQ, EFFECT_PEAKEQ,  EFFECT_HISHELF, EFFECT_LPF2};

AudioEffectStruct* Self(VXObjectBase* self) { return static_cast<AudioEffectStruct*>(self); }

void SetObjectValue(RValue& out, VXObjectBase* object)
{
    // The old content is released first, because the assignment below would overwrite its
    // reference without giving it up.
    RValue_ReleaseRefs(&out);
    out = RValue_Undefined();
    out.obj = object;
    out.flags = 0;
    out.kind = VALUE_OBJECT;
}

RValue& GetType(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue**)
{
    RValue_ReleaseRefs(&result);
    result = RValue_Undefined();
    // The whole 64-bit payload is cleared before the narrower 32-bit write, so no stale upper half
    // remains.
    result.v64 = 0;
    result.v32 = Self(self)->Type();
    result.kind = VALUE_INT32;
    return result;
}

RValue& GetBypass(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue**)
{
    RValue_ReleaseRefs(&result);
    // True only for a stored 1 (a NaN from a creation struct reads false).
    result.InitBool(Self(self)->GetParameter(0) == 1.0f);
    return result;
}

RValue& SetBypass(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    // Any script value is reduced to exactly 1 or 0, the form GetBypass compares against.
    Self(self)->SetParameter(0, RValue_ToBool(args[0]) ? 1.0f : 0.0f);
    return result;
}

// The parameter index is a template argument because the accessor signature has no room for one;
// each instance is a separate function that fits the tables below.
template <int Index>
RValue& GetParam(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue**)
{
    result.AssignReal(double(Self(self)->GetParameter(Index)));
    return result;
}

template <int Index>
RValue& SetParam(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue** args)
{
    const RValue* v = args[0];
    const double d = v->Kind() == VALUE_REAL ? v->val : RValue_ToReal(v);
    Self(self)->SetParameter(Index, float(d));
    return result;
}

// Entry 0 is null because parameter 0 is reached through the bypass accessors; the property loop
// starts at 1 for the same reason.
const CompiledFunction kGetters[5] = {nullptr, GetParam<1>, GetParam<2>, GetParam<3>, GetParam<4>};
const CompiledFunction kSetters[5] = {nullptr, SetParam<1>, SetParam<2>, SetParam<3>, SetParam<4>};

template <int Band>
RValue& GetBand(VXObjectBase* self, VXObjectBase*, RValue& result, int, RValue**)
{
    SetObjectValue(result, static_cast<EQEffectStruct*>(self)->Band(Band));
    return result;
}
const CompiledFunction kBandGetters[8] = {GetBand<0>, GetBand<1>, GetBand<2>, GetBand<3>,
                                          GetBand<4>, GetBand<5>, GetBand<6>, GetBand<7>};

const char* const kEffectPrototypeNames[EFFECT_TYPE_COUNT] = {
    "BitcrusherEffectPrototype", "DelayEffectPrototype", "GainEffectPrototype",    "HPF2EffectPrototype",
    "LPF2EffectPrototype",       "Reverb1EffectPrototype", "TremoloEffectPrototype", "PeakEQEffectPrototype",
    "HiShelfEffectPrototype",    "LoShelfEffectPrototype", "EQEffectPrototype",
};

// The properties of a type, in order: "type", "bypass", then one per
// further parameter (the EQ: its eight bands). Every struct of the type
// finds them on the type's one prototype, made by its first struct.
const std::vector<VXObjectBase::NativeProperty>& EffectPropertiesOf(int32_t type)
{
    // Built on first use and left unchanged afterwards, so the data pointer handed to
    // InitNativeClass stays valid for later structs.
    static std::vector<VXObjectBase::NativeProperty> lists[EFFECT_TYPE_COUNT];
    std::vector<VXObjectBase::NativeProperty>& list = lists[type];
    if (!list.empty()) return list;
    list.push_back({"type", GetType, nullptr});
    list.push_back({"bypass", GetBypass, SetBypass});
    if (type == EFFECT_EQ) {
        for (int i = 0; i < 8; ++i) list.push_back({kBandNames[i], kBandGetters[i], nullptr});
        return list;
    }
    int count = 0;
    const EffectParamDesc* table = AudioEffect_ParamTable(type, &count);
    // Bounded by the accessor tables as well as by the count. A count of 3 adds parameters 1 and 2
    // after type and bypass, four properties in all.
    for (int i = 1; i < count && i < 5; ++i) list.push_back({table[i].name, kGetters[i], kSetters[i]});
    return list;
}

VXObjectBase* g_effectPrototypes[EFFECT_TYPE_COUNT];

// The prototypes go with the object table when it is emptied wholesale.
void ForgetEffectPrototypes()
{
    for (VXObjectBase*& p : g_effectPrototypes) p = nullptr;
}

VXObjectBase** EffectPrototypeHolder(int32_t type)
{
    // The static initialiser registers the hook a single time, on the first call, before any
    // prototype slot is handed out. Without the hook the slots would keep pointers to prototypes
    // that went with the table.
    static const bool hooked = (GCObjectTable_AddFreeAllHook(ForgetEffectPrototypes), true);
    (void)hooked;
    return &g_effectPrototypes[type];
}

float ReadInitial(VXObjectBase* init, const char* name, float def)
{
    // A missing creation struct and a missing member both give the table default; a member that is
    // present is converted to a number.
    if (!init || !JS_HasProperty(init, name)) return def;
    RValue v = RValue_Undefined();
    JS_GetProperty(init, &v, name);
    const double d = v.Kind() == VALUE_REAL ? v.val : RValue_ToReal(&v);
    RValue_ReleaseRefs(&v);
    return float(d);
}

bool IsFilter(int32_t type)
{
    // These are the types whose parameter 1 is a frequency and takes the frequency rule instead of
    // the table's range.
    return type == EFFECT_HPF2 || type == EFFECT_LPF2 || type == EFFECT_PEAKEQ || type == EFFECT_HISHELF ||
           type == EFFECT_LOSHELF;
}

// Only a plain struct is read as a creation struct: an instance, an array
// or another native object counts as absent.
VXObjectBase* PlainStruct(VXObjectBase* object)
{
    return object && object->kind == OBJECT_KIND_STRUCT ? object : nullptr;
}

}  // namespace

// Shared base step for both kinds of struct: registers the object, attaches the prototype and
// sizes the parameter list with zeros. It reads nothing from init, which leaves the caller to fill
// the values in its own way.
AudioEffectStruct::AudioEffectStruct(int32_t type, VXObjectBase* init, EQTag) : VXObjectBase(0, VALUE_UNSET), m_type(type)
{
    GCObjectTable_RegisterNew(this);
    kind = kObjectKindAudioEffect;
    const std::vector<NativeProperty>& properties = EffectPropertiesOf(type);
    InitNativeClass(EffectPrototypeHolder(type), kClassNames[type], kEffectPrototypeNames[type], properties.data(),
                    int(properties.size()));
    int count = 0;
    AudioEffect_ParamTable(type, &count);
    m_params.assign(size_t(count), 0.0f);
    (void)init;
}

AudioEffectStruct::AudioEffectStruct(int32_t type, VXObjectBase* init) : AudioEffectStruct(type, init, EQTag{})
{
    int count = 0;
    const EffectParamDesc* table = AudioEffect_ParamTable(type, &count);
    // Runs after the delegated constructor has sized m_params. No processor exists yet, so the
    // forwarding inside SetParameter has nothing to reach.
    for (int i = 0; i < count; ++i) SetParameter(i, ReadInitial(init, table[i].name, table[i].def));
}

AudioEffectStruct::~AudioEffectStruct()
{
    // With an empty list there is no processor to take out of a bus slot, so the manager is left
    // alone.
    if (!m_processors.empty()) {
        if (AudioBusManager* manager = Audio_BusManager()) manager->RemoveEffectEverywhere(this);
    }
    // Released here, outside the audio lock.
    m_processors.clear();
}

void AudioEffectStruct::Destroy(bool keepMap)
{
    // The base teardown comes first, since the object is gone after the delete and no member may
    // be touched from then on.
    VXObjectBase::Destroy(keepMap);
    delete this;
}

void AudioEffectStruct::DestroyOnGCThread(bool keepMap, GCDeferList* defer)
{
    VXObjectBase::DestroyOnGCThread(keepMap, defer);
    delete this;
}

std::shared_ptr<AudioEffect> AudioEffectStruct::CreateProcessor()
{
    // The processor starts from the values stored now; being in the list is what brings it later
    // changes. A failed creation returns null and is not listed.
    std::shared_ptr<AudioEffect> p = AudioEffect_CreateByType(m_type, m_params.data());
    if (p) m_processors.push_back(p);
    return p;
}

void AudioEffectStruct::RemoveProcessor(const std::shared_ptr<AudioEffect>& processor)
{
    for (auto it = m_processors.begin(); it != m_processors.end(); ++it) {
        // Compares identity, not settings: two processors of one struct can hold equal parameters.
        if (*it == processor) {
            m_processors.erase(it);
            return;
        }
    }
}

void AudioEffectStruct::SetParameter(int index, float value)
{
    int count = 0;
    const EffectParamDesc* table = AudioEffect_ParamTable(m_type, &count);
    // An index outside the type's table is dropped without an error, and nothing is stored or
    // forwarded.
    if (index < 0 || index >= count) return;
    if (index == 1 && IsFilter(m_type)) {
        value = AudioEffect_ClampFrequency(value);
    } else {
        value = AudioEffect_Clamp(table[index], value);
        // Rounds down after clamping, so 3.7 within the range of an integer entry is stored and
        // forwarded as 3.
        if (table[index].integer) value = std::floor(value);
    }
    m_params[size_t(index)] = value;
    ForwardParameter(index, value);
}

void AudioEffectStruct::ForwardParameter(int index, float value)
{
    for (const std::shared_ptr<AudioEffect>& p : m_processors) p->SetParameter(index, value);
}

float AudioEffectStruct::GetParameter(int index) const
{
    return index >= 0 && size_t(index) < m_params.size() ? m_params[size_t(index)] : 0.0f;
}

// --- EQ.

EQEffectStruct::EQEffectStruct(VXObjectBase* init) : AudioEffectStruct(EFFECT_EQ, init, EQTag{})
{
    // Uses the tagged base constructor, so the general parameter loop does not run and bypass is
    // read here by hand.
    SetParameter(0, ReadInitial(init, "bypass", 0.0f));
    VXObjectBase* members[8] = {};
    if (init) {
        for (int i = 0; i < 8; ++i) {
            RValue v = RValue_Undefined();
            JS_GetOwnPropertyHook(init, &v, kBandNames[i]);
            // Any object value is present (no band default below); the band
            // reads its members only from a plain struct, as a creation
            // struct is read everywhere.
            members[i] = RValue_AsObject(&v);
            RValue_ReleaseRefs(&v);
        }
    }
    const bool given = init != nullptr;
    // Decibels become linear factors: 12 dB gives about 3.98, -24 dB about 0.063 and 18 dB about
    // 7.94. They apply when there is no creation struct at all; a struct that merely omits a band
    // gets 1 for it.
    const float lift12 = float(std::pow(10.0, 12.0 / 20.0));
    const float cut24 = float(std::pow(10.0, -24.0 / 20.0));
    const float lift18 = float(std::pow(10.0, 18.0 / 20.0));
    const float freqs[8] = {10.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 3000.0f, 5000.0f, 20000.0f};
    const float second[8] = {1.0f, given ? 1.0f : lift12, given ? 1.0f : cut24, 1.0f, 1.0f, 1.0f,
                             given ? 1.0f : lift18, 1.0f};
    for (int i = 0; i < 8; ++i) {
        m_bands[i] = AudioEffectStruct_CreateByType(kBandTypes[i], members[i]);
        // A band without a member has its table defaults overwritten. With no creation struct eq1
        // ends at 500 and a gain of about 0.063; with a struct lacking eq1 it ends at 500 and a
        // gain of 1.
        if (!members[i]) {
            m_bands[i]->SetParameter(1, freqs[i]);
            // The cuts take a q, the shelves and peaks a gain.
            m_bands[i]->SetParameter(i == 0 || i == 7 ? 2 : 3, second[i]);
        }
        // The collector is told of the new reference once it is stored, before the next band is
        // allocated.
        GC_WriteBarrier(this, m_bands[i]);
    }
}

bool EQEffectStruct::MarkForGC(uint32_t* markBits, int32_t bitCount, bool force)
{
    if (!VXObjectBase::MarkForGC(markBits, bitCount, force)) return false;
    // The bands hang on a plain member array, so they are marked here; a band that no script holds
    // must live as long as its EQ. The null test covers entries the constructor has not filled
    // yet.
    for (AudioEffectStruct* band : m_bands)
        if (band) band->Mark(false);
    return true;
}

std::shared_ptr<AudioEffect> EQEffectStruct::CreateProcessor()
{
    auto eq = std::make_shared<EQEffect>();
    eq->SetBypass(GetParameter(0));
    m_processors.push_back(eq);
    // The EQ processor links its bands weakly, so the entry in each band struct's list is what
    // keeps a band processor alive. It also lets a write on a band struct reach the sound without
    // passing through the EQ.
    for (int i = 0; i < 8; ++i) eq->bands[i] = m_bands[i]->CreateProcessor();
    return eq;
}

void EQEffectStruct::RemoveProcessor(const std::shared_ptr<AudioEffect>& processor)
{
    // The band processors made for this EQ processor leave their bands'
    // lists with it: nothing else would ever run them again.
    if (auto* eq = dynamic_cast<EQEffect*>(processor.get())) {
        for (int i = 0; i < 8; ++i)
            if (std::shared_ptr<AudioEffect> band = eq->bands[i].lock()) m_bands[i]->RemoveProcessor(band);
    }
    // Comes last, as the links to the band processors are read from the EQ processor above.
    AudioEffectStruct::RemoveProcessor(processor);
}

AudioEffectStruct* AudioEffectStruct_CreateByType(int32_t type, VXObjectBase* init)
{
    // Filtering happens before either constructor runs, so both see a plain struct or null.
    init = PlainStruct(init);
    if (type == EFFECT_EQ) return new EQEffectStruct(init);
    if (type < 0 || type >= EFFECT_EQ) return nullptr;
    return new AudioEffectStruct(type, init);
}

AudioEffectStruct* AudioEffectStruct_FromValue(const RValue* value)
{
    VXObjectBase* object = RValue_AsObject(value);
    // The kind is tested before the cast, so other script objects and non-objects yield null.
    return object && object->kind == kObjectKindAudioEffect ? static_cast<AudioEffectStruct*>(object) : nullptr;
}
