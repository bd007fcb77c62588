// Buses and effect structs as script objects: their properties and errors,
// creation from a creation struct, the EQ's bands, slots and their
// processors, the per-block bus processing, and a bus the collector frees
// on its thread while the mixer runs.
#include <atomic>
#include <cmath>
#include <thread>

#include "Audio_TestLayer.h"
#include "GC_TestSupport.h"
#include "script/Builtin_Table.h"
#include "script/Variable_Access.h"
#include "sound/Audio_EffectStruct.h"
#include "sound/Audio_Emitter.h"
#include "sound/Audio_Main.h"

namespace {

class AudioObjectTest : public GCFixture {
protected:
    void SetUp() override
    {
        // Main buses of earlier tests' layers wait in the object table; the
        // fixture counts member cells from an empty table.
        GCObjectTable_FreeAll();
        GCFixture::SetUp();
        Audio_SetEnabledFlag(true);
        m_layer = std::make_unique<TestLayer>();
    }
    void TearDown() override
    {
        Audio_ClearEmitters();
        Audio_SetEnabledFlag(false);
        m_layer.reset();
        GCFixture::TearDown();
    }

    // The cell of a native property: on the class's prototype.
    static RValue* Cell(VXObjectBase* object, const char* name)
    {
        RValue* cell = object->FindMemberByName(name);
        if ((!cell || !Property_Is(cell)) && object->prototype) cell = object->prototype->FindMemberByName(name);
        return cell;
    }
    // Reads or writes a native property as compiled code does.
    static RValue Get(VXObjectBase* object, const char* name, int32_t index = kNoArrayIndex)
    {
        RValue* cell = Cell(object, name);
        RValue out = RValue_Undefined();
        if (cell && Property_Is(cell)) Property_Get(cell->obj, object, &out, index);
        return out;
    }
    static void Put(VXObjectBase* object, const char* name, const RValue& value, int32_t index = kNoArrayIndex)
    {
        RValue* cell = Cell(object, name);
        ASSERT_TRUE(cell && Property_Is(cell)) << name;
        Property_Set(cell->obj, object, &value, index);
    }
    static RValue Object(VXObjectBase* o)
    {
        RValue v = RValue_Undefined();
        v.obj = o;
        v.flags = 0;
        v.kind = VALUE_OBJECT;
        return v;
    }
    static float Param(AudioEffectStruct* e, const char* name) { return float(Get(e, name).AsReal()); }

    std::unique_ptr<TestLayer> m_layer;
};

}  // namespace

