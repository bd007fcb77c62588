// The general layer builtins, the background- and sprite-element builtins
// and the sequence-element builtins over a hand-built sequence player, on
// the fixture's room; the layer table's order.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "Layer_Builtin_Fixture.h"
#include "host/Console.h"
#include "room/Layer_Builtins.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "sprite/Sprite_Table.h"

namespace {

// The fixture the tests below share: they call builtins by name through Call and CallReal, then
// check the answers against the layer and element objects in the room or against other builtins.
// Some state is global rather than part of the room (sequence hooks, target room index, sprite
// table, registered functions), so a test that changes it relies on TearDown or puts it back
// itself. The helpers build elements without going through the builtins and turn array results
// into plain vectors that can be compared whole.
class LayerBuiltinsTest : public LayerBuiltinTest {
protected:
    void TearDown() override
    {
        // Hooks and the target room index are process-wide, so values left from one test would
        // reach the next. The layers are cleared and the sprites shut down before the base class
        // takes down what it set up.
        Layer_SequenceHooks() = LayerSequenceHooks{};
        Layer_TargetRoomIndex() = -1;
        CLayerManager::ClearRoomLayers(&room);
        Sprite_Shutdown();
        LayerBuiltinTest::TearDown();
    }
    // The ids of an array result, the array released.
    static std::vector<double> Ids(RValue r)
    {
        std::vector<double> ids;
        // A result that is not an array yields an empty vector. That differs from the one-element
        // {-1} some builtins answer with, so a wrong kind of result shows up as a failed
        // comparison.
        if (r.Kind() == VALUE_ARRAY)
            for (int32_t i = 0; i < r.arr->Length(); ++i) ids.push_back(RValue_ToReal(r.arr->ElementAt(i)));
        // The elements have been copied out as doubles by now. Releasing before the loop would
        // leave it reading an array that may be gone.
        RValue_ReleaseRefs(&r);
        return ids;
    }
    // Takes the depths in list order from firstLayer on, so one comparison checks both the values
    // and the order of the layers.
    std::vector<int32_t> Depths()
    {
        std::vector<int32_t> d;
        for (CLayer* l = room.firstLayer; l; l = l->next) d.push_back(l->depth);
        return d;
    }
    // Builds an element directly and attaches it to a layer, for kinds or names the builtins under
    // test would not produce. The payload and the name are set before the element is attached, and
    // the returned pointer stays owned by the room's layer.
    CLayerElement* Put(CLayer* layer, uint32_t kind, const char* name = nullptr)
    {
        CLayerElement* e = CLayerManager::NewElement(kind);
        // The background kind keeps its drawing fields in a separate LayerBackground.
        // SpriteElements reads xscale through this pointer, so the element needs one.
        if (kind == LAYER_ELEMENT_BACKGROUND) static_cast<CLayerBackgroundElement*>(e)->background = new LayerBackground;
        e->name = name;
        CLayerManager::AddElementToLayer(&room, layer, e, false);
        return e;
    }
};

// The order is part of the expectation: entry k must be registered at the id of entry 0 plus k. A
// new builtin therefore has to be inserted here at its registration position, and the count of 184
// in the test raised with it.
const char* const kTable[] = {
    "layer_get_id", "layer_get_id_at_depth", "layer_get_depth", "layer_create", "layer_destroy",
    "layer_destroy_instances", "layer_add_instance", "layer_has_instance", "layer_set_visible",
    "layer_get_visible", "layer_exists", "layer_x", "layer_y", "layer_get_x", "layer_get_y", "layer_hspeed",
    "layer_vspeed", "layer_get_hspeed", "layer_get_vspeed", "layer_script_begin", "layer_script_end",
    "layer_shader", "layer_get_script_begin", "layer_get_script_end", "layer_get_shader",
    "layer_set_target_room", "layer_get_target_room", "layer_reset_target_room", "layer_get_all",
    "layer_get_all_elements", "layer_get_name", "layer_depth", "layer_get_element_layer",
    "layer_get_element_type", "layer_element_move", "layer_force_draw_depth", "layer_is_draw_depth_forced",
    "layer_get_forced_depth", "layer_background_get_id", "layer_background_exists", "layer_background_create",
    "layer_background_destroy", "layer_background_visible", "layer_background_htiled",
    "layer_background_vtiled", "layer_background_xscale", "layer_background_yscale",
    "layer_background_stretch", "layer_background_blend", "layer_background_alpha", "layer_background_index",
    "layer_background_speed", "layer_background_sprite", "layer_background_change",
    "layer_background_get_visible", "layer_background_get_sprite", "layer_background_get_htiled",
    "layer_background_get_vtiled", "layer_background_get_xscale", "layer_background_get_yscale",
    "layer_background_get_stretch", "layer_background_get_blend", "layer_background_get_alpha",
    "layer_background_get_index", "layer_background_get_speed", "layer_sprite_get_id", "layer_sprite_exists",
    "layer_sprite_create", "layer_sprite_destroy", "layer_sprite_change", "layer_sprite_index",
    "layer_sprite_speed", "layer_sprite_xscale", "layer_sprite_yscale", "layer_sprite_angle",
    "layer_sprite_blend", "layer_sprite_alpha", "layer_sprite_x", "layer_sprite_y", "layer_sprite_get_sprite",
    "layer_sprite_get_index", "layer_sprite_get_speed", "layer_sprite_get_xscale", "layer_sprite_get_yscale",
    "layer_sprite_get_angle", "layer_sprite_get_blend", "layer_sprite_get_alpha", "layer_sprite_get_x",
    "layer_sprite_get_y", "instance_activate_layer", "instance_deactivate_layer", "layer_tilemap_get_id",
    "layer_tilemap_exists", "layer_tilemap_create", "layer_tilemap_destroy", "tilemap_tileset", "tilemap_x",
    "tilemap_y", "tilemap_set", "tilemap_set_at_pixel", "tileset_get_texture", "tileset_get_uvs",
    "tileset_get_name", "tileset_get_info", "tilemap_get_tileset", "tilemap_get_tile_width",
    "tilemap_get_tile_height", "tilemap_get_width", "tilemap_get_height", "tilemap_set_width",
    "tilemap_set_height", "tilemap_get_x", "tilemap_get_y", "tilemap_get", "tilemap_get_at_pixel",
    "tilemap_get_cell_x_at_pixel", "tilemap_get_cell_y_at_pixel", "tilemap_clear", "draw_tilemap", "draw_tile",
    "tilemap_set_global_mask", "tilemap_get_global_mask", "tilemap_set_mask", "tilemap_get_mask",
    "tilemap_get_frame", "tile_set_empty", "tile_set_index", "tile_set_flip", "tile_set_mirror",
    "tile_set_rotate", "tile_get_empty", "tile_get_index", "tile_get_flip", "tile_get_mirror", "tile_get_rotate",
    "layer_tile_exists", "layer_tile_create", "layer_tile_destroy", "layer_tile_change", "layer_tile_xscale",
    "layer_tile_yscale", "layer_tile_blend", "layer_tile_alpha", "layer_tile_x", "layer_tile_y",
    "layer_tile_region", "layer_tile_visible", "layer_tile_get_sprite", "layer_tile_get_xscale",
    "layer_tile_get_yscale", "layer_tile_get_blend", "layer_tile_get_alpha", "layer_tile_get_x",
    "layer_tile_get_y", "layer_tile_get_region", "layer_tile_get_visible", "layer_instance_get_instance",
    "layer_sequence_create", "layer_sequence_destroy", "layer_sequence_exists", "layer_sequence_x",
    "layer_sequence_y", "layer_sequence_angle", "layer_sequence_xscale", "layer_sequence_yscale",
    "layer_sequence_headpos", "layer_sequence_headdir", "layer_sequence_pause", "layer_sequence_play",
    "layer_sequence_speedscale", "layer_sequence_get_x", "layer_sequence_get_y", "layer_sequence_get_angle",
    "layer_sequence_get_xscale", "layer_sequence_get_yscale", "layer_sequence_get_headpos",
    "layer_sequence_get_headdir", "layer_sequence_get_sequence", "layer_sequence_get_instance",
    "layer_sequence_is_paused", "layer_sequence_is_finished", "layer_sequence_get_speedscale",
    "layer_sequence_get_length", "sequence_instance_exists",
};

TEST_F(LayerBuiltinsTest, TheTableHoldsAll184NamesInOrderWithTheirCounts)
{
    // Checked first, so that a name missing from the list above is told apart from one missing
    // from the registrar.
    ASSERT_EQ(std::size(kTable), 184u);
    // The registrar adds these and nothing else: the effect builtins are the
    // resource group's.
    Function_Clear();
    Layer_RegisterBuiltins();
    // The function table was emptied just before, so this total counts the layer registrar's work
    // alone.
    EXPECT_EQ(Function_Count(), 184);
    int fx;
    EXPECT_FALSE(Function_Find("fx_create", &fx));
    EXPECT_FALSE(Function_Find("layer_set_fx", &fx));
    // A second group is registered on top, and the ids of the layer names must still run without
    // gaps. The first id is looked up rather than assumed to be 0.
    Camera_RegisterBuiltins();
    int first;
    ASSERT_TRUE(Function_Find(kTable[0], &first));
    // The argument counts recorded at registration. They are not a limit on the calls made in
    // these tests: layer_create is recorded with 2, yet it is called with one argument and with
    // three further down and makes a layer both times.
    const std::map<std::string, int> counts = {
        {"layer_create", 2},        {"layer_get_all", 0},       {"layer_sprite_create", 4},
        {"layer_tilemap_create", 6}, {"tilemap_set_width", 2},  {"tilemap_set_height", 2},
        {"layer_tile_create", 8},   {"layer_sequence_create", 4}, {"sequence_instance_exists", 1},
    };
    for (size_t k = 0; k < std::size(kTable); ++k) {
        int id;
        ASSERT_TRUE(Function_Find(kTable[k], &id)) << kTable[k];
        // For example, layer_create is entry 3 of the table, so its id must be first + 3.
        EXPECT_EQ(id, first + int(k)) << kTable[k];
        const char* name;
        BuiltinFunction fn;
        int count;
        Function_Get(id, &name, &fn, &count);
        // A name left out of the map has its position checked but not its argument count.
        if (auto it = counts.find(kTable[k]); it != counts.end()) {
            EXPECT_EQ(count, it->second) << kTable[k];
        }
    }
    int a, b;
    Function_Find("layer_background_sprite", &a);
    Function_Find("layer_background_change", &b);
    const char* name;
    BuiltinFunction fa, fb;
    int count;
    Function_Get(a, &name, &fa, &count);
    Function_Get(b, &name, &fb, &count);
    // Two script names share one function, so a change to the behaviour of one changes the other
    // as well.
    EXPECT_EQ(fa, fb);
}

TEST_F(LayerBuiltinsTest, CreateNamesLayersByHexIdAfterEqualDepthsAndNeedsARoom)
{
    // This layer has depth 100 before the builtin runs, and both new layers ask for 100 too. Each
    // goes behind those of equal depth, giving the order existing, a, b.
    CLayer* existing = CLayerManager::AddLayer(&room, 100, "Old");
    const double a = CallReal("layer_create", {Real(100)});
    const double b = CallReal("layer_create", {Real(100)});
    ASSERT_NE(a, b);
    char name[32];
    // The generated name carries the id in lower-case hexadecimal: id 26 would give _layer_1a.
    std::snprintf(name, sizeof name, "_layer_%x", int(a));
    EXPECT_EQ(CLayerManager::GetLayerFromID(&room, int32_t(a))->name, name);
    EXPECT_EQ(room.firstLayer, existing);
    EXPECT_EQ(existing->next->id, int32_t(a));
    EXPECT_EQ(existing->next->next->id, int32_t(b));
    // Named, extra arguments ignored.
    const double c = CallReal("layer_create", {Real(-5), Text("Front"), Real(9)});
    // Depth -5 is below 100, and lower depths come first in the list, so the new layer becomes the
    // head.
    EXPECT_EQ(room.firstLayer->id, int32_t(c));
    EXPECT_EQ(room.firstLayer->name, "Front");
    EXPECT_EQ(CallReal("layer_create", {}), -1);
    EXPECT_EQ(s_errors.back(), "layer_create() - must have at least 1 argument");
    // No room: no layer, -1.
    Room_SetCurrent(nullptr);
    // The id counter is compared around the failed call: a create without a room must not use up
    // an id.
    const int32_t idBefore = Layer_LastRuntimeLayerId();
    EXPECT_EQ(CallReal("layer_create", {Real(0)}), -1);
    EXPECT_EQ(Layer_LastRuntimeLayerId(), idBefore);
    // The current room is global, so it is put back before the test ends.
    Room_SetCurrent(&room);
}

TEST_F(LayerBuiltinsTest, LookupsByNameDepthAndTheWholeRoom)
{
    // Two names that differ only in case. The lookup ignores case and takes the first match in the
    // list, so the layer at depth 10 answers for both spellings.
    CLayer* back = CLayerManager::AddLayer(&room, 10, "Background");
    CLayer* twin = CLayerManager::AddLayer(&room, 20, "background");
    // Dynamic layers at 30 and 40 share the list with the ordinary ones, but the id queries below
    // must skip them.
    CLayerManager::AddDynamicLayer(&room, 30);
    CLayer* at30 = CLayerManager::AddLayer(&room, 30, "A");
    CLayer* at30b = CLayerManager::AddLayer(&room, 30, "B");
    CLayerManager::AddDynamicLayer(&room, 40);
    EXPECT_EQ(CallReal("layer_get_id", {Text("BACKGROUND")}), back->id);
    EXPECT_EQ(CallReal("layer_get_id", {Text("none")}), -1);
    EXPECT_EQ(Ids(Call("layer_get_all", {})), (std::vector<double>{double(back->id), double(twin->id),
                                                                    double(at30->id), double(at30b->id)}));
    EXPECT_EQ(Ids(Call("layer_get_id_at_depth", {Real(30)})), (std::vector<double>{double(at30->id), double(at30b->id)}));
    // Depth 40 holds only a dynamic layer. Finding nothing gives an array holding -1, not an empty
    // array, so a script looping over the result still sees one entry.
    EXPECT_EQ(Ids(Call("layer_get_id_at_depth", {Real(40)})), std::vector<double>{-1});
    EXPECT_EQ(Ids(Call("layer_get_id_at_depth", {})), std::vector<double>{-1});
    EXPECT_EQ(s_errors.back(), "layer_get_id_at_depth() - takes a single argument");
    // layer_exists accepts a name or an id, and the name is again matched without regard to case:
    // "b" finds "B".
    EXPECT_EQ(CallReal("layer_exists", {Text("b")}), 1);
    EXPECT_EQ(CallReal("layer_exists", {Real(-7)}), 0);
    EXPECT_EQ(CallReal("layer_get_depth", {Text("A")}), 30);
    RValue name = Call("layer_get_name", {Real(twin->id)});
    ASSERT_EQ(name.Kind(), VALUE_STRING);
    // The name comes back in the spelling the layer was made with, although lookups ignore case.
    // The string result holds a reference that the test has to release.
    EXPECT_STREQ(RValue_StringText(&name), "background");
    RValue_ReleaseRefs(&name);
    // Layer fields through the setters and getters; a missing layer keeps
    // the default.
    struct Case {
        const char* set;
        const char* get;
        double value;
        double missing;
    } cases[] = {
        {"layer_x", "layer_get_x", 2.5, 0},
        {"layer_y", "layer_get_y", -3, 0},
        {"layer_hspeed", "layer_get_hspeed", 1.5, 0},
        {"layer_vspeed", "layer_get_vspeed", -0.5, 0},
        {"layer_shader", "layer_get_shader", 4, -1},
        {"layer_set_visible", "layer_get_visible", 0, 0},
    };
    // Each value is written through the name "a" and read through the id, so both ways of
    // addressing must reach the same layer. The setters answer -1 on success too, so their result
    // says nothing about whether the layer was found.
    for (const Case& c : cases) {
        EXPECT_EQ(CallReal(c.set, {Text("a"), Real(c.value)}), -1) << c.set;
        EXPECT_EQ(CallReal(c.get, {Real(at30->id)}), c.value) << c.get;
        EXPECT_EQ(CallReal(c.get, {Text("missing")}), c.missing) << c.get;
    }
    // Without arguments this getter reports an error and still answers 0, the same value as for a
    // missing layer.
    EXPECT_EQ(CallReal("layer_get_x", {}), 0);
    EXPECT_EQ(s_errors.back(), "layer_get_x() - wrong number of arguments");
}

// A name asked for before the room's layers change answers for the layers
// as they are after: created (named or given its generated name), moved by
// depth in front of a layer of an equal name, destroyed.
TEST_F(LayerBuiltinsTest, NamesAnswerAfterLayersComeMoveAndGo)
{
    // The miss is asked for on purpose before the layer exists. If lookups remember their answers,
    // the remembered -1 must be dropped once layer_create adds the name.
    EXPECT_EQ(CallReal("layer_get_id", {Text("fx")}), -1);
    const double deep = CallReal("layer_create", {Real(50), Text("FX")});
    EXPECT_EQ(CallReal("layer_get_id", {Text("fx")}), deep);
    const double plain = CallReal("layer_create", {Real(60)});
    char generated[32];
    // Written in upper case, prefix and digits alike, while the layer's own name is lower case. It
    // is found only because the comparison ignores case.
    std::snprintf(generated, sizeof generated, "_LAYER_%X", int(plain));
    EXPECT_EQ(CallReal("layer_get_id", {Text(generated)}), plain);
    // A nearer layer of an equal name comes first in the list and wins; moved
    // behind, it loses again.
    const double near = CallReal("layer_create", {Real(10), Text("fx")});
    EXPECT_EQ(CallReal("layer_get_id", {Text("Fx")}), near);
    // Depth 10 becomes 70, which puts this layer behind the one at 50, so the same name now has to
    // find the other layer. A depth change alters the answer although no name was touched.
    CallReal("layer_depth", {Real(near), Real(70)});
    EXPECT_EQ(CallReal("layer_get_id", {Text("Fx")}), deep);
    CallReal("layer_destroy", {Real(deep)});
    EXPECT_EQ(CallReal("layer_get_id", {Text("Fx")}), near);
    CallReal("layer_destroy", {Real(near)});
    EXPECT_EQ(CallReal("layer_get_id", {Text("Fx")}), -1);
    // Neither the move nor the two removals may disturb an unrelated name.
    EXPECT_EQ(CallReal("layer_get_id", {Text(generated)}), plain);
}

TEST_F(LayerBuiltinsTest, DepthElementsMovesAndScripts)
{
    CLayer* a = CLayerManager::AddLayer(&room, 10, "A");
    CLayer* b = CLayerManager::AddLayer(&room, 20, "B");
    CLayerElement* sprite = Put(a, LAYER_ELEMENT_SPRITE);
    CLayerElement* bg = Put(a, LAYER_ELEMENT_BACKGROUND);
    EXPECT_EQ(CallReal("layer_get_element_type", {Real(sprite->id)}), LAYER_ELEMENT_SPRITE);
    EXPECT_EQ(CallReal("layer_get_element_layer", {Real(bg->id)}), a->id);
    EXPECT_EQ(CallReal("layer_get_element_type", {Real(12345678)}), -1);
    std::vector<double> all = Ids(Call("layer_get_all_elements", {Text("A")}));
    // The order of the returned elements is left open, so the ids are sorted. The expected list
    // then relies on the sprite, made first, having the lower id.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<double>{double(sprite->id), double(bg->id)}));

    // Moving: onto its own layer nothing; by id elsewhere; a name is no id.
    EXPECT_EQ(CallReal("layer_element_move", {Real(sprite->id), Real(a->id)}), -1);
    // A move onto the element's own layer must not detach and add it again in a way that upsets
    // the count.
    EXPECT_EQ(a->count, 2);
    CallReal("layer_element_move", {Real(sprite->id), Text("B")});
    // Layer B exists, but the target of a move has to be given as an id. Most layer builtins in
    // this test do take the name.
    EXPECT_EQ(sprite->layer, a);
    CallReal("layer_element_move", {Real(sprite->id), Real(b->id)});
    EXPECT_EQ(sprite->layer, b);
    EXPECT_EQ(b->first, sprite);
    EXPECT_EQ(a->count, 1);
    // The move carries the same object along: its id is unchanged and still finds it, and only its
    // layer and the two lists differ.
    EXPECT_EQ(CLayerManager::GetElementFromID(&room, sprite->id), sprite);

    // Depth: the same depth changes nothing; another moves the layer.
    CallReal("layer_depth", {Text("A"), Real(10)});
    EXPECT_EQ(Depths(), (std::vector<int32_t>{10, 20}));
    // A goes from 10 to 30 and so passes B at 20. The list must be put in order again, not just
    // the depth field written.
    CallReal("layer_depth", {Text("A"), Real(30)});
    EXPECT_EQ(Depths(), (std::vector<int32_t>{20, 30}));
    EXPECT_EQ(room.firstLayer, b);

    // Scripts: a string is reported by the builtin's name and stored all
    // the same (it names no script to run); a number is kept.
    CallReal("layer_script_begin", {Text("B"), Text("scr")});
    EXPECT_EQ(s_errors.back(), "layer_script_begin :: invalid script reference");
    RValue stored = Call("layer_get_script_begin", {Text("B")});
    ASSERT_EQ(stored.Kind(), VALUE_STRING);
    EXPECT_STREQ(RValue_StringText(&stored), "scr");
    RValue_ReleaseRefs(&stored);
    // The string can be read back, but the layer does not count as having a begin script, so
    // storing it does not make it runnable.
    EXPECT_FALSE(b->HasBeginScript());
    CallReal("layer_script_end", {Text("B"), Real(-1)});
    EXPECT_EQ(CallReal("layer_get_script_end", {Text("B")}), -1);
    EXPECT_EQ(CallReal("layer_get_script_begin", {Text("missing")}), -1);

    // The element is a sprite and holds no instance. This getter then answers -4, where the other
    // lookups in this test answer -1.
    EXPECT_EQ(CallReal("layer_instance_get_instance", {Real(sprite->id)}), -4);

    // Destroying a layer frees its elements.
    CallReal("layer_destroy", {Text("A")});
    // The background element was still on A when the layer went, while the sprite had been moved
    // to B beforehand. The id of a freed element must no longer find anything.
    EXPECT_EQ(CLayerManager::GetElementFromID(&room, bg->id), nullptr);
    EXPECT_EQ(CallReal("layer_exists", {Text("A")}), 0);
}

// The forced depth is a whole number clamped to the drawing range; the
// flag reads back as a real.
TEST_F(LayerBuiltinsTest, ForcedDepthIsAWholeClampedDepth)
{
    // Fractions are cut towards zero: -3.9 becomes -3, where rounding down would give -4. Values
    // beyond 16000 on either side stop at that limit.
    const struct {
        double given, stored;
    } cases[] = {{20000, 16000}, {-20000, -16000}, {10.7, 10}, {-3.9, -3}};
    for (const auto& c : cases) {
        Call("layer_force_draw_depth", {Real(1), Real(c.given)});
        EXPECT_EQ(CallReal("layer_get_forced_depth", {}), c.stored) << c.given;
    }
    RValue forced = Call("layer_is_draw_depth_forced", {});
    EXPECT_EQ(forced.Kind(), VALUE_REAL);
    EXPECT_EQ(RValue_ToReal(&forced), 1);
    // A wrong count changes nothing.
    Call("layer_force_draw_depth", {Real(0)});
    EXPECT_EQ(s_errors.back(), "layer_force_draw_depth() - takes two parameters");
    // The call with one argument asked for the flag to be turned off. It is refused as a whole, so
    // the flag set by the loop is still 1.
    EXPECT_EQ(CallReal("layer_is_draw_depth_forced", {}), 1);
    Call("layer_force_draw_depth", {Real(0), Real(0)});
    EXPECT_EQ(CallReal("layer_is_draw_depth_forced", {}), 0);
}

TEST_F(LayerBuiltinsTest, BackgroundElements)
{
    const int32_t sprite = Sprite_AddBox(8, 8, 0, 0, 4, 0);
    CLayer* layer = CLayerManager::AddLayer(&room, 0, "Sky");
    // The layer is named "Sky" and asked for as "sky", so creation uses the same case-blind lookup
    // as the layer queries.
    const double id = CallReal("layer_background_create", {Text("sky"), Real(sprite)});
    ASSERT_GE(id, 0);
    // The default blend has all 32 bits set and must be read back as unsigned. As a signed number
    // it would come out as -1 and look like a failure.
    EXPECT_EQ(CallReal("layer_background_get_blend", {Real(id)}), 4294967295.0);
    EXPECT_EQ(CallReal("layer_background_get_speed", {Real(id)}), 1);
    EXPECT_EQ(CallReal("layer_background_get_sprite", {Real(id)}), sprite);
    EXPECT_EQ(CallReal("layer_background_exists", {Text("SKY"), Real(id)}), 1);
    // Made at run time: it carries no name, so the id query finds nothing.
    EXPECT_EQ(CallReal("layer_background_get_id", {Text("Sky")}), -1);
    Put(layer, LAYER_ELEMENT_SPRITE, "Sky");
    EXPECT_EQ(CallReal("layer_background_get_id", {Text("Sky")}), -1);  // the first named one is a sprite

    // The value set and the value expected back differ only for the image index, which is wrapped
    // into the sprite's range of 4: 7.5 - 4 = 3.5 and -1 + 4 = 3. Those rows need the real sprite,
    // so they must come before the last row, which replaces it with 99.
    struct Case {
        const char* set;
        const char* get;
        double value;
        double stored;
    } cases[] = {
        {"layer_background_index", "layer_background_get_index", 7.5, 3.5},
        {"layer_background_index", "layer_background_get_index", -1, 3},
        {"layer_background_htiled", "layer_background_get_htiled", 1, 1},
        {"layer_background_vtiled", "layer_background_get_vtiled", 1, 1},
        {"layer_background_stretch", "layer_background_get_stretch", 1, 1},
        {"layer_background_xscale", "layer_background_get_xscale", 2, 2},
        {"layer_background_yscale", "layer_background_get_yscale", -1, -1},
        {"layer_background_alpha", "layer_background_get_alpha", 1.5, 1.5},  // not clamped
        {"layer_background_blend", "layer_background_get_blend", 0x123456, 0x123456},
        {"layer_background_speed", "layer_background_get_speed", 0.25, 0.25},
        {"layer_background_visible", "layer_background_get_visible", 0, 0},
        {"layer_background_change", "layer_background_get_sprite", 99, 99},  // not checked
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CallReal(c.set, {Real(id), Real(c.value)}), -1) << c.set;
        EXPECT_EQ(CallReal(c.get, {Real(id)}), c.stored) << c.set;
    }
    // Missing elements and other kinds give the defaults, silently.
    CLayerElement* other = Put(layer, LAYER_ELEMENT_SPRITE);
    const struct {
        const char* get;
        double missing;
    } defaults[] = {{"layer_background_get_visible", 1}, {"layer_background_get_xscale", 1},
                    {"layer_background_get_yscale", 1}, {"layer_background_get_blend", 0},
                    {"layer_background_get_sprite", -1}, {"layer_background_get_index", -1},
                    {"layer_background_get_alpha", 0}};
    // Two ways to miss are tried for each getter: an element that exists but is a sprite, and an
    // id that belongs to no element. Both must give the same default, and the defaults differ by
    // getter.
    for (const auto& d : defaults) {
        EXPECT_EQ(CallReal(d.get, {Real(other->id)}), d.missing) << d.get;
        EXPECT_EQ(CallReal(d.get, {Real(-1)}), d.missing) << d.get;
    }
    EXPECT_EQ(CallReal("layer_background_visible", {Real(other->id), Real(0)}), -1);
    // Covers the calls of this test up to here: a wrong kind of element or an unknown id is not
    // reported. Only a wrong argument count or an unknown layer is, as the next lines show.
    EXPECT_TRUE(s_errors.empty());
    // With no arguments the answer is -1, unlike the 0 this getter gives for a missing element.
    EXPECT_EQ(CallReal("layer_background_get_alpha", {}), -1);
    EXPECT_EQ(s_errors.back(), "layer_background_get_alpha() - wrong number of arguments");
    CallReal("layer_background_create", {Text("nowhere"), Real(0)});
    EXPECT_EQ(s_errors.back(), "layer_background_create() - could not find specified layer in current room");
    // Destroying takes any kind.
    CallReal("layer_background_destroy", {Real(other->id)});
    // The element removed by layer_background_destroy was a sprite. The kind is not compared
    // before an element is destroyed.
    EXPECT_EQ(CLayerManager::GetElementFromID(&room, other->id), nullptr);
}

