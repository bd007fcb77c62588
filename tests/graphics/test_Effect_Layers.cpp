// Effects on room layers: the effect builtins over the target room's
// layers, the effects manager's attachment at game start and its step,
// and the layer walk's effect events, checked by reading the target back.
#include <string>
#include <vector>

#include "Filter_Fixture.h"
#include "graphics/Effect_Instance.h"
#include "instance/CEvent.h"
#include "instance/Event_Perform.h"
#include "room/Effect_Manager.h"
#include "room/Layer.h"
#include "room/Room.h"
#include "room/Room_Builtins.h"
#include "room/Room_Table.h"
#include "script/Builtin_Table.h"
#include "script/RefArray.h"
#include "script/RefString.h"

namespace {

class EffectLayerTest : public FilterTest {
protected:
    void SetUp() override
    {
        FilterTest::SetUp();
        Layer_RegisterBuiltins();
        Effect_RegisterBuiltins();  // the resource group's, in version-2 games
        InitLayerPools();
        m_roomIndex = Room_Add();
        m_room = Room_Data(m_roomIndex);
        Room_SetCurrent(m_room);
        m_back = CLayerManager::AddLayer(m_room, 100, "Back");
        m_front = CLayerManager::AddLayer(m_room, 0, "Front");
    }
    void TearDown() override
    {
        Effects_Clear();
        Room_SetCurrent(nullptr);
        Room_Shutdown();
        FilterTest::TearDown();
    }

    static RValue Real(double d)
    {
        RValue v = RValue_Undefined();
        v.InitReal(d);
        return v;
    }
    static RValue Text(const char* text)
    {
        RValue v = RValue_Undefined();
        RValue_SetString(&v, text);
        return v;
    }
    // The result; the arguments are the caller's.
    static RValue Run(const char* name, std::vector<RValue> args)
    {
        int id = -1;
        EXPECT_TRUE(Function_Find(name, &id)) << name;
        const char* found;
        BuiltinFunction function;
        int count;
        Function_Get(id, &found, &function, &count);
        RValue result = RValue_Undefined();
        function(result, nullptr, nullptr, int(args.size()), args.data());
        for (RValue& a : args) RValue_ReleaseRefs(&a);
        return result;
    }
    static double RunReal(const char* name, std::vector<RValue> args)
    {
        RValue r = Run(name, std::move(args));
        const double d = RValue_Kind(r) == VALUE_OBJECT ? -2 : RValue_ToReal(&r);
        RValue_ReleaseRefs(&r);
        return d;
    }
    static uint32_t RValue_Kind(const RValue& v) { return v.Kind(); }

