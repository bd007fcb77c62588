// Debug output, debug commands, the collector's script controls, the game
// speed, extension package queries and native library calls.
#include "function/Function_Debug.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "data/Game_File.h"
#include "extension/DLL_Library.h"
#include "extension/Extension_Package.h"
#include "function/Function_ResourceCounts.h"
#include "function/Function_String.h"
#include "function/Function_Support.h"
#include "graphics/Graphics_Builtins.h"
#include "host/Console.h"
#include "host/Debug_Log.h"
#include "host/Debug_Overlay.h"
#include "host/Error.h"
#include "host/Memory_Manager.h"
#include "host/Timing.h"
#include "instance/CInstance.h"
#include "room/Room.h"
#include "room/Room_Table.h"
#include "script/Code_Frame.h"
#include "script/GC_Main.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/Script_Struct.h"
#include "script/VXObjectBase.h"

namespace {

// Written by the debug_event commands and handed out by reference through Debug_Switches, so both
// sides see the same values.
DebugSwitches s_switches;
// Null until Debug_SetLogSink is called. Each call through it is preceded by LogQueueActive, which
// tests for null.
DebugLogSink s_logSink = nullptr;

bool LogQueueActive()
{
    // Asked anew for each message, so a sink set later takes effect at once.
    return s_logSink && g_GameFile.header.majorVersion > 1 && g_GameFile.header.debuggerDisabled == 0;
}

// Replaces a builtin's result with an empty plain struct. The old value is released and reset
// before Struct_Create, so that its reference is not lost; callers then fill the struct through
// result.obj.
void NewStruct(RValue& result)
{
    RValue_ReleaseRefs(&result);
    result = RValue_Undefined();
    Struct_Create(&result);
    JS_MakePlainObject(&result);
}

// Prints the placeholder form of a format and its arguments' texts.
void PrintFormatted(std::string_view format, const std::vector<std::string_view>& values)
{
    // The values are only views, so the texts behind them must stay alive until this returns. The
    // finished string belongs to the local value and is released after printing.
    TextBuilder out;
    String_FormatPlaceholders(format, values, out);
    RValue text = RValue_Undefined();
    out.Finish(text);
    Debug_PrintValue(&text);
    RValue_ReleaseRefs(&text);
}

FUNCTION_BUILTIN(F_ShowDebugMessage)
{
    if (argc < 1) return;
    // Only a string followed by more arguments is treated as a format. Otherwise the first
    // argument alone is printed and any others are ignored.
    if (args[0].kind == VALUE_STRING && argc >= 2) {
        std::vector<std::string_view> values;
        for (int i = 1; i < argc; ++i) values.emplace_back(VXGS(args, i));
        PrintFormatted(VXGS(args, 0), values);
        return;
    }
    Debug_PrintValue(&args[0]);
}

FUNCTION_BUILTIN(F_ShowDebugMessageExt)
{
    if (argc < 1 || args[0].Kind() != VALUE_STRING) {
        Error_Raise("string_build_ext :: argument 0 is not a string");
        return;
    }
    // An array value may hold a null pointer, so that is refused as well before the length is
    // read.
    if (argc < 2 || args[1].Kind() != VALUE_ARRAY || !args[1].arr) {
        Error_Raise("string_build_ext :: argument 1 is not an array");
        return;
    }
    RefDynamicArrayOfRValue* array = args[1].arr;
    // Copies of the elements, sized in advance so that they do not move while views of their texts
    // are collected. VXGS takes a base pointer and an index, hence the contiguous vector.
    std::vector<RValue> held(static_cast<size_t>(array->length));
    std::vector<std::string_view> values;
    for (int32_t i = 0; i < array->length; ++i) {
        RValue_CopyInit(&held[size_t(i)], array->ElementAt(i));
        values.emplace_back(VXGS(held.data(), i));
    }
    PrintFormatted(VXGS(args, 0), values);
    // Only after printing, since the views in values do not keep the texts alive.
    for (RValue& v : held) RValue_ReleaseRefs(&v);
}

// The running functions, innermost first: a builtin (negative line) by its
// name, compiled code as "name:line" counted from 1; a real 0 closes the
// array. A negative maximum reports no frames.
FUNCTION_BUILTIN(F_DebugGetCallstack)
{
    const int32_t most = argc > 0 ? VXGI32(args, 0) : 100;
    // Limits the count to the frames that exist and to at least 0. With a depth of 3 and a maximum
    // of 2, two frames are shown and the array has length 3, its last element being the closing 0.
    const int32_t shown = std::max(0, std::min(StackTrace_Depth(), most));
    // The sum is made in 64 bits, so the extra element cannot overflow a 32-bit count.
    RefDynamicArrayOfRValue* array = Function_NewArrayResult(result, int64_t(shown) + 1);
    if (!array) return;
    int32_t i = 0;
    for (const SStackTraceFrame* f = StackTrace_Head(); f && i < shown; f = f->previous, ++i) {
        std::string text = f->name ? f->name : "";
        if (f->line >= 0) text += ":" + std::to_string(int64_t(f->line) + 1);
        RValue v = RValue_Undefined();
        RValue_InitString(&v, text.c_str());
        Function_FillElement(array, i, &v);
        RValue_ReleaseRefs(&v);
    }
}

FUNCTION_BUILTIN(F_ShowDebugOverlay)
{
    const bool show = argc >= 1 && VXGB(args, 0);
    const uint32_t flags = DebugOverlay_Flags();
    // Showing sets both the frame statistics and the overlay's own flag. Hiding clears only the
    // statistics, so the overlay and whatever else it displays stay on.
    DebugOverlay_SetFlags(show ? flags | kOverlayFrameStats | kOverlayOn : flags & ~kOverlayFrameStats);
}

// The process's private (resident, not shared) bytes; -1 when unknown.
int64_t UsedMemory()
{
    // Linux reports the figure as text in kB: "RssAnon: 2048 kB" gives 2097152. The blank in the
    // scan format matches any white space, including the tab in the file. If the file cannot be
    // opened, the loop does not run and -1 remains.
    std::ifstream status("/proc/self/status");
    std::string line;
    int64_t anon = -1;
    while (std::getline(status, line)) {
        long long kb = 0;
        if (std::sscanf(line.c_str(), "RssAnon: %lld kB", &kb) == 1) anon = kb * 1024;
    }
    return anon;
}

void AddReal(VXObjectBase* s, const char* name, double v) { s->AddReal(name, v, VALUE_FLAG_MEMBER); }

// Adds the heap figures as int64 members of the struct and, unless quiet, prints them to the debug
// console.
void DumpMemory(VXObjectBase* s, bool quiet)
{
    uint64_t used = 0, freeBytes = 0, peak = 0;
    MemoryManager_GetHeapUsage(&used, &freeBytes, &peak);
    // Each format takes the value three times, as decimal, hexadecimal and megabytes, and the
    // Output call below passes its arguments in that order. 1048576 prints as "1048576
    // (0x00100000) bytes 1.00MB".
    const struct {
        const char* member;
        const char* format;
        uint64_t value;
    } rows[] = {
        {"totalUsed", "Total memory used = %lld (0x%08llx) bytes %.2fMB\n", used},
        {"free", "Free memory = %lld (0x%08llx) bytes %.2fMB\n", freeBytes},
        {"peakUsage", "Peak memory used = %lld (0x%08llx) bytes %.2fMB\n", peak},
    };
    for (const auto& row : rows) {
        // A figure of 0 is left out altogether, so a script has to expect a missing member.
        if (!row.value) continue;
        s->AddInt64(row.member, int64_t(row.value), VALUE_FLAG_MEMBER);
        if (!quiet)
            DebugConsole.Output(row.format, static_cast<long long>(row.value), static_cast<unsigned long long>(row.value),
                                double(row.value) / 1024 / 1024);
    }
}

void ResourceCounts(VXObjectBase* s, bool quiet)
{
    // The report is for the game's developer: the output console.
    if (!quiet) MainConsole.Output("Resource Counts\n");
    // Walks the registered counters, so a new resource kind needs only an entry in
    // Debug_ResourceCounters. Member names are built by suffix: an entry whose member is "x"
    // yields "xCount", plus "xMaxIndex" and "xArrayAllocatedSize" if it has an index table.
    for (const ResourceCounter& c : Debug_ResourceCounters()) {
        const ResourceCount n = c.count();
        const std::string base = c.member;
        AddReal(s, (base + "Count").c_str(), n.count);
        if (c.hasIndexTable) {
            AddReal(s, (base + "MaxIndex").c_str(), n.maxIndex);
            AddReal(s, (base + "ArrayAllocatedSize").c_str(), n.allocated);
        }
        if (!quiet) MainConsole.Output("%s: %d\n", c.label, n.count);
    }
    // Instances have no counter entry; the current room's active list is walked instead. Without a
    // room the member is absent.
    if (CRoom* room = Room_Current()) {
        int32_t instances = 0;
        for (CInstance* i = room->activeHead; i; i = i->next) ++instances;
        AddReal(s, "instanceCount", instances);
        if (!quiet) MainConsole.Output("Instances: %d\n", instances);
    }
}

FUNCTION_BUILTIN(F_DebugEvent)
{
    // Made before anything else, so the script gets a struct even without a command or for an
    // unknown one.
    NewStruct(result);
    if (argc < 1) return;
    const char* command = VXGS(args, 0);
    // Takes effect only with exactly two arguments.
    const bool quiet = argc == 2 && VXGB(args, 1);
    VXObjectBase* s = result.obj;
    // Compares a prefix of the given length, so longer commands match too, and anything starting
    // with "DumpMe" dumps memory. A length must reach the first character in which two commands
    // differ: "VMTraceOn" and "VMTraceOff" part at the ninth.
    auto is = [command](const char* text, size_t length) { return std::strncmp(command, text, length) == 0; };
    if (is("DumpMemory", 6)) DumpMemory(s, quiet);
    // "CrashNow" is not kept: a script must not be able to crash the
    // process on purpose.
    else if (is("CrashNow", 8) || is("gg_callback", 11)) {
    } else if (is("VMTraceOn", 9)) s_switches.vmTrace = true;
    else if (is("VMTraceOff", 10)) s_switches.vmTrace = false;
    else if (is("VMBadRefsIgnore", 15)) s_switches.badRefsIgnore = true;
    else if (is("VMBadRefsCrash", 14)) s_switches.badRefsIgnore = false;
    else if (is("MultithreadGCOn", 15)) GC_SetThreadSwitch(true);
    else if (is("MultithreadGCOff", 15)) GC_SetThreadSwitch(false);
    // Any thread may be printing while the consoles' switch changes.
    else if (is("OutputDebugOn", 13)) std::atomic_ref<bool>(Console_Settings().debuggerOutput).store(true);
    else if (is("OutputDebugOff", 14)) std::atomic_ref<bool>(Console_Settings().debuggerOutput).store(false);
    else if (is("BreakOnError", 12)) s_switches.breakOnError = true;
    else if (is("ResourceCounts", 14)) ResourceCounts(s, quiet);
    else if (is("GetUsedMem", 10)) s->AddInt64("usedMem", UsedMemory(), VALUE_FLAG_MEMBER);
    // The command goes to the sink whether or not it was recognised, and after it has run.
    if (LogQueueActive()) s_logSink(1, command);
}

// --- The collector.

FUNCTION_BUILTIN(F_GcCollect) { GC_RequestCollect(); }
// Called without an argument, this turns the collector off.
FUNCTION_BUILTIN(F_GcEnable) { GC_SetEnabled(argc >= 1 && VXGB(args, 0)); }
FUNCTION_BUILTIN(F_GcIsEnabled) { result.AssignReal(GC_IsEnabled() ? 1 : 0); }

FUNCTION_BUILTIN(F_GcTargetFrameTime)
{
    const int64_t t = argc >= 1 ? VXGI64(args, 0) : 0;
    // Negative times are raised to 0 before they reach the collector.
    GC_SetTargetFrameTime(t < 0 ? 0 : t);
}

FUNCTION_BUILTIN(F_GcGetTargetFrameTime) { result.AssignInt64(GC_GetTargetFrameTime()); }

FUNCTION_BUILTIN(F_GcGetStats)
{
    // A snapshot taken before the result struct is created, so the members describe the moment of
    // the call.
    const GCStats stats = GC_GetStats();
    NewStruct(result);
    VXObjectBase* s = result.obj;
    s->AddInt64("objects_touched", stats.objectsTouched, VALUE_FLAG_MEMBER);
    s->AddInt64("objects_collected", stats.objectsCollected, VALUE_FLAG_MEMBER);
    s->AddInt64("traversal_time", stats.traversalTime, VALUE_FLAG_MEMBER);
    s->AddInt64("collection_time", stats.collectionTime, VALUE_FLAG_MEMBER);
    s->AddInt64("gc_frame", stats.gcFrame, VALUE_FLAG_MEMBER);
    AddReal(s, "generation_collected", stats.generationCollected);
    // The number of generations is written out here, in the array length and in the loop bound;
    // the three have to change together, and with the size of numObjectsInGeneration.
    AddReal(s, "num_generations", 5);
    RValue counts = RValue_Undefined();
    RefDynamicArrayOfRValue* array = RValue_InitArray(&counts);
    RefArray_SetLength(array, 5);
    // Sets only the number, relying on RefArray_SetLength to have left the new elements as reals.
    for (int i = 0; i < 5; ++i) array->ElementAt(i)->val = stats.numObjectsInGeneration[i];
    s->AddValue("num_objects_in_generation", &counts, VALUE_FLAG_MEMBER);
    // Drops the local reference to the array once the struct has been given the value.
    RValue_ReleaseRefs(&counts);
}

// --- Game speed.

FUNCTION_BUILTIN(F_GameSetSpeed)
{
    if (argc < 2) return;
    const double value = VXGR(args, 0);
    const int32_t type = VXGI32(args, 1);
    if (value < 0) {
        Error_Raise("game_set_speed() - game time can't run backwards");
        return;
    }
    // Zero is handled before the type is looked at, because the microsecond form below would
    // divide by it.
    if (value == 0) FrameTimer::SetFPS(0);
    else if (type == 0) FrameTimer::SetFPS(value);
    else if (type == 1) FrameTimer::SetFPS(1000000.0 / value);
}

FUNCTION_BUILTIN(F_GameGetSpeed)
{
    const int32_t type = argc >= 1 ? VXGI32(args, 0) : 0;
    const double fps = FrameTimer::GetFPS();
    // The test for 0 comes first to keep it out of the division. Type 0 returns frames per second
    // and any other type microseconds per frame, so 50 reads back as 20000.
    result.AssignReal(fps <= 0 ? 0 : type == 0 ? fps : 1000000.0 / fps);
}

// --- Extension packages.

int32_t PackageArg(int argc, RValue* args, int wanted, const char* message)
{
    // Returns -2 after raising the error, which lets F_ExtensionExists tell a wrong call from a
    // package that was not found. Callers take 0 and up as a found package.
    if (argc != wanted) {
        Error_Raise("%s", message);
        return -2;
    }
    return Extension_FindPackage(VXGS(args, 0));
}

FUNCTION_BUILTIN(F_ExtensionExists)
{
    const int32_t p = PackageArg(argc, args, 1, "extension_exists() - requires one argument to be passed in");
    // After a wrong argument count the result is left as it was; an unknown package is an ordinary
    // answer of 0.
    if (p != -2) result.AssignReal(p >= 0 ? 1 : 0);
}

// Defines a builtin that finds the package and lets the query write the result. The text must be a
// string literal, since it is joined to the rest of the message at compile time. For an unknown
// package the result is not touched.
#define PACKAGE_QUERY(name, text, query)                                                       \
    FUNCTION_BUILTIN(name)                                                                      \
    {                                                                                          \
        const int32_t p = PackageArg(argc, args, 1, text "() - requires one argument to be passed in"); \
        if (p >= 0) query(p, &result);                                                          \
    }
PACKAGE_QUERY(F_ExtensionGetVersion, "extension_get_version", Extension_GetVersion)
PACKAGE_QUERY(F_ExtensionGetOptions, "extension_get_options", Extension_GetOptions)
PACKAGE_QUERY(F_ExtensionGetOptionCount, "extension_get_option_count", Extension_GetOptionCount)
PACKAGE_QUERY(F_ExtensionGetOptionNames, "extension_get_option_names", Extension_GetOptionNames)
#undef PACKAGE_QUERY

FUNCTION_BUILTIN(F_ExtensionGetOptionValue)
{
    const int32_t p = PackageArg(argc, args, 2, "extension_get_option_value() - requires two arguments to be passed in");
    // The option name is read only once the package has been found.
    if (p >= 0) Extension_GetOptionValue(p, VXGS(args, 1), &result);
}

// --- Native libraries.

FUNCTION_BUILTIN(F_ExternalDefine)
{
    // Set first, so each error return below leaves -1 as the id.
    result.AssignReal(-1);
    // Argument 4 states how many parameter types follow, so two parameters need exactly seven
    // arguments. The first test makes sure that argument 4 exists before it is read.
    if (argc <= 4 || argc != VXGI32(args, 4) + 5) {
        Error_Raise("Wrong number of arguments to external_define()");
        return;
    }
    const int32_t n = argc - 5;
    // Has to come before the loop, which writes into arrays of 16 entries.
    if (n > 16) {
        Error_Raise("DLL functions can have at most 16 arguments");
        return;
    }
    int32_t stringArguments[16] = {};
    int32_t types[16] = {};
    for (int32_t i = 0; i < n; ++i) {
        types[i] = VXGI32(args, 5 + i);
        // Type 1 marks a string; any other type is passed on as a number.
        stringArguments[i] = types[i] == 1 ? 1 : 0;
    }
    if (n > 4) {
        // Past four arguments every argument is a number (type 0).
        for (int32_t i = 0; i < n; ++i) {
            if (types[i] != 0) {
                Error_Raise("DLL functions with more than 4 arguments cannot have string arguments");
                return;
            }
        }
    }
    // Both names are copied, so the argument reads that follow cannot disturb them.
    const std::string library = VXGS(args, 0);
    const std::string name = VXGS(args, 1);
    const int32_t id = DLL_Define(library.c_str(), name.c_str(), VXGI32(args, 2), n, stringArguments,
                                  VXGI32(args, 3) == 1);
    if (id < 0) {
        Error_Raise("Error defining an external function.");
        return;
    }
    result.AssignReal(id);
}

FUNCTION_BUILTIN(F_ExternalCall)
{
    // Without arguments the id counts as -1, the value external_define returns on failure, and the
    // call yields -1 as well.
    const int32_t id = argc >= 1 ? VXGI32(args, 0) : -1;
    if (id < 0) {
        result.AssignReal(-1);
        return;
    }
    // The id is taken off the front, so the library function sees only its own arguments. A valid
    // id implies that argc is at least 1.
    DLL_Call(self, other, id, argc - 1, args + 1, &result);
}

FUNCTION_BUILTIN(F_ExternalFree)
{
    if (argc >= 1) DLL_Free(VXGS(args, 0));
}

}  // namespace