TEST_F(LayerBuiltinsTest, SpriteElements)
{
    const int32_t plain = Sprite_AddBox(8, 8, 0, 0, 4, 0);
    const int32_t framed = Sprite_AddBox(8, 8, 0, 0, 4, 0);
    // A frame sequence of four keyframes of length 1 at 0, 1, 2, 3 for the
    // second sprite.
    static int32_t s_framed;
    // The variable is static so that the lambdas below can read it without a capture. It is
    // assigned here rather than initialised, because a static keeps its value when the test runs
    // again in the same process.
    s_framed = framed;
    // A key count of 0 means the sprite has no frame sequence. That is the case for the plain
    // sprite, and its index is then stored as given.
    Layer_SequenceHooks().spriteFrameKeyCount = [](int32_t s) { return s == s_framed ? 4 : 0; };
    Layer_SequenceHooks().spriteFrameKey = [](int32_t, int32_t k, float* key, float* length) {
        *key = float(k);
        *length = 1;
    };
    CLayer* layer = CLayerManager::AddLayer(&room, 0, "Things");
    const double id = CallReal("layer_sprite_create", {Text("things"), Real(3), Real(4), Real(plain)});
    ASSERT_GE(id, 0);
    EXPECT_EQ(CallReal("layer_sprite_get_blend", {Real(id)}), 4294967295.0);
    EXPECT_EQ(CallReal("layer_sprite_get_x", {Real(id)}), 3);
    EXPECT_EQ(CallReal("layer_sprite_get_y", {Real(id)}), 4);
    // This setter answers 0, while the other sprite setters in the table below answer -1.
    EXPECT_EQ(CallReal("layer_sprite_index", {Real(id), Real(10)}), 0);
    EXPECT_EQ(CallReal("layer_sprite_get_index", {Real(id)}), 10);  // no frame sequence: as given
    // The object itself is needed because the head position is compared directly on it.
    auto* e = static_cast<CLayerSpriteElement*>(CLayerManager::GetElementFromID(&room, int32_t(id)));
    Call("layer_sprite_change", {Real(id), Real(framed)});
    Call("layer_sprite_index", {Real(id), Real(10)});
    // The four keys cover positions 0 to 4, so 10 wraps twice: 10 - 4 - 4 = 2. The image index and
    // the head position must move together, or the frame drawn and the place in the sequence would
    // disagree.
    EXPECT_EQ(e->imageIndex, 2);
    EXPECT_EQ(e->headPosition, 2);
    Call("layer_sprite_index", {Real(id), Real(2.5)});
    // 2.5 already lies within 0 to 4 and is stored with its fraction.
    EXPECT_EQ(e->imageIndex, 2.5f);
    EXPECT_EQ(e->headPosition, 2.5f);

    struct Case {
        const char* set;
        const char* get;
        double value;
    } cases[] = {
        {"layer_sprite_speed", "layer_sprite_get_speed", 0.5}, {"layer_sprite_xscale", "layer_sprite_get_xscale", 2},
        {"layer_sprite_yscale", "layer_sprite_get_yscale", 3}, {"layer_sprite_angle", "layer_sprite_get_angle", 45},
        {"layer_sprite_blend", "layer_sprite_get_blend", 255}, {"layer_sprite_alpha", "layer_sprite_get_alpha", 0.5},
        {"layer_sprite_x", "layer_sprite_get_x", -8},          {"layer_sprite_y", "layer_sprite_get_y", 9},
    };
    CLayerElement* bg = Put(layer, LAYER_ELEMENT_BACKGROUND);
    for (const Case& c : cases) {
        EXPECT_EQ(CallReal(c.set, {Real(id), Real(c.value)}), -1) << c.set;
        EXPECT_EQ(CallReal(c.get, {Real(id)}), c.value) << c.get;
        CallReal(c.set, {Real(bg->id), Real(c.value)});  // another kind: nothing
    }
    // The loop also sent the value 2 to this background through layer_sprite_xscale. The field
    // still holds 1, so the setter checked the kind before it wrote.
    EXPECT_EQ(static_cast<CLayerBackgroundElement*>(bg)->background->xscale, 1);
    EXPECT_EQ(CallReal("layer_sprite_get_xscale", {Real(bg->id)}), 1);
    // Here the layer is given by id. A background on the same layer does not count as a sprite in
    // the line after.
    EXPECT_EQ(CallReal("layer_sprite_exists", {Real(layer->id), Real(id)}), 1);
    EXPECT_EQ(CallReal("layer_sprite_exists", {Real(layer->id), Real(bg->id)}), 0);

    // By name: the first element of that name ends the walk.
    CLayerElement* named = Put(layer, LAYER_ELEMENT_SPRITE, "SPR_HERO");
    EXPECT_EQ(CallReal("layer_sprite_get_id", {Text("Things"), Text("spr_hero")}), named->id);
    Put(layer, LAYER_ELEMENT_INSTANCE, "spr_hero");  // instance elements go in front
    // The sprite of that name is still on the layer, but the instance element now comes before it.
    // The walk stops at the first match and answers -1 because its kind is wrong.
    EXPECT_EQ(CallReal("layer_sprite_get_id", {Text("Things"), Text("spr_hero")}), -1);
    CallReal("layer_sprite_create", {Text("nowhere"), Real(0), Real(0), Real(0)});
    // This message ends in a line break, while the one from layer_background_create does not. The
    // comparison is exact, so the two cannot share one text.
    EXPECT_EQ(s_errors.back(), "layer_sprite_create() - could not find specified layer in current room\n");
    CallReal("layer_sprite_destroy", {Real(bg->id)});
    EXPECT_EQ(CLayerManager::GetElementFromID(&room, bg->id), nullptr);
}