TEST_F(AudioObjectTest, StructDefaultsClampsAndCreationMembers)
{
    EXPECT_EQ(AudioEffectStruct_CreateByType(11, nullptr), nullptr);
    AudioEffectStruct* gain = AudioEffectStruct_CreateByType(EFFECT_GAIN, nullptr);
    GCRootScope keep(gain);
    EXPECT_EQ(Get(gain, "type").AsInt32(), EFFECT_GAIN);
    EXPECT_FALSE(Get(gain, "bypass").AsBool());
    EXPECT_EQ(Param(gain, "gain"), 0.5f);

    struct Case {
        int32_t type;
        const char* name;
        double written;
        float stored;
    };
    const Case cases[] = {
        {EFFECT_BITCRUSHER, "factor", 150, 100},   {EFFECT_BITCRUSHER, "factor", 7.9, 7},
        {EFFECT_BITCRUSHER, "gain", -3, 0},        {EFFECT_BITCRUSHER, "resolution", 1, 2},
        {EFFECT_BITCRUSHER, "mix", 1.5, 1},        {EFFECT_TREMOLO, "rate", 25, 20},
        {EFFECT_TREMOLO, "shape", 3.99, 3},        {EFFECT_LPF2, "cutoff", 30000, 20000},
        {EFFECT_LPF2, "cutoff", 5, 10},            {EFFECT_LPF2, "q", 0.5, 1},
        {EFFECT_PEAKEQ, "gain", 0, 0.000001f},     {EFFECT_DELAY, "time", 1e300, 5},
        {EFFECT_DELAY, "feedback", -1e300, 0},
    };
    for (const Case& c : cases) {
        AudioEffectStruct* e = AudioEffectStruct_CreateByType(c.type, nullptr);
        GCRootScope hold(e);
        Put(e, c.name, Real(c.written));
        EXPECT_EQ(Param(e, c.name), c.stored) << c.type << " " << c.name << " " << c.written;
    }

    // A creation struct: members read with conversion; 0.7 for bypass is
    // floored to 0 at creation, while writing 0.7 later bypasses.
    VXObjectBase* init = NewStruct();
    GCRootScope holdInit(init);
    init->AddReal("bypass", 0.7, VALUE_FLAG_MEMBER);
    init->AddReal("factor", 20.9, VALUE_FLAG_MEMBER);
    init->AddString("mix", "0.5", VALUE_FLAG_MEMBER);
    AudioEffectStruct* crusher = AudioEffectStruct_CreateByType(EFFECT_BITCRUSHER, init);
    GCRootScope holdCrusher(crusher);
    EXPECT_FALSE(Get(crusher, "bypass").AsBool());
    EXPECT_EQ(Param(crusher, "factor"), 20.0f);
    EXPECT_EQ(Param(crusher, "mix"), 0.5f);
    EXPECT_EQ(Param(crusher, "resolution"), 8.0f);
    Put(crusher, "bypass", Real(0.7));
    EXPECT_TRUE(Get(crusher, "bypass").AsBool());
    // "bypass" reads true only for a stored 1: a NaN passes the clamp and
    // is stored, and reads false.
    VXObjectBase* nanInit = NewStruct();
    GCRootScope holdNanInit(nanInit);
    nanInit->AddReal("bypass", std::nan(""), VALUE_FLAG_MEMBER);
    AudioEffectStruct* nanBypass = AudioEffectStruct_CreateByType(EFFECT_DELAY, nanInit);
    GCRootScope holdNanBypass(nanBypass);
    EXPECT_TRUE(std::isnan(nanBypass->GetParameter(0)));
    EXPECT_FALSE(Get(nanBypass, "bypass").AsBool());

    // A value that is not a plain struct counts as absent.
    AudioEffectStruct* fromBus = AudioEffectStruct_CreateByType(EFFECT_GAIN, Audio_BusManager()->MainBus());
    GCRootScope holdFromBus(fromBus);
    EXPECT_EQ(Param(fromBus, "gain"), 0.5f);
    EXPECT_TRUE(s_errors.empty());
    Put(gain, "type", Real(3));
    EXPECT_EQ(LastError(), "Unable to set property");
}

// The cutoff's upper limit is half the output rate, up to 20000: at 22050
// Hz output a written 30000 stores 11025, while 48000 Hz gives 20000.
TEST_F(AudioObjectTest, CutoffLimitFollowsTheOutputRate)
{
    for (const auto& [rate, stored] : {std::pair{22050, 11025.0f}, std::pair{48000, 20000.0f}}) {
        m_layer.reset();
        m_layer = std::make_unique<TestLayer>(AL_FORMAT_STEREO_FLOAT32, rate);
        for (int32_t type : {EFFECT_LPF2, EFFECT_HPF2}) {
            AudioEffectStruct* e = AudioEffectStruct_CreateByType(type, nullptr);
            GCRootScope hold(e);
            Put(e, "cutoff", Real(30000));
            EXPECT_EQ(Param(e, "cutoff"), stored) << rate << " type " << type;
        }
    }
}

