// The device builtins that reach the host's system queries: opening URLs,
// the user's language and region, the network state, the display DPI, the
// OS information map and where the application surface lies in the window.
//
// url_open opens web addresses only: a name of a local file, a "file:" or a
// "javascript:" address is refused, since a URL may come from a player.
#include "run/Device_Builtins.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "draw/Surface_Builtins.h"
#include "ds/DS_Map.h"
#include "ds/DS_Table.h"
#include "function/Function_Digest.h"
#include "function/Function_Support.h"
#include "host/Error.h"
#include "host/Memory_Manager.h"
#include "platform/Platform_Device.h"
#include "run/OS_Queries.h"
#include "run/Window_Builtins.h"
#include "run/Window_Mapping.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/RValue.h"
#include "script/RefString.h"

namespace {

#define BUILTIN(name) void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)

// argc is the count the body reads: the _ext and _full forms pass 1.
double OpenUrl(int argc, RValue* args)
{
    if (argc != 1) {
        Error_Raise("Illegal argument count");
        return 0;
    }
    if (args[0].Kind() != VALUE_STRING) {
        Error_Raise("Illegal argument type");
        return 0;
    }
    const char* url = RValue_StringText(&args[0]);
    if (!url) url = "";
    const char* colon = std::strchr(url, ':');
    if (!colon || colon == url + 1) {
        // A file name: the save area and the bundle are never opened in a
        // browser.
        if (Digest_ResolveFile(url).empty())
            Error_Raise("Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or "
                        "included file.");
        else
            Error_Raise("Requested URI protocol is not supported.");
        return 0;
    }
    if (strncasecmp(url, "file:/", 6) == 0 || strncasecmp(url, "javascript:", 11) == 0) {
        Error_Raise("Requested URI protocol is not supported.");
        return 0;
    }
    return OS_OpenURL(url);
}

BUILTIN(F_UrlOpen)
{
    result.AssignReal(0);
    result.AssignReal(OpenUrl(argc, args));
}

BUILTIN(F_UrlOpenExt)
{
    result.AssignReal(0);
    result.AssignReal(OpenUrl(argc >= 1 ? 1 : 0, args));
}

BUILTIN(F_OsGetLanguage) { RValue_SetString(&result, OS_GetLanguage()); }
BUILTIN(F_OsGetRegion) { RValue_SetString(&result, OS_GetRegion()); }

BUILTIN(F_OsIsNetworkConnected)
{
    const int32_t attempt = argc >= 1 ? VXGI32(args, 0) : 1;
    RValue_ReleaseRefs(&result);
    if (attempt < 0 || attempt > 3) {
        Error_Raise("os_is_network_connected called with unsupported attempt_connection parameter (%d)\n", attempt);
        result.InitBool(false);
        return;
    }
    result.InitBool(OS_IsNetworkConnected());
}

BUILTIN(F_DisplayGetDpiX) { result.AssignReal(Display_GetDpiX()); }
BUILTIN(F_DisplayGetDpiY) { result.AssignReal(Display_GetDpiY()); }

// One entry of a map being filled; the caller holds the map table's lock.
void AddEntry(CDS_Map* map, const char* key, const RValue& value)
{
    RValue k = RValue_Undefined();
    RValue_InitString(&k, key);
    map->Add(&k, &value);
    RValue_ReleaseRefs(&k);
}

void AddReal(CDS_Map* map, const char* key, double d)
{
    RValue v = RValue_Undefined();
    v.InitReal(d);
    AddEntry(map, key, v);
}

void AddText(CDS_Map* map, const char* key, const char* text)
{
    RValue v = RValue_Undefined();
    RValue_InitString(&v, text);
    AddEntry(map, key, v);
    RValue_ReleaseRefs(&v);
}

// The adapter part of the map. Here the renderer is OpenGL: the
// description is the driver's renderer name; GL gives no PCI numbers or
// memory sizes, so those entries are 0, and there is no Direct3D device,
// context or swap chain: those entries are null pointers.
void FillAdapter(CDS_Map* map)
{
    AddText(map, "video_adapter_description", Device_AdapterDescription());
    for (const char* key : {"video_adapter_vendorid", "video_adapter_deviceid", "video_adapter_subsysid",
                            "video_adapter_revision", "video_adapter_dedicatedvideomemory",
                            "video_adapter_dedicatedsystemmemory", "video_adapter_sharedsystemmemory"})
        AddReal(map, key, 0);
    RValue none = RValue_Undefined();
    none.ptr = nullptr;
    none.kind = VALUE_PTR;
    for (const char* key : {"video_d3d11_device", "video_d3d11_context", "video_d3d11_swapchain"})
        AddEntry(map, key, none);
}

BUILTIN(F_OsGetInfo)
{
    DsMutexGuard lock;
    auto* map = new CDS_Map();
    const int32_t index = DsMap_Table().Add(map);
    FillAdapter(map);
    char* guid = OS_GetMachineGuid();
    std::string udid = guid ? guid : "NOT SUPPORTED";
    MemoryManager::Free(guid);
    if (udid.size() > 2047) udid.resize(2047);
    AddText(map, "udid", udid.c_str());
    AddReal(map, "is64bit", 1);
    result.AssignReal(index);
}

BUILTIN(F_ApplicationGetPosition)
{
    int left = 0, top = 0, right = 0, bottom = 0;
    Window_GetAppSurfacePosition(&left, &top, &right, &bottom);
    RefDynamicArrayOfRValue* array = Function_NewArrayResult(result, 4);
    if (!array) return;
    const int corners[4] = {left, top, right, bottom};
    for (int32_t i = 0; i < 4; ++i) {
        RValue v = RValue_Undefined();
        v.InitReal(corners[i]);
        Function_FillElement(array, i, &v);
    }
}

#undef BUILTIN

}  // namespace

void Device_RegisterBuiltins()
{
    Function_Add("url_open", F_UrlOpen, 1, 0);
    Function_Add("Vexa_OpenURL", F_UrlOpen, 1, 0);
    Function_Add("url_open_ext", F_UrlOpenExt, 2, 0);
    Function_Add("Vexa_OpenURL_ext", F_UrlOpenExt, 2, 0);
    Function_Add("url_open_full", F_UrlOpenExt, 3, 0);
    Function_Add("Vexa_OpenURL_full", F_UrlOpenExt, 3, 0);
    Function_Add("os_get_language", F_OsGetLanguage, 0, 0);
    Function_Add("os_get_region", F_OsGetRegion, 0, 0);
    Function_Add("os_is_network_connected", F_OsIsNetworkConnected, 0, 0);
    Function_Add("display_get_dpi_x", F_DisplayGetDpiX, 0, 0);
    Function_Add("display_get_dpi_y", F_DisplayGetDpiY, 0, 0);
    Surface_RegisterGuiBuiltins();
    Function_Add("os_get_info", F_OsGetInfo, 0, 0);
    Surface_RegisterApplicationSurfaceBuiltins();
    Function_Add("application_get_position", F_ApplicationGetPosition, 0, 0);
    Window_RegisterFocusBuiltin();
}