// A sequence player of one sequence (index 3, 20 frames long), each
// element's instance kept by its element id.
struct StandInPlayer {
    // The key is the instance id, which createSequenceInstance below sets to the element id plus
    // 1000. The offset makes a mix-up of the two ids show, since the wrong one finds nothing. The
    // map is static because the hooks are lambdas without captures.
    static inline std::map<int32_t, LayerSequenceInstance> instances;
    static inline std::vector<int32_t> destroyed;
    static void Install()
    {
        // Statics outlive a test, so what an earlier run left is removed before the hooks are set.
        instances.clear();
        destroyed.clear();
        LayerSequenceHooks& h = Layer_SequenceHooks();
        // Accepts the sequence by name or by number and answers -1 for anything else, the value
        // the builtins take as not found.
        h.sequenceFromValue = [](const RValue* v) {
            if (v->Kind() == VALUE_STRING) return std::strcmp(RValue_StringText(v), "seq_walk") == 0 ? 3 : -1;
            return RValue_ToReal(v) == 3 ? 3 : -1;
        };
        h.sequenceLength = [](int32_t s, float* length) {
            *length = 20;
            return s == 3;
        };
        // The pointer leads into the map. It stays valid while other instances are added, but not
        // once its own entry is erased or the map is cleared.
        h.findInstance = [](int32_t id) -> LayerSequenceInstance* {
            auto it = instances.find(id);
            return it == instances.end() ? nullptr : &it->second;
        };
        // Only notes the id. The instance stays in the map, so a test can tell that the event ran
        // without the player changing under it.
        h.destroyEvent = [](int32_t id) { destroyed.push_back(id); };
        // This hook sits in Layer_Hooks, apart from the sequence hooks above. It must store the
        // instance id in the element, since that id is the only link from the element to its
        // instance.
        Layer_Hooks().createSequenceInstance = [](CRoom*, CLayerSequenceElement* e) {
            e->instanceId = e->id + 1000;
            instances[e->instanceId].sequence = e->sequenceIndex;
            return true;
        };
    }
};

