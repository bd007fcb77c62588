// The library's controller rows as the slots look them up: GUIDs in the
// vendor/product form, one row per GUID, no platform pair of the library's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Platform_Gamepad.h"

TEST(PlatformGamepad, LibraryRowsTakeTheSlotGuidFormAndOneRowPerDevice)
{
    const std::vector<std::string> rows = PlatformGamepad_RowsForSlots({
        // The same pad over USB with two driver versions and over Bluetooth:
        // the USB row of the highest version stays, in the first one's place.
        "030000004c050000c405000011010000,PS4 Controller,a:b1,platform:Linux",
        "050000004c050000c405000000810000,PS4 Controller BT,a:b2,platform:Linux",
        "030000004c050000c405000011810000,PS4 Controller,a:b0,platform:Linux",
        // A GUID made from the device's name has no vendor and product.
        "0000000058626f782033363020576900,Xbox 360 Wireless Receiver,a:b0,platform:Linux",
        // A row of another driver gives way to the plain joystick driver's.
        "030000007e0500003703000000016800,GameCube HID,a:b3,platform:Linux",
        "030000007e0500003703000000010000,GameCube,a:b0,hint:SDL_X:=1,Platform:Linux,",
        // Not a GUID, too short, no name.
        "xinput,XInput Controller,a:b0,platform:Windows",
        "03000000,Short,a:b0",
        "030000004c050000c405000011010000",
    });
    const std::vector<std::string> expected = {
        "030000004c050000c405000000000000,PS4 Controller,a:b0,",
        "030000007e0500003703000000000000,GameCube,a:b0,hint:SDL_X:=1,",
    };
    EXPECT_EQ(rows, expected);
}

// The library's own rows come back in that form, and many of them.
TEST(PlatformGamepad, LibraryRowsAreRead)
{
    const std::vector<std::string>& rows = PlatformGamepad_LibraryRows();
    EXPECT_GE(rows.size(), 200u);
    for (const std::string& row : rows) {
        EXPECT_EQ(row.find("platform:"), std::string::npos) << row;
        EXPECT_EQ(row.substr(0, 8), "03000000") << row;
        EXPECT_EQ(row.substr(20, 13), "000000000000,") << row;
    }
}
