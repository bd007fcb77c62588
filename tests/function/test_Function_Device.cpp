// Device and application builtins: base64, URLs, the pause step, the
// fixed answers, virtual keys, pointer positions, input playback, the
// release-mode switch, cloud placeholders, the OS information map and the
// GUI size.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Function_TestSupport.h"
#include "draw/GUI_Transform.h"
#include "ds/DS_Builtins_Common.h"
#include "ds/DS_Map.h"
#include "ds/DS_Table.h"
#include "draw/Surface_Builtins.h"
#include "extension/Extension_Settings.h"
#include "file/Async_Request.h"
#include "file/LoadSave.h"
#include "io/IO_WindowInput.h"
#include "io/Input_Playback.h"
#include "io/PauseEvent.h"
#include "run/Device_Builtins.h"
#include "run/OS_Queries.h"
#include "script/Runtime_CheckingMode.h"

namespace {

// Calls the device and application builtins by name and checks their answers together with the
// engine state behind them: virtual key slots, GUI settings, input recording, request ids and
// maps. SetUp adds the device and surface builtins to those of the base fixture and replaces the
// URL launcher by one that records its arguments. TearDown removes the launcher and resets the GUI
// settings. Other global state, such as folder hooks, key slots and pending events, is cleaned up
// by the test that touches it.
class DeviceBuiltins : public FunctionFixture {
protected:
    static inline std::vector<std::string> s_opened;
    void SetUp() override
    {
        FunctionFixture::SetUp();
        Device_RegisterBuiltins();
        Surface_RegisterBuiltins();
        s_opened.clear();
        // Stands in for starting a program: it copies the words of the null-terminated argument
        // list and reports success, so no browser opens during the tests.
        OS_SetUrlLauncher([](const char* const* argv) {
            for (int i = 0; argv[i]; ++i) s_opened.emplace_back(argv[i]);
            return true;
        });
    }
    void TearDown() override
    {
        OS_SetUrlLauncher(nullptr);
        // Tests here change the GUI scale and size, which would carry over into the next test.
        GUI_Settings() = GuiSettings{};
        FunctionFixture::TearDown();
    }
};

// Decoding stops at the first character outside the alphabet and keeps the whole bytes gathered so
// far. "QU JD" stops at the space with 12 bits, which give one byte, "A"; "Q" has only 6 bits and
// gives nothing. "AAAA" decodes to zero bytes, which read as an empty string. The "-" and "_" of
// the URL variant end the input too.
TEST_F(DeviceBuiltins, Base64)
{
    struct Case {
        const char* name;
        const char* in;
        const char* out;
    } cases[] = {
        {"base64_encode", "", ""},        {"base64_encode", "A", "QQ=="}, {"base64_encode", "AB", "QUI="},
        {"base64_encode", "ABC", "QUJD"}, {"base64_decode", "QUJD", "ABC"}, {"base64_decode", "QU JD", "A"},
        {"base64_decode", "QQ==QUJD", "A"}, {"base64_decode", "Q", ""},  {"base64_decode", "AAAA", ""},
        {"base64_decode", "QUJD-_", "ABC"},
    };
    for (const Case& c : cases) EXPECT_EQ(Show(Call(c.name, {c.in})), c.out) << c.name << " " << c.in;
    // The accented letter takes two bytes in UTF-8, so this shows that bytes above 127 survive the
    // round trip.
    EXPECT_EQ(Show(Call("base64_decode", {Call("base64_encode", {"h\xC3\xA9llo"})})), "h\xC3\xA9llo");
}

TEST_F(DeviceBuiltins, UrlsOpenOnlyWebAddresses)
{
    // The builtin returns 0 even when it succeeds, so only the recorded launcher arguments tell
    // that the address was opened. The address is the last of them.
    EXPECT_EQ(Call("url_open", {"https://example.org/a"}).Real(), 0.0);
    ASSERT_FALSE(s_opened.empty());
    EXPECT_EQ(s_opened.back(), "https://example.org/a");
    s_opened.clear();
    // A drive letter does not count as a protocol, so the Windows path gets the message about a
    // missing one. The capitals in "FILE:" and "JavaScript:" do not get those two past the check.
    const struct {
        std::vector<ScriptVar> args;
        const char* message;
    } refused[] = {
        {{"C:\\games\\missing.txt"},
         "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included file."},
        {{"FILE:/etc/passwd"}, "Requested URI protocol is not supported."},
        {{"JavaScript:alert(1)"}, "Requested URI protocol is not supported."},
        {{5.0}, "Illegal argument type"},
    };
    for (const auto& r : refused) {
        std::vector<ScriptVar> args = r.args;
        EXPECT_EQ(Call("url_open", args).Real(), 0.0);
        EXPECT_EQ(LastError(), r.message);
    }
    Call("url_open_ext", {});
    EXPECT_EQ(LastError(), "Illegal argument count");
    // Other schemes reach the host's opener, which refuses them.
    EXPECT_EQ(Call("url_open_full", {"mailto:someone", "_blank", ""}).Real(), 1.0);
    // The list was cleared after the first address, so this covers the refused calls as well as
    // the mailto one.
    EXPECT_TRUE(s_opened.empty());
    EXPECT_EQ(Show(Call("url_get_domain", {1.0})), "localhost");
}

TEST_F(DeviceBuiltins, QueriesAndThePausedStep)
{
    EXPECT_EQ(Call("os_is_paused").Real(), 0.0);
    // Registering alone does not show yet. The next update makes the pause visible for one step
    // and the update after that ends it.
    PauseEvent_Register();
    PauseEvent_Update();
    EXPECT_EQ(Call("os_is_paused").Real(), 1.0);
    PauseEvent_Update();
    EXPECT_EQ(Call("os_is_paused").Real(), 0.0);

    // An unsupported parameter is reported, but the query still answers with a boolean.
    EXPECT_EQ(Call("os_is_network_connected", {4.0}).Kind(), VALUE_BOOL);
    EXPECT_EQ(LastError(), "os_is_network_connected called with unsupported attempt_connection parameter (4)\n");
    s_errors.clear();
    EXPECT_EQ(Call("os_is_network_connected").Kind(), VALUE_BOOL);
    EXPECT_EQ(Show(Call("os_get_config")), "Default");
    EXPECT_EQ(Call("code_is_compiled").Real(), 1.0);
    EXPECT_EQ(Call("Vexa_GetDevice").Real(), -1.0);
    EXPECT_GE(Call("get_timer").Real(), 0.0);
    EXPECT_GT(Call("display_get_dpi_x").Real(), 0.0);
    // A key without a value is passed over silently, while a value that is not a number, here a
    // boolean, is reported.
    Call("analytics_event_ext", {"e", "k"});
    EXPECT_TRUE(s_errors.empty());
    Call("analytics_event_ext", {"e", "k", Bool(true)});
    EXPECT_EQ(LastError(), "malformed analytics parameter must be string, number pair");
}

TEST_F(DeviceBuiltins, VirtualKeysTakeTheFirstFreeSlot)
{
    // The slots are global, so they are emptied first to make the handles start at 1.
    IO_VirtualKeyClearAll();
    for (int i = 1; i <= kVirtualKeySlots; ++i)
        ASSERT_EQ(Call("virtual_key_add", {10.0, 20.0, 30.0, 40.0, 65.0}).Real(), double(i));
    // With every slot taken, adding fails with -1 and reports no error.
    EXPECT_EQ(Call("Vexa_AddVirtualKey", {0.0, 0.0, 1.0, 1.0, 66.0}).Real(), -1.0);
    Call("virtual_key_delete", {5.0});
    // The freed handle 5 is given out again, as it is now the lowest free one.
    EXPECT_EQ(Call("virtual_key_add", {1.0, 2.0, 3.0, 4.0, 67.0}).Real(), 5.0);
    // Handles count from 1 and slots from 0, so handle 5 is slot 4. The slot stores edges, not
    // sizes: right is 1 + 3 = 4 and bottom is 2 + 4 = 6.
    const VirtualKey* k = IO_VirtualKey(4);
    EXPECT_EQ(k->flags, kVirtualKeyInUse);  // not shown until asked
    EXPECT_EQ(k->right, 4);
    EXPECT_EQ(k->bottom, 6);
    EXPECT_EQ(k->key, 67);
    Call("virtual_key_show", {5.0});
    EXPECT_EQ(k->flags, kVirtualKeyInUse | kVirtualKeyShown);
    Call("Vexa_HideVirtualKey", {5.0});
    EXPECT_EQ(k->flags, kVirtualKeyInUse);
    EXPECT_TRUE(s_errors.empty());
    for (const char* name : {"virtual_key_delete", "virtual_key_show", "virtual_key_hide"}) {
        for (double handle : {0.0, 129.0, -1.0}) {
            // Cleared for each handle, so that every refusal has to produce its own message.
            s_errors.clear();
            Call(name, {handle});
            EXPECT_EQ(LastError(), "Illegal virtual key handle") << name << " " << handle;
        }
    }
    // None of the refused calls has touched the key in slot 4.
    EXPECT_EQ(k->flags, kVirtualKeyInUse);
    // A rectangle reaching past the int32 range ends at its edge.
    IO_VirtualKeyClearAll();
    // The sums are limited instead of wrapping round: INT_MAX - 10 + 100 ends at INT_MAX, and
    // INT_MIN + 10 - 100 at INT_MIN.
    EXPECT_EQ(Call("virtual_key_add", {double(INT_MAX - 10), double(INT_MIN + 10), 100.0, -100.0, 1.0}).Real(), 1.0);
    EXPECT_EQ(IO_VirtualKey(0)->right, INT_MAX);
    EXPECT_EQ(IO_VirtualKey(0)->bottom, INT_MIN);
    IO_VirtualKeyClearAll();
}

TEST_F(DeviceBuiltins, PointerPositionsRawAndInGuiSpace)
{
    IO_Frame().mouseX[3] = 101;
    IO_Frame().mouseY[3] = 41;
    EXPECT_EQ(Call("device_mouse_raw_x", {3.0}).Real(), 101.0);
    EXPECT_EQ(Call("Vexa_MouseYRaw", {3.0}).Real(), 41.0);
    // For an index outside the pointers, 10 or -1, the raw queries answer 0 while the GUI ones
    // answer undefined.
    EXPECT_EQ(Call("device_mouse_raw_x", {10.0}).Real(), 0.0);
    EXPECT_EQ(Call("device_mouse_raw_y", {-1.0}).Real(), 0.0);
    EXPECT_EQ(Call("device_mouse_x_to_gui", {10.0}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("device_mouse_y_to_gui", {-1.0}).Kind(), VALUE_UNDEFINED);
    // A GUI layer at twice the window's scale halves positions, rounded down.
    Call("display_set_gui_maximise", {2.0, 2.0, 0.0, 0.0});
    GUI_UpdateTransform();
    // Position 101 halves to 50.5 and gives 50; position 41 halves to 20.5 and gives 20. The
    // transform has to be updated after the scale is set for this to hold.
    EXPECT_EQ(Call("device_mouse_x_to_gui", {3.0}).Real(), 50.0);
    EXPECT_EQ(Call("device_mouse_y_to_gui", {3.0}).Real(), 20.0);
    IO_Frame().mouseX[3] = IO_Frame().mouseY[3] = 0;
}

TEST_F(DeviceBuiltins, GuiSizeFollowsTheSettings)
{
    // Without a device the back buffer is 1 x 1 and there is no
    // application surface.
    const struct {
        // The size is the back buffer's 1 divided by the scale and cut to a whole number. A scale
        // of -1 gives -1, 2 gives 0.5 and so 0, and 0.25 gives 4. The offsets 3 and 4 do not
        // affect the size.
        std::vector<ScriptVar> maximise;
        double width, height;
    } cases[] = {
        {{-1.0, -1.0}, 1, 1},        // exactly (-1, -1): scale 1
        {{-1.0, 2.0}, -1, 0},        // otherwise -1 is a scale
        {{0.0, 0.0}, 1, 1},          // a scale of 0 counts as 1
        {{0.25, 0.5, 3.0, 4.0}, 4, 2},
    };
    for (const auto& c : cases) {
        std::vector<ScriptVar> args = c.maximise;
        Call("display_set_gui_maximize", args);
        EXPECT_EQ(Call("display_get_gui_width").Real(), c.width) << Show(args[0]) << "," << Show(args[1]);
        EXPECT_EQ(Call("display_get_gui_height").Real(), c.height) << Show(args[0]) << "," << Show(args[1]);
    }
    EXPECT_EQ(Call("display_set_gui_size", {640.0, 360.0}).Real(), 0.0);
    EXPECT_EQ(Call("display_get_gui_width").Real(), 640.0);
    EXPECT_EQ(Call("display_get_gui_height").Real(), 360.0);
    // Setting a size ends the maximised mode and clears the scale and offsets which the last case
    // above left behind.
    EXPECT_FALSE(GUI_Settings().maximise);
    EXPECT_EQ(GUI_Settings().maxScaleX, 1.0f);
    EXPECT_EQ(GUI_Settings().maxOffsetX, kGuiOffsetNotGiven);
    EXPECT_TRUE(s_errors.empty());
}

TEST_F(DeviceBuiltins, InputPlaybackNamesStayInTheSaveArea)
{
    namespace fs = std::filesystem;
    // Static because the folder hooks are lambdas without captures. They return a pointer into
    // this string, so it must stay unchanged while they are set.
    static std::string save;
    // The process id keeps test processes running at the same time out of each other's folders.
    const fs::path root = fs::temp_directory_path() / ("playback_test_" + std::to_string(::getpid()));
    fs::create_directories(root / "save");
    save = (root / "save").string() + "/";
    LoadSave_Settings().saveFolder = [] { return save.c_str(); };
    LoadSave_Settings().bundleFolder = [] { return save.c_str(); };
    Call("rzc_record_input_playback", {4.0});
    EXPECT_TRUE(InputPlayback_Recording());
    InputPlayback_RecordFrame();
    Call("rzc_save_input_playback", {"../escaped.rec"});
    EXPECT_FALSE(fs::exists(root / "escaped.rec"));
    // A refused name leaves the recording running, so it can still be saved under a proper name. A
    // successful save ends it.
    EXPECT_TRUE(InputPlayback_Recording());
    Call("rzc_save_input_playback", {"run.rec"});
    EXPECT_FALSE(InputPlayback_Recording());
    EXPECT_TRUE(fs::exists(root / "save" / "run.rec"));
    Call("rzc_input_playback", {"run.rec"});
    EXPECT_TRUE(InputPlayback_Playing());
    // Exactly the one frame recorded above comes back from the file.
    EXPECT_EQ(InputPlayback_FrameCount(), 1);
    InputPlayback_Reset();
    LoadSave_Settings().saveFolder = nullptr;
    LoadSave_Settings().bundleFolder = nullptr;
    fs::remove_all(root);
    EXPECT_TRUE(s_errors.empty());
}

TEST_F(DeviceBuiltins, ReleaseModeSwapsTheCheckedBodies)
{
    DsGrid_RegisterBuiltins();
    // Looks the builtin up anew on each call, so it returns the body registered at that moment.
    auto body = [](const char* name) {
        int id = -1;
        Function_Find(name, &id);
        const char* n;
        BuiltinFunction f = nullptr;
        int c;
        Function_Get(id, &n, &f, &c);
        return f;
    };
    const BuiltinFunction checked = body("ds_grid_get");
    Call("dvl_release_mode", {1.0});
    EXPECT_FALSE(Runtime_GetCheckingMode());
    EXPECT_NE(body("ds_grid_get"), checked);
    // Besides testing the way back, this restores the checking mode for later tests.
    Call("dvl_release_mode", {0.0});
    EXPECT_TRUE(Runtime_GetCheckingMode());
    EXPECT_EQ(body("ds_grid_get"), checked);
}

TEST_F(DeviceBuiltins, CloudCallsPostNothingAndAnswerTheNextRequestId)
{
    namespace fs = std::filesystem;
    static std::string save;
    const fs::path root = fs::temp_directory_path() / ("cloud_test_" + std::to_string(::getpid()));
    fs::create_directories(root);
    save = root.string() + "/";
    Extension_Settings().saveFolder = [] { return save.c_str(); };
    Extension_Settings().bundleFolder = [] { return save.c_str(); };
    FILE* f = std::fopen((save + "slot.sav").c_str(), "wb");
    std::fputs("data", f);
    std::fclose(f);

    // Reads the counter without advancing it. The cloud calls answer this number but do not take
    // it, which is why several in a row return the same one and the counter is unchanged at the
    // end.
    const double next = *Async_RequestIdCounter();
    EXPECT_EQ(Call("cloud_string_save", {"text", "desc"}).Real(), next);
    EXPECT_EQ(Call("cloud_string_save", {"text", 1.0}).Real(), next);
    EXPECT_EQ(Call("cloud_synchronise").Real(), next);
    EXPECT_EQ(Call("cloud_file_save", {"slot.sav", "desc"}).Real(), next);
    EXPECT_TRUE(s_errors.empty());
    // A missing file and a name that leaves the save area both give 0 without an error, unlike a
    // wrong count or type of arguments.
    EXPECT_EQ(Call("cloud_file_save", {"missing.sav", "desc"}).Real(), 0.0);
    EXPECT_EQ(Call("cloud_file_save", {"../cloud_outside", "desc"}).Real(), 0.0);
    EXPECT_TRUE(s_errors.empty());
    EXPECT_EQ(Call("cloud_string_save", {"text"}).Real(), 0.0);
    EXPECT_EQ(LastError(), "Illegal argument count");
    EXPECT_EQ(Call("cloud_file_save", {1.0, 2.0}).Real(), 0.0);
    EXPECT_EQ(LastError(), "Illegal argument type");
    EXPECT_EQ(*Async_RequestIdCounter(), next);
    Extension_Settings().saveFolder = nullptr;
    Extension_Settings().bundleFolder = nullptr;
    fs::remove_all(root);
}

TEST_F(DeviceBuiltins, EventPerformAsyncQueuesTheMapWithItsKind)
{
    const double next = *Async_RequestIdCounter();
    Call("event_perform_async", {70.0, 12.0});
    // Queuing the event did take a request id, so the next free one is now one higher.
    EXPECT_EQ(Call("cloud_synchronise").Real(), next + 1);
    static std::vector<std::pair<int32_t, int32_t>> seen;
    seen.clear();
    // Kind and map number arrive exactly as they were passed.
    Async_HandOut([](int32_t kind, int32_t map) { seen.emplace_back(kind, map); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::make_pair(70, 12));
    // Drops the queued event, so that no later test is handed it.
    Async_ForgetPending();
}

TEST_F(DeviceBuiltins, OsInfoMapsAreNewEachCall)
{
    const int32_t a = int32_t(Call("os_get_info").Real());
    const int32_t b = int32_t(Call("os_get_info").Real());
    EXPECT_NE(a, b);
    {
        // The lock covers the direct access to the table and the entries, and ends with this block
        // before the maps are destroyed.
        DsMutexGuard lock;
        CDS_Map* first = DsMap_Table().Get(a);
        CDS_Map* second = DsMap_Table().Get(b);
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->Size(), 13);
        EXPECT_EQ(second->Size(), first->Size());
        // Returns a pointer into the map's own entry, or null if the key is absent, so each result
        // is checked before it is read.
        auto find = [](CDS_Map* map, const char* key) {
            ScriptVar k(key);
            DsMapEntry* e = map->Find(&k.Value());
            return e ? &e->value : nullptr;
        };
        const RValue* bits = find(first, "is64bit");
        ASSERT_TRUE(bits);
        EXPECT_EQ(bits->val, 1.0);
        const RValue* udid = find(second, "udid");
        ASSERT_TRUE(udid);
        EXPECT_EQ(udid->Kind(), VALUE_STRING);
        // The entry is present as a pointer value; what it points to is not checked.
        const RValue* device = find(first, "video_d3d11_device");
        ASSERT_TRUE(device);
        EXPECT_EQ(device->Kind(), VALUE_PTR);
        ASSERT_TRUE(find(first, "video_adapter_description"));
    }
    // Each call creates a map that belongs to the caller, so both must be destroyed here.
    DsMap_DestroyIndex(a);
    DsMap_DestroyIndex(b);
}

TEST_F(DeviceBuiltins, ApplicationPositionIsFourCorners)
{
    ScriptVar corners = Call("application_get_position");
    ASSERT_EQ(corners.Kind(), VALUE_ARRAY);
    EXPECT_EQ(Call("array_length", {corners}).Real(), 4.0);
}

}  // namespace