TEST_F(LayerBuiltinsTest, SequenceElementsOverAStandInPlayer)
{
    CLayer* layer = CLayerManager::AddLayer(&room, 0, "Seq");
    // Without a player no sequence is found.
    EXPECT_EQ(CallReal("layer_sequence_create", {Text("Seq"), Real(0), Real(0), Real(3)}), -1);
    // No hook is installed yet, so the value 3 cannot be resolved. The call fails even though the
    // layer exists and the arguments are good.
    EXPECT_EQ(s_errors.back(), "layer_sequence_create() - couldn't find specified sequence\n");
    EXPECT_EQ(CallReal("sequence_instance_exists", {Real(3)}), 0);

    StandInPlayer::Install();
    const double id = CallReal("layer_sequence_create", {Text("SEQ"), Real(5), Real(6), Text("seq_walk")});
    ASSERT_GE(id, 0);
    // A reference into the player's map, used to read and change the instance behind the builtins'
    // back. It dangles once the map is cleared further down and must not be used after that.
    LayerSequenceInstance& s = StandInPlayer::instances.at(int32_t(id) + 1000);
    auto* e = static_cast<CLayerSequenceElement*>(CLayerManager::GetElementFromID(&room, int32_t(id)));
    // The argument is the sequence, not an instance: the instance made above has the id of its
    // element plus 1000.
    EXPECT_EQ(CallReal("sequence_instance_exists", {Real(3)}), 1);
    EXPECT_EQ(CallReal("sequence_instance_exists", {Real(4)}), 0);
    EXPECT_EQ(CallReal("layer_sequence_exists", {Text("sEq"), Real(id)}), 1);
    EXPECT_EQ(CallReal("layer_sequence_get_x", {Real(id)}), 5);

    Call("layer_sequence_angle", {Real(id), Real(90)});
    Call("layer_sequence_xscale", {Real(id), Real(2)});
    // Exact equality shows two things: the angle and x scale setters each mark their own bit, and
    // creating the element at 5, 6 marked none.
    EXPECT_EQ(e->changedMask, 0x100u | 0x8000u);
    EXPECT_EQ(CallReal("layer_sequence_get_angle", {Real(id)}), 90);
    // A missing element: each placement setter prints its own line, word
    // for word.
    static std::string console;
    // Static so that the hook's lambda can append to it without a capture, and cleared for the
    // case that the test is repeated.
    console.clear();
    Console_Settings().overlayLogHook = [](const char* text) { console += text; };
    for (const char* setter : {"layer_sequence_x", "layer_sequence_y", "layer_sequence_angle",
                               "layer_sequence_xscale", "layer_sequence_yscale"}) {
        Call(setter, {Real(9999), Real(1)});
        // Emptied after each setter, so the comparison holds one message only. It also proves that
        // nothing else was printed and that no line break follows.
        EXPECT_EQ(console, std::string(setter) + "() - invalid sequence element specified");
        console.clear();
    }
    Console_Settings().overlayLogHook = nullptr;

    Call("layer_sequence_headpos", {Real(id), Real(-5)});
    // -5 is clamped to 0, the start of the sequence, where the head already stood.
    EXPECT_EQ(CallReal("layer_sequence_get_headpos", {Real(id)}), 0);
    EXPECT_EQ(e->changedMask & 0x4000000u, 0u);  // already there: nothing changed
    Call("layer_sequence_headpos", {Real(id), Real(50)});
    // 50 is clamped to the length of 20. The previous position is set as well, so the jump does
    // not look like playback that crossed everything in between.
    EXPECT_EQ(s.headPosition, 20);
    EXPECT_EQ(s.previousHeadPosition, 20);
    EXPECT_NE(e->changedMask & 0x4000000u, 0u);
    EXPECT_EQ(CallReal("layer_sequence_get_length", {Real(id)}), 20);

    // Playing a finished instance backwards restarts at length - 1.
    Call("layer_sequence_headdir", {Real(id), Real(-3)});
    Call("layer_sequence_pause", {Real(id)});
    EXPECT_EQ(CallReal("layer_sequence_is_paused", {Real(id)}), 1);
    // Set by hand, since nothing here advances the head to the end on its own.
    s.finished = true;
    Call("layer_sequence_play", {Real(id)});
    // The head stood at 20 from the step above. With a negative direction it restarts at 20 - 1 =
    // 19, and both the finished and the paused flag are cleared.
    EXPECT_EQ(s.headPosition, 19);
    EXPECT_FALSE(s.finished);
    EXPECT_FALSE(s.paused);
    Call("layer_sequence_speedscale", {Real(id), Real(0.5)});
    EXPECT_EQ(CallReal("layer_sequence_get_speedscale", {Real(id)}), 0.5);

    // The instance gone: the head direction reads 1.
    StandInPlayer::instances.clear();
    EXPECT_EQ(CallReal("layer_sequence_get_headdir", {Real(id)}), 1);
    // The element still exists, only its instance is gone. The head position then reads -1, which
    // cannot be mistaken for a clamped position.
    EXPECT_EQ(CallReal("layer_sequence_get_headpos", {Real(id)}), -1);

    // Destroying runs the destroy event of a sequence element only and
    // takes an element of any kind.
    CLayerElement* sprite = Put(layer, LAYER_ELEMENT_SPRITE);
    CallReal("layer_sequence_destroy", {Real(sprite->id)});
    EXPECT_EQ(CLayerManager::GetElementFromID(&room, sprite->id), nullptr);
    EXPECT_TRUE(StandInPlayer::destroyed.empty());
    CallReal("layer_sequence_destroy", {Real(id)});
    // The event receives the instance id held by the element. It runs even though the player's map
    // was cleared earlier, so it does not depend on the instance being found.
    EXPECT_EQ(StandInPlayer::destroyed, std::vector<int32_t>{int32_t(id) + 1000});
    EXPECT_EQ(CallReal("sequence_instance_exists", {Real(3)}), 0);
    // The class's own TearDown resets only the sequence hooks. This one belongs to Layer_Hooks, so
    // the test removes it itself.
    Layer_Hooks().createSequenceInstance = nullptr;
}

}  // namespace