TEST_F(AudioObjectTest, EQBandsFromDefaultsAndMembers)
{
    struct Band {
        const char* name;
        const char* freqName;
        float freq, second;
        const char* secondName;
    };
    auto check = [&](EQEffectStruct* eq, const std::vector<Band>& bands, const char* what) {
        for (const Band& b : bands) {
            const RValue v = Get(eq, b.name);
            VXObjectBase* band = RValue_AsObject(&v);
            ASSERT_NE(band, nullptr) << b.name;
            auto* s = static_cast<AudioEffectStruct*>(band);
            EXPECT_NEAR(Param(s, b.freqName), b.freq, 1e-3f) << what << " " << b.name;
            EXPECT_NEAR(Param(s, b.secondName), b.second, 1e-5f) << what << " " << b.name;
        }
    };
    auto* bare = static_cast<EQEffectStruct*>(AudioEffectStruct_CreateByType(EFFECT_EQ, nullptr));
    GCRootScope holdBare(bare);
    check(bare,
          {{"locut", "cutoff", 10, 1, "q"},
           {"loshelf", "freq", 200, 3.9810717f, "gain"},
           {"eq1", "freq", 500, 0.063095734f, "gain"},
           {"eq2", "freq", 1000, 1, "gain"},
           {"eq4", "freq", 3000, 1, "gain"},
           {"hishelf", "freq", 5000, 7.943282f, "gain"},
           {"hicut", "cutoff", 20000, 1, "q"}},
          "no creation struct");

    VXObjectBase* init = NewStruct();
    GCRootScope holdInit(init);
    VXObjectBase* eq1 = NewStruct();
    eq1->AddReal("freq", 800, VALUE_FLAG_MEMBER);
    init->AddObject("eq1", eq1, VALUE_FLAG_MEMBER);
    init->AddObject("locut", NewStruct(), VALUE_FLAG_MEMBER);
    init->AddReal("hicut", 5, VALUE_FLAG_MEMBER);  // not an object: absent
    // An object that is no plain struct still counts as present: its band
    // gets no band default, and, as it is not read, keeps the table's.
    AudioEffectStruct* peak = AudioEffectStruct_CreateByType(EFFECT_PEAKEQ, nullptr);
    Put(peak, "freq", Real(700));
    init->AddObject("eq2", peak, VALUE_FLAG_MEMBER);
    init->AddObject("eq3", Audio_BusManager()->MainBus(), VALUE_FLAG_MEMBER);
    auto* given = static_cast<EQEffectStruct*>(AudioEffectStruct_CreateByType(EFFECT_EQ, init));
    GCRootScope holdGiven(given);
    check(given,
          {{"locut", "cutoff", 1500, 1.5f, "q"},
           {"loshelf", "freq", 200, 1, "gain"},
           {"eq1", "freq", 800, 0.01f, "gain"},
           {"eq2", "freq", 1500, 0.01f, "gain"},
           {"eq3", "freq", 1500, 0.01f, "gain"},
           {"eq4", "freq", 3000, 1, "gain"},
           {"hishelf", "freq", 5000, 1, "gain"},
           {"hicut", "cutoff", 20000, 1, "q"}},
          "creation struct");
    EXPECT_EQ(Get(given, "eq1").obj, Get(given, "eq1").obj);
    Put(given, "eq1", Real(1));
    EXPECT_EQ(LastError(), "Unable to set property");
}