    int m_roomIndex = -1;
    CRoom* m_room = nullptr;
    CLayer* m_back = nullptr;
    CLayer* m_front = nullptr;
};

TEST_F(EffectLayerTest, FxBuiltinsReadAndWriteParameters)
{
    RValue fx = Run("fx_create", {Text("_filter_lut")});
    ASSERT_TRUE(IsEffectInstance(&fx));
    EXPECT_EQ(RunReal("fx_create", {Text("_filter_nothing_here")}), -1);
    RValue name = Run("fx_get_name", {fx});
    EXPECT_STREQ(RValue_StringText(&name), "_filter_lut");
    RValue_ReleaseRefs(&name);

    // One value stays itself; more become an array.
    Run("fx_set_parameter", {fx, Text("g_On"), Real(0)});
    EXPECT_EQ(RunReal("fx_get_parameter", {fx, Text("g_On")}), 0);
    Run("fx_set_parameter", {fx, Text("g_Steps"), Real(5), Real(6)});
    RValue steps = Run("fx_get_parameter", {fx, Text("g_Steps")});
    ASSERT_EQ(steps.Kind(), VALUE_ARRAY);
    ASSERT_EQ(steps.arr->Length(), 2);
    EXPECT_EQ(RValue_ToReal(steps.arr->ElementAt(0)), 5);
    EXPECT_EQ(RValue_ToReal(steps.arr->ElementAt(1)), 6);
    RValue_ReleaseRefs(&steps);

    // A declared parameter never set (a sampler without a default) reads
    // undefined, and the read leaves the host without the member.
    RValue lut = Run("fx_get_parameter", {fx, Text("g_Lut")});
    EXPECT_EQ(lut.Kind(), VALUE_UNDEFINED);
    EXPECT_FALSE(EffectInstance_GetHost(&fx)->HasMember("g_Lut"));
    RValue unset = Run("fx_get_parameters", {fx});
    ASSERT_EQ(unset.Kind(), VALUE_OBJECT);
    EXPECT_FALSE(unset.obj->HasMember("g_Lut"));
    RValue_ReleaseRefs(&unset);

    // An undeclared name reads -1 even when the host holds such a member.
    EXPECT_EQ(RunReal("fx_get_parameter", {fx, Text("dvAffectsSingleLayerOnly")}), -1);
    Run("fx_set_parameter", {fx, Text("g_Other"), Real(1)});
    EXPECT_EQ(RunReal("fx_get_parameter", {fx, Text("g_Other")}), -1);

    EXPECT_EQ(RunReal("fx_get_single_layer", {fx}), 0);
    Run("fx_set_single_layer", {fx, Real(1)});
    EXPECT_EQ(RunReal("fx_get_single_layer", {fx}), 1);
    Run("fx_set_single_layer", {fx, Real(0)});
    EXPECT_EQ(RunReal("fx_get_single_layer", {fx}), 0);

    RValue names = Run("fx_get_parameter_names", {fx});
    ASSERT_EQ(names.Kind(), VALUE_ARRAY);
    EXPECT_EQ(names.arr->Length(), 3);
    RValue_ReleaseRefs(&names);
    RValue params = Run("fx_get_parameters", {fx});
    ASSERT_EQ(params.Kind(), VALUE_OBJECT);
    EXPECT_STREQ(params.obj->className, "EffectParameterObject");
    RValue on = Real(1);
    params.obj->AddValue("g_On", &on, VALUE_FLAG_MEMBER);
    Run("fx_set_parameters", {fx, params});
    EXPECT_EQ(RunReal("fx_get_parameter", {fx, Text("g_On")}), 1);

    // Errors.
    struct Case {
        const char* builtin;
        std::vector<RValue> args;
        const char* error;
    };
    std::vector<Case> cases = {
        {"fx_create", {}, "fx_create() - wrong number of arguments"},
        {"fx_get_name", {Real(3)}, "fx_get_name() - parameter should be an FX object"},
        {"fx_get_parameter", {Real(3), Text("g_On")}, "fx_get_parameter() - first parameter should be an FX object"},
        {"fx_set_parameter", {fx, Text("g_On")}, "fx_set_parameter() - wrong number of arguments"},
        {"fx_set_parameters", {fx, Real(2)}, "fx_set_parameters() - second parameter should be a parameter struct"},
        {"fx_set_single_layer", {fx}, "fx_set_single_layer() - wrong number of arguments"},
        {"layer_set_fx", {Text("Back"), Real(3)}, "layer_set_fx() - second parameter should be an FX object"},
        {"layer_clear_fx", {}, "layer_get_fx() - wrong number of arguments"},
    };
    for (Case& c : cases) {
        s_errors.clear();
        RValue r = Run(c.builtin, c.args);
        RValue_ReleaseRefs(&r);
        ASSERT_EQ(s_errors.size(), 1u) << c.builtin;
        EXPECT_EQ(s_errors[0], c.error);
    }
}

TEST_F(EffectLayerTest, LayersTakeKeepAndLetGoOfEffects)
{
    RValue fx = Run("fx_create", {Text("_filter_grey")});
    ASSERT_TRUE(IsEffectInstance(&fx));
    // A missing layer: nothing happens, and it reads as enabled.
    EXPECT_EQ(RunReal("layer_get_fx", {Text("Back")}), -1);
    EXPECT_EQ(RunReal("layer_fx_is_enabled", {Text("Nowhere")}), 1);
    Run("layer_set_fx", {Real(999999), fx});
    EXPECT_TRUE(m_room->effectLayerIds.empty());
    // Names compare ignoring case.
    Run("layer_set_fx", {Text("bAcK"), fx});
    Run("layer_set_fx", {Text("BACK"), fx});
    EXPECT_EQ(m_room->effectLayerIds, std::vector<int32_t>{m_back->id});
    RValue got = Run("layer_get_fx", {Real(m_back->id)});
    EXPECT_EQ(RValue_AsObject(&got), fx.obj);
    Run("layer_set_fx", {Text("Front"), fx});
    // Clearing twice removes the id once.
    Run("layer_clear_fx", {Text("Back")});
    Run("layer_clear_fx", {Text("Back")});
    EXPECT_EQ(m_room->effectLayerIds, std::vector<int32_t>{m_front->id});
    EXPECT_EQ(m_back->effect.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(RunReal("layer_get_fx", {Text("Back")}), -1);

    // Enabling takes effect at the next step; the flag read is the one the
    // drawing uses.
    Run("layer_enable_fx", {Text("Front"), Real(0)});
    EXPECT_EQ(RunReal("layer_fx_is_enabled", {Text("Front")}), 1);
    Effects_Step(nullptr);
    EXPECT_EQ(RunReal("layer_fx_is_enabled", {Text("Front")}), 0);
}

// The layer walk's events: a filter on a layer greys only that layer's
// drawing during the Draw event; outside it, or disabled, nothing happens.
TEST_F(EffectLayerTest, TheDrawEventRunsTheLayersFilter)
{
    D3DTexture* target = MakeTarget(32, 32);
    RValue fx = Run("fx_create", {Text("_filter_grey")});
    Run("fx_set_single_layer", {fx, Real(1)});
    Run("layer_set_fx", {Text("Front"), fx});
    auto drawFront = [&](uint32_t colour) {
        Layer_CallEffectEvent(m_front, "layer_begin", EVENT_DRAW, 0);
        Quad(16, 0, 32, 32, colour);
        Layer_CallEffectEvent(m_front, "layer_end", EVENT_DRAW, 0);
        Graphics_Flush();
    };
    Quad(0, 0, 16, 32, 0xFF0000FFu);
    drawFront(0xFF00FF00u);
    ExpectNear(Read(target, 8, 16), {255, 0, 0, 255});
    ExpectNear(Read(target, 24, 16), {150, 150, 150, 255}, 2);
    EXPECT_EQ(Event_Current().type, -1);

    // The Draw GUI event is no Draw event for a filter.
    Layer_CallEffectEvent(m_front, "layer_begin", EVENT_DRAW, 64);
    Quad(16, 0, 32, 32, 0xFF00FF00u);
    Layer_CallEffectEvent(m_front, "layer_end", EVENT_DRAW, 64);
    Graphics_Flush();
    ExpectNear(Read(target, 24, 16), {0, 255, 0, 255});

    Run("layer_enable_fx", {Text("Front"), Real(0)});
    Effects_Step(nullptr);
    drawFront(0xFFFF0000u);
    ExpectNear(Read(target, 24, 16), {0, 0, 255, 255});
    RValue_ReleaseRefs(&fx);
}

// Game start: a layer record's effect with its parameters, and a layer
// named "filter_..." without one; each host is stepped once a frame even
// when its layer is listed twice.
TEST_F(EffectLayerTest, InitAttachesTheRoomDataEffects)
{
    auto* record = new LayerEffectInfo;
    record->type = "_filter_grey";
    LayerEffectParameter& amount = record->slots.emplace_back();
    amount.name = "g_Amount";
    amount.floats = {0.25f};
    amount.count = 1;
    record->affectsSingleLayerOnly = true;
    m_back->effectInfo = record;
    CLayer* named = CLayerManager::AddLayer(m_room, 50, "filter_grey");
    CLayer* unknown = CLayerManager::AddLayer(m_room, 60, "filter_unknown");
    Effects_Init();
    EffectInstance* back = EffectInstance_From(&m_back->effect);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(RValue_ToReal(EffectInstance_GetParameter(back, "g_Amount")), 0.25);
    EXPECT_EQ(RValue_ToInt32(EffectInstance_GetSingleLayer(back, kEffectSingleLayerMember)), 1);
    EffectInstance* grey = EffectInstance_From(&named->effect);
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(RValue_ToInt32(EffectInstance_GetSingleLayer(grey, kEffectSingleLayerMember)), 0);
    EXPECT_EQ(unknown->effect.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(m_room->effectLayerIds.size(), 2u);

    m_room->effectLayerIds.push_back(m_back->id);
    Effects_Step(nullptr);
    auto* host = static_cast<FilterHost*>(back->host);
    const int64_t start = host->stepStart;
    EXPECT_GE(start, 0);
    EXPECT_EQ(host->elapsed, 0);
    const int64_t stepped = back->lastSteppedFrame;
    Effects_Step(nullptr);
    EXPECT_EQ(back->lastSteppedFrame, stepped + 1);

    // Game end: the layers let go of their effects.
    Effects_Clear();
    EXPECT_TRUE(m_room->effectLayerIds.empty());
    EXPECT_EQ(m_back->effect.Kind(), VALUE_UNDEFINED);
}

}  // namespace