// Prints any value as text: a string directly, anything else through RValue_ToString. The debug
// builtins that print messages end here, so the console and the log sink receive the same text.
void Debug_PrintValue(const RValue* value)
{
    std::string text;
    if (value->Kind() == VALUE_STRING) {
        const char* t = RValue_StringText(value);
        text.assign(t ? t : "", RValue_StringLength(value));
    } else {
        TextBuffer buffer;
        RValue_ToString(value, &buffer);
        // Copied out so that the buffer can be freed at once and both branches leave the text in
        // the same place.
        text.assign(buffer.Text(), buffer.length);
        TextBuffer_Free(&buffer);
    }
    // Long texts go out in pieces of 1023 bytes, the newline after the last.
    size_t at = 0;
    // Runs while more than 1024 bytes remain, so 3000 bytes go out as 1023, 1023 and a last 954.
    // The remainder is at least 2 bytes when the text was split, and an empty text still prints
    // its newline.
    while (text.size() - at > 1024) {
        DebugConsole.Output("%s", text.substr(at, 1023).c_str());
        at += 1023;
    }
    DebugConsole.Output("%s\n", text.c_str() + at);
    // The sink gets the whole text in one call, unsplit and without the newline.
    if (LogQueueActive()) s_logSink(1, text.c_str());
}