TEST_F(AudioObjectTest, BusPropertiesAndEffectsErrors)
{
    AudioBus* bus = Audio_CreateBus();
    GCRootScope holdBus(bus);
    EXPECT_FALSE(Get(bus, "bypass").AsBool());
    EXPECT_EQ(Get(bus, "gain").AsReal(), 1.0);
    RValue a = Get(bus, "effects"), b = Get(bus, "effects");
    ASSERT_EQ(a.Kind(), unsigned(VALUE_ARRAY));
    EXPECT_NE(a.arr, b.arr);
    EXPECT_EQ(a.arr->length, 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(a.arr->ElementAt(i)->Kind(), unsigned(VALUE_UNDEFINED));
    RValue_ReleaseRefs(&a);
    RValue_ReleaseRefs(&b);

    Put(bus, "gain", Real(-2));
    EXPECT_EQ(Get(bus, "gain").AsReal(), 0.0);

    AudioEffectStruct* gain = AudioEffectStruct_CreateByType(EFFECT_GAIN, nullptr);
    GCRootScope holdGain(gain);
    struct Case {
        RValue value;
        int32_t index;
        const char* error;
    };
    const Case cases[] = {
        {Object(gain), 8, "Invalid index 8 for array of size 8."},
        {Object(gain), -1, "Invalid index -1 for array of size 8."},
        {Object(gain), kNoArrayIndex, "Cannot overwrite AudioBus.effects - access elements by index."},
        {Real(3), 2, "Elements in AudioBus.effects must be either an AudioEffect struct or undefined."},
        {Object(bus), 2, "Elements in AudioBus.effects must be either an AudioEffect struct or undefined."},
    };
    for (const Case& c : cases) {
        s_errors.clear();
        Put(bus, "effects", c.value, c.index);
        EXPECT_EQ(LastError(), c.error);
    }
    s_errors.clear();
    RValue missing = Get(bus, "effects", 8);
    EXPECT_EQ(LastError(), "Invalid index 8 for array of size 8.");
    EXPECT_EQ(missing.Kind(), unsigned(VALUE_UNDEFINED));
    for (const EffectSlot& slot : bus->effects) EXPECT_EQ(slot.effect, nullptr);

    // One struct in two slots: two processors, both following a change.
    Put(bus, "effects", Object(gain), 0);
    Put(bus, "effects", Object(gain), 3);
    EXPECT_EQ(gain->ProcessorCount(), 2u);
    EXPECT_EQ(Get(bus, "effects", 3).obj, gain);
    Put(gain, "gain", Real(0.25));
    for (int slot : {0, 3}) EXPECT_EQ(static_cast<GainEffect*>(bus->effects[slot].processor.get())->GetGain(), 0.25f);
    Put(bus, "effects", Kind(VALUE_UNDEFINED), 0);
    EXPECT_EQ(gain->ProcessorCount(), 1u);
    EXPECT_EQ(bus->effects[0].processor, nullptr);
}

// A bus and an effect struct hold no members of their own: their
// properties sit on one prototype per class, which compiled code reads and
// writes through, and which a script can neither count nor remove.
TEST_F(AudioObjectTest, PropertiesLiveOnOnePrototypePerClass)
{
    AudioBus* bus = Audio_CreateBus();
    GCRootScope holdBus(bus);
    AudioEffectStruct* a = AudioEffectStruct_CreateByType(EFFECT_LPF2, nullptr);
    GCRootScope holdA(a);
    AudioEffectStruct* b = AudioEffectStruct_CreateByType(EFFECT_LPF2, nullptr);
    GCRootScope holdB(b);
    AudioEffectStruct* eq = AudioEffectStruct_CreateByType(EFFECT_EQ, nullptr);
    GCRootScope holdEq(eq);
    for (VXObjectBase* o : {static_cast<VXObjectBase*>(bus), static_cast<VXObjectBase*>(a),
                            static_cast<VXObjectBase*>(eq)}) {
        int32_t own = o->members ? o->members->used : 0;
        o->VisitLaidOutMembers([&](int32_t, const RValue*) { ++own; });
        EXPECT_EQ(own, 0) << o->className;
    }
    ASSERT_NE(a->prototype, nullptr);
    EXPECT_EQ(a->prototype, b->prototype);
    EXPECT_NE(a->prototype, eq->prototype);
    EXPECT_STREQ(a->className, "LPF2Effect");
    EXPECT_STREQ(a->prototype->className, "LPF2EffectPrototype");
    EXPECT_STREQ(eq->prototype->className, "EQEffectPrototype");
    ASSERT_NE(bus->prototype, nullptr);
    EXPECT_EQ(bus->prototype, Audio_BusManager()->MainBus()->prototype);
    EXPECT_STREQ(bus->prototype->className, "AudioBusPrototype");

    const int32_t cutoff = Variable_FindByKind("cutoff", 0);
    ASSERT_GE(cutoff, 0);
    const RValue written = Real(800);
    EXPECT_TRUE(Variable_SetMember(a, cutoff, kNoArrayIndex, &written));
    RValue read = RValue_Undefined();
    EXPECT_TRUE(Variable_GetMember(a, cutoff, kNoArrayIndex, &read, false, false));
    EXPECT_EQ(read.AsReal(), 800.0);
    EXPECT_EQ(Param(b, "cutoff"), 500.0f) << "the other struct keeps its own value";
    EXPECT_EQ(a->members ? a->members->used : 0, 0) << "the write made no member";
    // An element of the bus's effects, written as `bus.effects[0] = a`.
    const int32_t effects = Variable_FindByKind("effects", 0);
    ASSERT_GE(effects, 0);
    const RValue effect = Object(a);
    EXPECT_TRUE(Variable_SetMember(bus, effects, 0, &effect));
    EXPECT_EQ(bus->effects[0].effect, a);
    EXPECT_EQ(bus->members ? bus->members->used : 0, 0);
}

// An EQ in two slots: a band retuned reaches both slots' filters. Slot
// changes take the EQ's band processors out of the band structs' lists.
TEST_F(AudioObjectTest, EQBandRetuningAndBandLists)
{
    AudioBus* bus = Audio_CreateBus();
    GCRootScope holdBus(bus);
    auto* eq = static_cast<EQEffectStruct*>(AudioEffectStruct_CreateByType(EFFECT_EQ, nullptr));
    GCRootScope holdEq(eq);
    bus->SetEffect(0, eq);
    bus->SetEffect(1, eq);
    Put(eq->Band(1), "freq", Real(300));
    for (int slot : {0, 1}) {
        auto* proc = static_cast<EQEffect*>(bus->effects[slot].processor.get());
        auto band = std::static_pointer_cast<BiquadEffect>(proc->bands[1].lock());
        ASSERT_TRUE(band);
        EXPECT_EQ(band->Frequency(), 300.0f);
    }
    for (int i = 0; i < 10; ++i) bus->SetEffect(0, eq);
    bus->SetEffect(1, nullptr);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(eq->Band(i)->ProcessorCount(), 1u) << i;
    EXPECT_EQ(eq->ProcessorCount(), 1u);

    // Bypassing the EQ gives the dry input exactly; a bypassed band leaves
    // the others working.
    auto* proc = static_cast<EQEffect*>(bus->effects[0].processor.get());
    std::vector<float> x(256);
    for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(float(i) * 0.2f) * 0.3f;
    std::vector<float> y = x;
    Put(eq, "bypass", Real(1));
    proc->Process(y.data(), 2, 128);
    EXPECT_EQ(y, x);
}

// The EQ's output is its eight bands run in series, each as its own type
// would run alone; a bypassed band drops out of the chain while the others
// keep working. Under a 22050 Hz output the top band's low-pass sits at
// half the rate.
TEST_F(AudioObjectTest, EQRunsItsBandsInSeries)
{
    m_layer.reset();
    m_layer = std::make_unique<TestLayer>(AL_FORMAT_STEREO_FLOAT32, 22050);
    auto* eq = static_cast<EQEffectStruct*>(AudioEffectStruct_CreateByType(EFFECT_EQ, nullptr));
    GCRootScope holdEq(eq);
    EXPECT_EQ(Param(eq->Band(7), "cutoff"), 11025.0f);

    auto alone = [&](int band) {
        AudioEffectStruct* s = eq->Band(band);
        std::vector<float> params;
        for (int i = 0; i < s->ParameterCount(); ++i) params.push_back(s->GetParameter(i));
        return AudioEffect_CreateByType(s->Type(), params.data());
    };
    std::vector<float> x(2 * 512);
    for (size_t i = 0; i < x.size(); ++i) x[i] = 0.4f * std::sin(float(i) * 0.013f) + 0.2f * std::sin(float(i) * 0.9f);
    for (int skipped : {-1, 2}) {
        if (skipped >= 0) Put(eq->Band(skipped), "bypass", Real(1));
        std::vector<std::shared_ptr<AudioEffect>> chain;
        for (int band = 0; band < 8; ++band)
            if (band != skipped) chain.push_back(alone(band));
        // Both run from silence.
        std::shared_ptr<AudioEffect> fresh = eq->CreateProcessor();
        std::vector<float> y = x, expected = x;
        fresh->Process(y.data(), 2, 512);
        for (auto& band : chain) band->Process(expected.data(), 2, 512);
        EXPECT_EQ(y, expected) << "band bypassed: " << skipped;
        EXPECT_NE(y, x);
    }
}

// Per block: a bypassed bus reaches the mix unprocessed, a bus without
// emitters is not processed (no tail), the main bus always is.
TEST_F(AudioObjectTest, BusProcessingBypassAndIdleTails)
{
    AudioBusManager* m = Audio_BusManager();
    AudioBus* bus = Audio_CreateBus();
    GCRootScope holdBus(bus);
    AudioEffectStruct* delay = AudioEffectStruct_CreateByType(EFFECT_DELAY, nullptr);
    GCRootScope holdDelay(delay);
    Put(delay, "time", Real(0));
    Put(delay, "mix", Real(1));
    Put(delay, "feedback", Real(0));
    bus->SetEffect(2, delay);
    const int32_t emitter = Audio_CreateEmitter();
    Audio_SetEmitterBus(emitter, bus);
    ASSERT_EQ(Audio_GetBusEmitters(bus), std::vector<int32_t>{emitter});

    auto block = [&](float first) {
        m->PrepareBuffers(2, 2, 4);
        bus->GetBuffer().SetSample(0, 0, first);
        std::vector<float> out(8, 0.0f);
        m->ProcessBuses(out.data(), 2, 4);
        return out;
    };
    EXPECT_EQ(block(1.0f)[2], 1.0f);  // delayed by one frame
    bus->bypass = true;
    EXPECT_EQ(block(0.5f)[0], 0.5f);  // unprocessed
    bus->bypass = false;
    Put(bus, "gain", Real(2));
    EXPECT_EQ(block(0.5f)[2], 1.0f);
    Audio_ClearBusEmitters(bus);
    EXPECT_TRUE(Audio_GetBusEmitters(bus).empty());
    EXPECT_EQ(Audio_GetEmitterBus(emitter), m->MainBus());
    const std::vector<float> idle = block(0.0f);
    for (float v : idle) EXPECT_EQ(v, 0.0f);
}

// Emitter binding: only an AudioBus is taken; the emitter stays where it is
// otherwise.
TEST_F(AudioObjectTest, EmitterBusTakesOnlyBuses)
{
    // The builtin table is left as it was found: games loaded by later
    // tests register their own.
    int id = -1;
    const bool registered = Function_Find("audio_emitter_bus", &id);
    const bool wasEmpty = Function_Count() == 0;
    if (!registered) Function_Sound_Init();
    struct Unregister {
        bool clear;
        ~Unregister()
        {
            if (clear) Function_Clear();
        }
    } unregister{!registered && wasEmpty};
    ASSERT_TRUE(Function_Find("audio_emitter_bus", &id));
    const char* name = nullptr;
    BuiltinFunction f = nullptr;
    int count = 0;
    Function_Get(id, &name, &f, &count);
    const int32_t emitter = Audio_CreateEmitter();
    RValue args[2] = {Real(emitter), Real(12345)};
    RValue result = RValue_Undefined();
    f(result, nullptr, nullptr, 2, args);
    EXPECT_EQ(LastError(), "audio_emitter_bus: argument 2 is not an AudioBus");
    EXPECT_EQ(Audio_GetEmitterBus(emitter), Audio_BusManager()->MainBus());
    AudioBus* bus = Audio_CreateBus();
    GCRootScope holdBus(bus);
    args[1] = Object(bus);
    f(result, nullptr, nullptr, 2, args);
    EXPECT_EQ(Audio_GetEmitterBus(emitter), bus);
}

// The collector frees a bus on its thread while the mixer thread renders a
// source playing through it: the emitter and the source end up on the main
// bus, and the struct in its slot is destroyed with the slot work alone
// under the audio lock.
TEST_F(AudioObjectTest, BusFreedByTheCollectorWhileItsEmitterPlays)
{
    GC_StartThread();
    std::vector<int16_t> tone = Sine16(4800, 48000);
    const uint32_t buffer = MakeBuffer(AL_FORMAT_MONO16, tone.data(), tone.size() * 2, 48000);
    const uint32_t source = MakeSource();
    alSourcei(source, AL_BUFFER, int32_t(buffer));
    alSourcei(source, AL_LOOPING, 1);
    const int32_t emitter = Audio_CreateEmitter();
    {
        AudioBus* bus = Audio_CreateBus();
        AudioEffectStruct* reverb = AudioEffectStruct_CreateByType(EFFECT_REVERB1, nullptr);
        bus->SetEffect(0, reverb);
        Audio_SetEmitterBus(emitter, bus);
        alSourceSetBus(source, bus);
        alSourcePlay(source);
    }
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread mixer([&] {
        std::vector<float> out(2 * 256);
        while (!stop.load()) {
            ALC_MixData(m_layer->device, out.data(), 256);
            ALC_UpdateSources(m_layer->device, 256);
            ++blocks;
        }
    });
    while (blocks.load() < 5) std::this_thread::yield();
    GC_FrameCollect(0);
    GC_CompleteThreadWork();
    const int after = blocks.load();
    while (blocks.load() < after + 5) std::this_thread::yield();
    stop = true;
    mixer.join();
    EXPECT_EQ(Audio_GetEmitterBus(emitter), Audio_BusManager()->MainBus());
    EXPECT_EQ(Audio_BusManager()->MainBus()->emitters.size(), 1u);
    // The next bus takes the freed one's place in the list.
    AudioBus* next = Audio_CreateBus();
    GCRootScope holdNext(next);
    EXPECT_TRUE(Audio_BusManager()->IsCreatedBus(next));
    alSourceStop(source);
}
