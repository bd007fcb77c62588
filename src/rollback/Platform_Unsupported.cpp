// The builtins of the two Windows app platforms this runner does not
// support (Windows 8 store apps, win8_; the Universal Windows Platform,
// uwp_). Game code written for several platforms may call them: every call
// does nothing but answer the real 0 and say so on the debug console. The
// arguments are never read, so no argument kind raises an error.
#include "host/Console.h"
#include "rollback/Rollback_Builtins.h"
#include "script/Builtin_Table.h"

namespace {

void Builtin_Windows8NotSupported(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*)
{
    result.AssignReal(0);
    DebugConsole.Output("Windows8 functionality not supported\n");
}

void Builtin_UWPNotSupported(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*)
{
    result.AssignReal(0);
    DebugConsole.Output("Windows UWP functionality not supported\n");
}

struct PlatformName {
    const char* name;
    int argumentCount;
};

// Registration order fixes the builtin table indices: keep it.
constexpr PlatformName kWindows8Names[] = {
    {"win8_livetile_tile_notification", 4},
    {"win8_livetile_tile_clear", 0},
    {"win8_livetile_badge_notification", 1},
    {"win8_livetile_badge_clear", 0},
    {"win8_livetile_queue_enable", 1},
    {"win8_appbar_enable", 1},
    {"win8_appbar_add_element", 6},
    {"win8_appbar_remove_element", 1},
    {"win8_share_image", 3},
    {"win8_share_screenshot", 2},
    {"win8_share_file", 3},
    {"win8_share_url", 3},
    {"win8_share_text", 3},
    {"win8_settingscharm_add_entry", 2},
    {"win8_settingscharm_add_html_entry", 3},
    {"win8_settingscharm_add_xaml_entry", 4},
    {"win8_settingscharm_set_xaml_property", 4},
    {"win8_settingscharm_get_xaml_property", 3},
    {"win8_settingscharm_remove_entry", 1},
    {"win8_search_enable", 1},
    {"win8_search_disable", 0},
    {"win8_search_add_suggestions", 1},
    {"win8_device_touchscreen_available", 0},
    {"win8_secondarytile_pin", 8},
    {"win8_secondarytile_delete", 1},
    {"win8_secondarytile_badge_notification", 2},
    {"win8_livetile_notification_begin", 1},
    {"win8_livetile_notification_secondary_begin", 2},
    {"win8_livetile_notification_expiry", 1},
    {"win8_livetile_notification_tag", 1},
    {"win8_livetile_notification_text_add", 1},
    {"win8_livetile_notification_image_add", 1},
    {"win8_livetile_notification_end", 0},
};

constexpr PlatformName kUwpNames[] = {
    {"uwp_livetile_tile_clear", 0},
    {"uwp_livetile_badge_notification", 1},
    {"uwp_livetile_badge_clear", 0},
    {"uwp_livetile_queue_enable", 1},
    {"uwp_secondarytile_pin", 8},
    {"uwp_secondarytile_delete", 1},
    {"uwp_secondarytile_badge_notification", 2},
    {"uwp_secondarytile_tile_clear", 1},
    {"uwp_secondarytile_badge_clear", 1},
    {"uwp_livetile_notification_begin", 1},
    {"uwp_livetile_notification_secondary_begin", 2},
    {"uwp_livetile_notification_expiry", 1},
    {"uwp_livetile_notification_tag", 1},
    {"uwp_livetile_notification_text_add", 1},
    {"uwp_livetile_notification_image_add", 1},
    {"uwp_livetile_notification_end", 0},
    {"uwp_livetile_notification_template_add", 1},
    {"uwp_appbar_enable", 1},
    {"uwp_appbar_add_element", 7},
    {"uwp_appbar_remove_element", 1},
    {"uwp_device_touchscreen_available", 0},
};

}  // namespace

void Function_Windows8_Init()
{
    for (const PlatformName& n : kWindows8Names) Function_Add(n.name, Builtin_Windows8NotSupported, n.argumentCount, 0);
    for (const PlatformName& n : kUwpNames) Function_Add(n.name, Builtin_UWPNotSupported, n.argumentCount, 0);
}