DebugSwitches& Debug_Switches() { return s_switches; }
void Debug_SetLogSink(DebugLogSink sink) { s_logSink = sink; }

// Installed as the debug log's hook by Function_Debug_Init. Unlike the builtins here, which send
// kind 1, it passes on the caller's kind; a null text is dropped.
void Debug_LogQueueAdd(int kind, const char* text)
{
    if (LogQueueActive() && text) s_logSink(kind, text);
}

std::vector<ResourceCounter>& Debug_ResourceCounters()
{
    // Built on first use, so counters can be added from anywhere without depending on the order in
    // which static objects are set up. Entries are reported in the order they were added.
    static std::vector<ResourceCounter> counters;
    return counters;
}

void Function_Debug_Init()
{
    DebugLog_SetHook(Debug_LogQueueAdd);
    Function_ResourceCounts_Install();
    Function_Add("show_debug_message", F_ShowDebugMessage, -1, 0);
    Function_Add("show_debug_message_ext", F_ShowDebugMessageExt, 2, 0);
    Function_Add("show_debug_overlay", F_ShowDebugOverlay, 1, 0);
    Function_Add("debug_get_callstack", F_DebugGetCallstack, -1, 0);
    Function_Add("debug_event", F_DebugEvent, -1, 0);
    // The set of registered builtins depends on the game file's header, here and for the external
    // calls below, so the header has to be loaded before this runs. Where these are left out, the
    // builtins after them get lower indices.
    if (g_GameFile.header.majorVersion > 1) {
        Function_Add("gc_collect", F_GcCollect, 0, 0);
        Function_Add("gc_enable", F_GcEnable, 1, 0);
        Function_Add("gc_is_enabled", F_GcIsEnabled, 0, 0);
        Function_Add("gc_get_stats", F_GcGetStats, 0, 0);
        Function_Add("gc_target_frame_time", F_GcTargetFrameTime, 1, 0);
        Function_Add("gc_get_target_frame_time", F_GcGetTargetFrameTime, 1, 0);
    }
    Function_Add("game_set_speed", F_GameSetSpeed, 2, 0);
    Function_Add("game_get_speed", F_GameGetSpeed, 2, 0);
    Function_Add("extension_exists", F_ExtensionExists, 1, 0);
    Function_Add("extension_get_version", F_ExtensionGetVersion, 1, 0);
    Function_Add("extension_get_options", F_ExtensionGetOptions, 1, 0);
    Function_Add("extension_get_option_count", F_ExtensionGetOptionCount, 1, 0);
    Function_Add("extension_get_option_names", F_ExtensionGetOptionNames, 1, 0);
    Function_Add("extension_get_option_value", F_ExtensionGetOptionValue, 2, 0);
    // With the flag set, the three names are not registered at all, rather than failing when
    // called.
    if (!(g_GameFile.header.infoFlags & kInfoFlag_NoExternalCalls)) {
        Function_Add("external_define", F_ExternalDefine, -1, 0);
        Function_Add("external_call", F_ExternalCall, -1, 0);
        Function_Add("external_free", F_ExternalFree, 1, 0);
    }
}
