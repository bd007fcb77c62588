// The audio builtins as a whole: the table of names and argument counts,
// the results with audio off, the argument-count errors and the builtins
// with logic of their own.
#include <gtest/gtest.h>

#include <set>

#include "Audio_BuiltinFixture.h"
#include "host/Debug_Overlay.h"
#include "particle/Particle_Builtins.h"
#include "script/RefArray.h"
#include "sound/Audio_Emitter.h"
#include "sound/Audio_Ogg.h"
#include "sound/Audio_OggSync.h"

namespace {

// Calls the audio builtins by name through the function table, as a script would, and checks the
// kind and value of what they store, the error flag and the log text. One table of names and
// counts drives both the registration test and the audio-off test, so a row added there is covered
// by both. The error flag, the log, the emitter list, the overlay's flags and the switches that
// turn audio off outlive a single call. The tests therefore reset them just before the calls they
// judge and put back much of what they changed at the end.
struct Entry {
    const char* name;
    // Minus 1 marks a builtin that takes a variable number of arguments; such builtins check their
    // own minimum, as ArgumentCountErrors shows.
    int count;
};

// Every audio builtin with its registered argument count.
const Entry kAudioBuiltins[] = {
    {"audio_play_sound", -1}, {"audio_play_sound_on", -1}, {"audio_play_sound_at", -1},
    {"audio_play_sound_ext", 1},
    {"audio_stop_sound", 1}, {"audio_stop_all", 0}, {"audio_pause_sound", 1}, {"audio_pause_all", 0},
    {"audio_resume_sound", 1}, {"audio_resume_all", 0}, {"audio_is_playing", 1}, {"audio_is_paused", 1},
    {"audio_channel_num", 1},
    {"audio_exists", 1}, {"audio_sound_is_playable", 1}, {"audio_get_type", 1}, {"audio_get_name", 1},
    {"audio_sound_length", 1}, {"audio_sound_gain", 3}, {"audio_sound_get_gain", 1}, {"audio_sound_pitch", 2},
    {"audio_sound_get_pitch", 1}, {"audio_sound_set_track_position", 2}, {"audio_sound_get_track_position", 1},
    {"audio_sound_loop", 2}, {"audio_sound_get_loop", 1}, {"audio_sound_loop_start", 2},
    {"audio_sound_get_loop_start", 1}, {"audio_sound_loop_end", 2}, {"audio_sound_get_loop_end", 1},
    {"audio_sound_set_listener_mask", 2}, {"audio_sound_get_listener_mask", 1},
    {"audio_sound_get_audio_group", 1},
    {"audio_emitter_create", 0}, {"audio_emitter_free", 1}, {"audio_emitter_exists", 1},
    {"audio_emitter_position", 4}, {"audio_emitter_get_x", 1}, {"audio_emitter_get_y", 1},
    {"audio_emitter_get_z", 1}, {"audio_emitter_velocity", 4}, {"audio_emitter_get_vx", 1},
    {"audio_emitter_get_vy", 1}, {"audio_emitter_get_vz", 1}, {"audio_emitter_falloff", 4},
    {"audio_emitter_gain", 2}, {"audio_emitter_get_gain", 1}, {"audio_emitter_pitch", 2},
    {"audio_emitter_get_pitch", 1}, {"audio_emitter_set_listener_mask", 2},
    {"audio_emitter_get_listener_mask", 1}, {"audio_emitter_bus", 2}, {"audio_emitter_get_bus", 1},
    {"audio_falloff_set_model", 1},
    {"audio_listener_position", 3}, {"audio_listener_set_position", 4}, {"audio_listener_velocity", 3},
    {"audio_listener_set_velocity", 4}, {"audio_listener_orientation", 6},
    {"audio_listener_set_orientation", 7}, {"audio_listener_get_data", 1}, {"audio_get_listener_count", 0},
    {"audio_get_listener_info", 1}, {"audio_get_listener_mask", 0}, {"audio_set_listener_mask", 1},
    {"audio_master_gain", 1}, {"audio_set_master_gain", 2}, {"audio_get_master_gain", 1},
    {"audio_group_load", 1}, {"audio_group_unload", 1}, {"audio_group_is_loaded", 1},
    {"audio_group_load_progress", 1}, {"audio_group_name", 1}, {"audio_group_get_gain", 1},
    {"audio_group_set_gain", 3}, {"audio_group_stop_all", 1}, {"audio_group_get_assets", 1},
    {"audio_create_buffer_sound", 6}, {"audio_free_buffer_sound", 1}, {"audio_create_play_queue", 3},
    {"audio_free_play_queue", 1}, {"audio_queue_sound", 4},
    {"audio_create_stream", 1}, {"audio_destroy_stream", 1}, {"audio_create_sync_group", 1},
    {"audio_destroy_sync_group", 1}, {"audio_play_in_sync_group", 2}, {"audio_start_sync_group", 1},
    {"audio_stop_sync_group", 1}, {"audio_pause_sync_group", 1}, {"audio_resume_sync_group", 1},
    {"audio_sync_group_get_track_pos", 1}, {"audio_sync_group_is_playing", 1},
    {"audio_sync_group_is_paused", 1}, {"audio_sync_group_debug", 1},
    {"audio_get_recorder_count", 0}, {"audio_get_recorder_info", 1}, {"audio_start_recording", 1},
    {"audio_stop_recording", 1},
    {"audio_bus_create", 0}, {"audio_bus_get_emitters", 1}, {"audio_bus_clear_emitters", 1},
    {"audio_effect_create", -1},
    {"audio_system", 0}, {"audio_system_is_available", 0}, {"audio_system_is_initialised", 0},
    {"audio_debug", 1}, {"lin_to_db", 1}, {"db_to_lin", 1}, {"MCI_command", 1},
    {"audio_play_music", 2}, {"audio_stop_music", 0}, {"audio_pause_music", 0}, {"audio_resume_music", 0},
    {"audio_music_gain", 2}, {"audio_music_is_playing", 0},
};

// Only the answer of the lookup matters here; the id is needed by the call and dropped.
bool Registered(const char* name)
{
    int id = -1;
    return Function_Find(name, &id);
}

// Adds the particle builtins to the audio fixture, because the first test also looks up and calls
// "effect_clear".
class AudioTableTest : public AudioBuiltinTest {
protected:
    void SetUp() override
    {
        AudioBuiltinTest::SetUp();
        // The lookup comes first so that the particle builtins are not registered again when the
        // table already holds them.
        if (!Registered("effect_clear")) Function_Particle_Init();
    }
    // Calls with `n` real arguments of value 0.
    static RValue CallZeros(const char* name, int n) { return Call(name, std::vector<double>(size_t(n), 0.0)); }
};

// Compares the two lists in both directions: each row must be registered with its count, and each
// registered "audio_" name must have a row.
TEST_F(AudioTableTest, EveryBuiltinIsRegisteredWithItsCount)
{
    // The size is pinned because the reverse check below covers only names starting with "audio_".
    // Without it, dropping the row of lin_to_db, db_to_lin or MCI_command would go unnoticed.
    // Whoever adds or removes a row must change this number too.
    EXPECT_EQ(std::size(kAudioBuiltins), 116u);
    std::set<std::string> expected;
    for (const Entry& e : kAudioBuiltins) {
        SCOPED_TRACE(e.name);
        expected.insert(e.name);
        int id = -1;
        if (!Function_Find(e.name, &id)) {
            ADD_FAILURE() << "missing";
            // A missing name leaves no valid id to pass to Function_Get, so the row is skipped and
            // the remaining rows are still checked.
            continue;
        }
        const char* name = nullptr;
        BuiltinFunction function = nullptr;
        // The start value is neither a real count nor the -1 of the variable ones, so a count that
        // was never filled in cannot pass for a match.
        int count = -2;
        Function_Get(id, &name, &function, &count);
        EXPECT_EQ(count, e.count);
    }
    // Nothing of the family is registered beyond the table.
    for (int i = 0; i < Function_Count(); ++i) {
        const char* name = nullptr;
        BuiltinFunction function = nullptr;
        int count = 0;
        Function_Get(i, &name, &function, &count);
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        if (std::string(name).rfind("audio_", 0) == 0) {
            EXPECT_TRUE(expected.count(name)) << name;
        }
    }
    int id = -1;
    ASSERT_TRUE(Function_Find("effect_clear", &id));
    int count = -2;
    const char* name = nullptr;
    BuiltinFunction function = nullptr;
    Function_Get(id, &name, &function, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Call("effect_clear").Kind(), VALUE_UNDEFINED);
}

// With audio off, a builtin outside the set must store undefined, raise no error and log nothing.
// Four of the five exceptions are checked by value at the end; MCI_command needs a string argument
// and is called in UtilitiesAndNotices.
TEST_F(AudioTableTest, AudioOffLeavesResultsUndefinedSaveFive)
{
    Start(4);
    Audio_SetNoAudio(true);
    const std::set<std::string> ungated = {"audio_system_is_available", "audio_system_is_initialised",
                                           "audio_sound_is_playable", "audio_stop_recording", "MCI_command"};
    // Cleared after the switch to no audio, so that the check after the loop sees only what the
    // builtins themselves log.
    Log().clear();
    for (const Entry& e : kAudioBuiltins) {
        if (ungated.count(e.name)) continue;
        SCOPED_TRACE(e.name);
        // Too few arguments too: nothing is read, nothing is raised.
        Error_ResetRun();
        // A count of -1 must become 0 here: cast to size_t it would ask for a vector of the
        // largest possible size.
        EXPECT_EQ(CallZeros(e.name, e.count < 0 ? 0 : e.count).Kind(), VALUE_UNDEFINED);
        EXPECT_FALSE(Error_State().errorOccurred);
    }
    // This covers the deprecated music builtins as well: they log a notice when audio is on, but
    // stay silent when it is off.
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(Call("audio_system_is_available").Kind(), VALUE_BOOL);
    EXPECT_EQ(Real("audio_system_is_available"), 1.0);
    EXPECT_EQ(Real("audio_system_is_initialised"), 1.0);
    EXPECT_EQ(Real("audio_sound_is_playable", {0}), 0.0);
    EXPECT_EQ(Real("audio_stop_recording", {0}), -1.0);
}

// Each case gives exactly one argument fewer than the minimum, for example 2 where
// audio_play_sound needs 3, so a limit that is off by one shows up.
TEST_F(AudioTableTest, ArgumentCountErrors)
{
    Start(4);
    const struct {
        const char* name;
        int given;
        const char* message;
    } cases[] = {
        {"audio_play_sound", 2, "audio_play_sound requires at least 3 arguments"},
        {"audio_play_sound_on", 3, "audio_play_sound_on requires at least 4 arguments"},
        {"audio_play_sound_at", 8, "audio_play_sound_at requires at least 9 arguments"},
        {"audio_effect_create", 0, "audio_effect_create requires at least 1 argument"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Error_ResetRun();
        EXPECT_EQ(CallZeros(c.name, c.given).Kind(), VALUE_UNDEFINED);
        EXPECT_TRUE(Raised(c.message)) << Error_LastText();
    }
    // The zeros passed above would name sound 0, so this shows that the refused calls did not
    // start a voice before raising their error.
    EXPECT_TRUE(Audio_FindVoiceForSound(0) == nullptr);
    Error_ResetRun();
}

// The optional arguments are judged by how many were given. Four leave mask 1 and gain 1, five set
// the gain to 0.5, and eight also set the mask to 6. Nine give the defaults again, so neither the
// gain nor the mask is taken from a call of that length.
TEST_F(AudioTableTest, OnAnEmitterTheMaskIsTheEighthArgument)
{
    Start(4);
    Audio_Emitters().push_back(std::make_unique<CEmitter>());
    const struct {
        int count;
        uint32_t mask;
        float gain;
    } cases[] = {{4, 1, 1.0f}, {5, 1, 0.5f}, {8, 6, 0.5f}, {9, 1, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        std::vector<double> args = {0, 0, 0, 1, 0.5, 0, 1, 6, 7};
        // Cuts the full list to the first c.count values. At 5 the last one left is the gain 0.5,
        // at 8 it is the mask 6, and at 9 the trailing 7 is passed too, which must not turn up as
        // the mask.
        args.resize(size_t(c.count));
        const double voice = Real("audio_play_sound_on", args);
        // Stops the test on -1, the answer without a voice, before the lookups below are
        // dereferenced.
        ASSERT_NE(voice, -1.0);
        EXPECT_EQ(Audio_FindVoice(int32_t(voice))->listenerMask, c.mask);
        EXPECT_EQ(Audio_FindVoice(int32_t(voice))->gain.Get(), c.gain);
    }
    // The voices are stopped first, since they were started on the emitter that the next line
    // removes.
    Audio_StopAll(true);
    Audio_Emitters().clear();
}

// The kinds the builtins store: int32 for an emitter's index and mask and
// a sound's group, bool for an emitter's existence and a voice's loop flag,
// an object value for a bus or an effect (null for an unknown effect type),
// an array for a bus's emitters, reals for the other answers.
TEST_F(AudioTableTest, ResultKinds)
{
    Start(4);
    Audio_CreateListener();
    // Clears whatever the setup may have left, so that the error checks in the loop speak only of
    // the calls made there.
    Error_State().errorOccurred = false;
    const RValue made = Call("audio_emitter_create");
    ASSERT_EQ(made.Kind(), VALUE_INT32);
    // The cases below pass 0 as the emitter, so the new emitter must have index 0 for them to
    // reach it.
    ASSERT_EQ(made.v32, 0);
    const struct {
        const char* name;
        std::vector<double> args;
        int kind;
    } cases[] = {
        {"audio_emitter_exists", {0}, VALUE_BOOL},
        {"audio_emitter_get_listener_mask", {0}, VALUE_INT32},
        {"audio_emitter_get_gain", {0}, VALUE_REAL},
        {"audio_emitter_get_x", {0}, VALUE_REAL},
        {"audio_emitter_get_bus", {0}, VALUE_OBJECT},
        {"audio_sound_get_audio_group", {0}, VALUE_INT32},
        {"audio_sound_get_loop", {0}, VALUE_BOOL},
        {"audio_sound_get_listener_mask", {0}, VALUE_REAL},
        {"audio_sound_length", {0}, VALUE_REAL},
        {"audio_exists", {0}, VALUE_REAL},
        {"audio_get_name", {0}, VALUE_STRING},
        {"audio_get_listener_mask", {}, VALUE_REAL},
        {"audio_get_listener_count", {}, VALUE_REAL},
        {"audio_get_master_gain", {0}, VALUE_REAL},
        {"audio_falloff_set_model", {0}, VALUE_UNDEFINED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RValue r = Call(c.name, c.args);
        EXPECT_EQ(r.Kind(), c.kind);
        // Without this check, a builtin that failed but stored a default of the right kind would
        // pass.
        EXPECT_FALSE(Error_State().errorOccurred) << Error_LastText();
        // The result can own a string, as with audio_get_name, so each one is released before the
        // next call.
        RValue_Release(&r);
    }

    // Type 11 is no known effect. The answer still has the object kind, so a script must test for
    // a null object and not for undefined.
    const RValue unknown = Call("audio_effect_create", {11});
    EXPECT_EQ(unknown.Kind(), VALUE_OBJECT);
    EXPECT_EQ(unknown.obj, nullptr);
    // NaN is not a bus, yet the answer is an empty array, so a caller can read its length without
    // checking the kind first.
    RValue none = Call("audio_bus_get_emitters", {NAN});
    ASSERT_EQ(none.Kind(), VALUE_ARRAY);
    EXPECT_EQ(none.arr->length, 0);
    RValue_Release(&none);
    Audio_Emitters().clear();
    Audio_DestroyListener();
}

// The null struct value (what audio_bus_create answers without a bus
// manager, as in a game whose options turn audio off) binds nothing and
// raises nothing; a number is refused.
TEST_F(AudioTableTest, EmitterBusTakesTheNullStructAsNoBus)
{
    Start(4);
    const RValue made = Call("audio_emitter_create");
    ASSERT_EQ(made.Kind(), VALUE_INT32);
    // Remembered so that both rounds below can show that the emitter's bus stays the same.
    AudioBus* before = Audio_GetEmitterBus(made.v32);
    int id = -1;
    ASSERT_TRUE(Function_Find("audio_emitter_bus", &id));
    RValue emitter = RValue_Undefined();
    emitter.InitReal(made.v32);
    RValue none = RValue_Undefined();
    // Built by hand as an object value whose pointer is null, which differs from undefined: the
    // kind says object while there is nothing behind it.
    none.obj = nullptr;
    none.flags = 0;
    none.kind = VALUE_OBJECT;
    RValue number = RValue_Undefined();
    number.InitReal(12345);
    for (RValue* bus : {&none, &number}) {
        // Reset in each round, as the check below expects an error for the number alone.
        Error_State().errorOccurred = false;
        RValue* args[2] = {&emitter, bus};
        RValue result = RValue_Undefined();
        Builtin_Call(nullptr, nullptr, result, 2, id, args);
        EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
        EXPECT_EQ(Error_State().errorOccurred, bus == &number) << Error_LastText();
        EXPECT_EQ(Audio_GetEmitterBus(made.v32), before);
    }
    Audio_Emitters().clear();
}

TEST_F(AudioTableTest, UtilitiesAndNotices)
{
    Start(4);
    const struct {
        // The scale is 20 times the base-10 logarithm: 10 gives 20 * 1 = 20, and back from -20
        // comes 10 to the power -1 = 0.1. Zero has no finite logarithm and gives minus infinity.
        const char* name;
        double in, out;
    } conversions[] = {
        {"lin_to_db", 1, 0}, {"lin_to_db", 10, 20}, {"lin_to_db", 0, -INFINITY},
        {"db_to_lin", -20, 0.1}, {"db_to_lin", 0, 1},
    };
    for (const auto& c : conversions) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.in));
        EXPECT_DOUBLE_EQ(Real(c.name, {c.in}), c.out);
    }
    // Kept out of the table because NaN compares unequal to everything, itself included, so the
    // equality check there would fail.
    EXPECT_TRUE(std::isnan(Real("lin_to_db", {-1})));

    // The audio window is a bit of the overlay's one flag word: hiding it
    // leaves the other windows as they were.
    const uint32_t savedFlags = DebugOverlay_Flags();
    // Another window's bit is set first, so that the checks can tell changing one bit from
    // overwriting the whole word.
    DebugOverlay_SetFlags(kOverlayFrameStats);
    EXPECT_EQ(Real("audio_debug", {1}), 0.0);
    EXPECT_TRUE(Audio_DebugWindowShown());
    EXPECT_EQ(DebugOverlay_Flags(), kOverlayOn | kOverlayAudio | kOverlayFrameStats);
    // A fraction of 0.5 counts as off. Only the audio bit goes away; the overlay's own "on" bit
    // stays set along with the other window's.
    EXPECT_EQ(Real("audio_debug", {0.5}), 0.0);
    EXPECT_FALSE(Audio_DebugWindowShown());
    EXPECT_EQ(DebugOverlay_Flags(), kOverlayOn | kOverlayFrameStats);
    // The flags are shared with the rest of the program. The checks above are EXPECTs, which do
    // not leave the function, so this line runs even when one of them fails.
    DebugOverlay_SetFlags(savedFlags);

    // The sync-group actions without an answer store 0.
    for (const char* name : {"audio_start_sync_group", "audio_stop_sync_group", "audio_pause_sync_group",
                             "audio_resume_sync_group", "audio_destroy_sync_group", "audio_sync_group_debug"}) {
        SCOPED_TRACE(name);
        const RValue r = Call(name, {7});
        // A real 0 is expected here, unlike the undefined that the same builtins leave when audio
        // is off.
        EXPECT_EQ(r.Kind(), VALUE_REAL);
        EXPECT_EQ(r.val, 0.0);
    }
    // The loop flag of a new sync group is read as an integer above 0.
    for (const auto& [arg, loops] : {std::pair{0.5, false}, std::pair{1.0, true}, std::pair{-1.0, false}}) {
        SCOPED_TRACE(arg);
        const int32_t group = int32_t(Real("audio_create_sync_group", {arg}));
        ASSERT_NE(COggAudio::SyncGroupAt(group), nullptr);
        EXPECT_EQ(COggAudio::SyncGroupAt(group)->loop, loops);
        COggAudio::DestroySyncGroup(group);
    }

    EXPECT_EQ(Real("audio_system"), 1.0);
    // audio_system follows this flag, which is a different switch from Audio_SetNoAudio: that one
    // would leave the result undefined instead of 0. It is set back at once because the calls
    // below need audio on.
    Audio_SetEnabledFlag(false);
    EXPECT_EQ(Real("audio_system"), 0.0);
    Audio_SetEnabledFlag(true);

    Log().clear();
    // The two notices differ in their result: playing stores nothing, while asking whether music
    // plays stores a real 0. Each adds one line to the log, in call order.
    EXPECT_EQ(Call("audio_play_music", {0, 0}).Kind(), VALUE_UNDEFINED);
    const RValue playing = Call("audio_music_is_playing");
    EXPECT_EQ(playing.Kind(), VALUE_REAL);
    EXPECT_EQ(playing.val, 0.0);
    EXPECT_EQ(Log(), "audio_play_music :: deprecated function\naudio_music_is_playing :: deprecated function\n");

    // The command goes nowhere and gets the empty reply, audio on or off.
    for (bool off : {false, true}) {
        Audio_SetNoAudio(off);
        RValue text = RValue_Undefined();
        RValue_SetString(&text, "open cdaudio");
        int id = -1;
        ASSERT_TRUE(Function_Find("MCI_command", &id));
        RValue* args[1] = {&text};
        // Starts as undefined, so the string kind checked below can only come from the builtin.
        RValue reply = RValue_Undefined();
        Builtin_Call(nullptr, nullptr, reply, 1, id, args);
        ASSERT_EQ(reply.Kind(), VALUE_STRING);
        EXPECT_STREQ(RValue_StringText(&reply), "");
        // The reply and the command text are separate strings, and each round releases both before
        // making new ones.
        RValue_Release(&reply);
        RValue_Release(&text);
    }
    // The last round left audio off, so it is switched on again.
    Audio_SetNoAudio(false);
}

}  // namespace
