// Game controllers and joysticks through SDL2's controller and joystick API.
#include "platform/Platform_Gamepad.h"

#include <algorithm>
#include <map>
#include <strings.h>
#include <tuple>

#include "platform/Platform_SDL.h"

namespace {

// Copies of this struct share the same SDL handles, and there is no destructor: only Close
// releases them. Whoever copies an entry must see to it that just one copy is closed in the end.
struct OpenDevice {
    SDL_GameController* controller = nullptr;  // the XInput form
    SDL_Joystick* joystick = nullptr;          // the raw form, or the controller's
    PlatformGamepadDevice info;
};

// The open devices by SDL instance id, built on first use. Scan and Quit change the map; the read
// and rumble functions look devices up in it.
std::map<int32_t, OpenDevice>& Devices()
{
    static std::map<int32_t, OpenDevice> devices;
    return devices;
}

void Close(OpenDevice& d)
{
    // A controller owns the joystick obtained from it, so closing the controller covers both and
    // the joystick is closed directly only in the raw form. Clearing the pointers makes a second
    // Close harmless.
    if (d.controller) SDL_GameControllerClose(d.controller);
    else if (d.joystick) SDL_JoystickClose(d.joystick);
    d.controller = nullptr;
    d.joystick = nullptr;
}

bool IsXboxType(SDL_GameControllerType type)
{
    return type == SDL_CONTROLLER_TYPE_XBOX360 || type == SDL_CONTROLLER_TYPE_XBOXONE;
}

// Having an SDL mapping is not enough: a mapped pad of any other type is opened raw.
bool IsXInputForm(int index)
{
    return SDL_IsGameController(index) && IsXboxType(SDL_GameControllerTypeForIndex(index));
}

// The index is SDL's position in the current device list and can shift as devices come and go, so
// it is used only for opening; the caller fills in info.id, the lasting name. On false no handle
// is left open.
bool Open(int index, OpenDevice* out)
{
    if (IsXInputForm(index)) {
        out->controller = SDL_GameControllerOpen(index);
        if (!out->controller) return false;
        out->joystick = SDL_GameControllerGetJoystick(out->controller);
        out->info.xinput = true;
    } else {
        out->joystick = SDL_JoystickOpen(index);
        if (!out->joystick) return false;
        out->info.xinput = false;
    }
    const char* name = SDL_JoystickName(out->joystick);
    out->info.name = name ? name : "";
    PlatformGamepad_VendorProductGuid(SDL_JoystickGetVendor(out->joystick), SDL_JoystickGetProduct(out->joystick),
                                      out->info.guid);
    return true;
}

// SDL's stick y grows downwards and XInput's upwards. Negating -32768 would give 32768, which does
// not fit 16 bits, so it becomes 32767.
int16_t Negate(int16_t v) { return v == INT16_MIN ? INT16_MAX : int16_t(-v); }

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// SDL's GUID text: eight little-endian 16-bit words, bus, name checksum,
// vendor, 0, product, 0, version, driver.
bool ReadGuidWords(const std::string& text, uint16_t words[8])
{
    if (text.size() != 32) return false;
    for (int i = 0; i < 16; ++i) {
        const int hi = HexDigit(text[size_t(2 * i)]), lo = HexDigit(text[size_t(2 * i + 1)]);
        if (hi < 0 || lo < 0) return false;
        const uint16_t byte = uint16_t(hi << 4 | lo);
        // The even byte sets the low half and the odd byte adds the high half: the text "3412"
        // gives 0x34, then 0x1234.
        words[i / 2] = uint16_t(i % 2 ? words[i / 2] | byte << 8 : byte);
    }
    return true;
}

std::vector<std::string> ReadLibraryRows()
{
    std::vector<std::string> rows;
    // Remembers whether the subsystem was already running, since only a start made here may be
    // undone at the end.
    const bool start = !SDL_WasInit(SDL_INIT_GAMECONTROLLER);
    if (start) {
        // SDL would add the rows of SDL_GAMECONTROLLERCONFIG and of its file
        // hint to its list; the runner reads those itself, in its own order.
        SDL_SetHintWithPriority(SDL_HINT_GAMECONTROLLERCONFIG, "", SDL_HINT_OVERRIDE);
        SDL_SetHintWithPriority(SDL_HINT_GAMECONTROLLERCONFIG_FILE, "", SDL_HINT_OVERRIDE);
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
            SDL_ResetHint(SDL_HINT_GAMECONTROLLERCONFIG);
            SDL_ResetHint(SDL_HINT_GAMECONTROLLERCONFIG_FILE);
            return rows;
        }
    }
    const int count = SDL_GameControllerNumMappings();
    for (int i = 0; i < count; ++i) {
        // SDL allocates each row for the caller, so it is copied into the vector and then freed
        // with SDL_free.
        if (char* row = SDL_GameControllerMappingForIndex(i)) {
            rows.emplace_back(row);
            SDL_free(row);
        }
    }
    if (start) {
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        SDL_ResetHint(SDL_HINT_GAMECONTROLLERCONFIG);
        SDL_ResetHint(SDL_HINT_GAMECONTROLLERCONFIG_FILE);
    }
    return rows;
}

}  // namespace

std::string PlatformGamepad_GuidText(const uint8_t guid[16])
{
    static const char kHex[] = "0123456789abcdef";
    std::string text(32, '0');
    for (int i = 0; i < 16; ++i) {
        text[size_t(2 * i)] = kHex[guid[i] >> 4];
        text[size_t(2 * i + 1)] = kHex[guid[i] & 15];
    }
    return text;
}

// Does not start the subsystem twice: SDL counts starts, and Quit takes back a single one.
bool PlatformGamepad_Init()
{
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return true;
    return SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

bool PlatformGamepad_Running() { return SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0; }

void PlatformGamepad_Quit()
{
    // The handles are closed while the subsystem still runs; after it quits they would no longer
    // be valid.
    for (auto& [id, d] : Devices()) Close(d);
    Devices().clear();
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// Entries for devices still present move from the old map to seen, new devices are opened into
// seen, and whatever remains in the old map is closed. A device that fails to open is left out and
// tried again on the next scan. The result is ordered by instance id, not by SDL's index.
std::vector<PlatformGamepadDevice> PlatformGamepad_Scan(bool rawDevices)
{
    std::vector<PlatformGamepadDevice> result;
    if (!PlatformGamepad_Running()) return result;
    SDL_GameControllerUpdate();
    auto& devices = Devices();
    std::map<int32_t, OpenDevice> seen;
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        const int32_t id = SDL_JoystickGetDeviceInstanceID(i);
        // A raw device skipped here stays in the old map, which is how turning rawDevices off
        // closes those opened earlier.
        if (id < 0 || (!rawDevices && !IsXInputForm(i))) continue;
        auto it = devices.find(id);
        if (it != devices.end()) {
            seen[id] = it->second;
            // The copy in seen now holds the handles; left in the old map, the entry would be
            // closed by the loop below.
            devices.erase(it);
            continue;
        }
        OpenDevice d;
        d.info.id = id;
        if (Open(i, &d)) seen[id] = d;
    }
    for (auto& [id, d] : devices) Close(d);
    devices = std::move(seen);
    for (auto& [id, d] : devices) result.push_back(d.info);
    return result;
}

// False for an unknown id, a device opened raw, or a detached pad; out is then left untouched.
bool PlatformGamepad_ReadXInput(int32_t id, PlatformXInputState* out)
{
    auto it = Devices().find(id);
    if (it == Devices().end() || !it->second.controller) return false;
    SDL_GameController* c = it->second.controller;
    if (!SDL_GameControllerGetAttached(c)) return false;
    // Bits 10 and 11 have no entry and stay 0.
    static const struct { SDL_GameControllerButton button; int bit; } kBits[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, 0},       {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 2},     {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 3},
        {SDL_CONTROLLER_BUTTON_START, 4},         {SDL_CONTROLLER_BUTTON_BACK, 5},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, 6},     {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 7},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 8},  {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 9},
        {SDL_CONTROLLER_BUTTON_A, 12},            {SDL_CONTROLLER_BUTTON_B, 13},
        {SDL_CONTROLLER_BUTTON_X, 14},            {SDL_CONTROLLER_BUTTON_Y, 15},
    };
    PlatformXInputState s;
    for (const auto& b : kBits)
        if (SDL_GameControllerGetButton(c, b.button)) s.buttons = uint16_t(s.buttons | (1u << b.bit));
    // SDL's triggers run 0..32767; XInput's are a byte.
    s.leftTrigger = uint8_t(std::clamp<int>(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT), 0, 32767) >> 7);
    // Dropping 7 bits maps 32767 to 255 and 16384 to 128. The clamp keeps a negative reading from
    // wrapping to a large byte.
    s.rightTrigger = uint8_t(std::clamp<int>(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT), 0, 32767) >> 7);
    s.thumbLX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    s.thumbLY = Negate(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    s.thumbRX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
    s.thumbRY = Negate(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
    *out = s;
    return true;
}

// Works for pads in the XInput form too, as they also keep a joystick handle. The vectors are
// resized to what the device reports.
bool PlatformGamepad_ReadRaw(int32_t id, PlatformRawState* out)
{
    auto it = Devices().find(id);
    if (it == Devices().end() || !it->second.joystick) return false;
    SDL_Joystick* j = it->second.joystick;
    if (!SDL_JoystickGetAttached(j)) return false;
    // SDL reports a negative count on error, which would turn into a huge size; it is treated as
    // none.
    const int buttons = std::max(0, SDL_JoystickNumButtons(j));
    const int axes = std::max(0, SDL_JoystickNumAxes(j));
    const int hats = std::max(0, SDL_JoystickNumHats(j));
    out->buttons.assign(size_t(buttons), 0.0f);
    out->axes.assign(size_t(axes), 0.0f);
    out->hats.assign(size_t(hats), 0);
    for (int i = 0; i < buttons; ++i) out->buttons[size_t(i)] = SDL_JoystickGetButton(j, i) ? 1.0f : 0.0f;
    // Dividing by 32768 gives exactly -1 at the low end and just under 1 at 32767.
    for (int i = 0; i < axes; ++i) out->axes[size_t(i)] = float(SDL_JoystickGetAxis(j, i)) / 32768.0f;
    // SDL's hat bits are the slots' masks: 1 up, 2 right, 4 down, 8 left.
    for (int i = 0; i < hats; ++i) out->hats[size_t(i)] = SDL_JoystickGetHat(j, i) & 15;
    return true;
}

void PlatformGamepad_Rumble(int32_t id, float left, float right)
{
    auto it = Devices().find(id);
    if (it == Devices().end() || !it->second.controller) return;
    // Out-of-range strengths are clamped before scaling, so 0.5 gives 32767 and 2.0 gives 65535.
    const auto motor = [](float v) { return uint16_t(std::clamp(v, 0.0f, 1.0f) * 65535.0f); };
    // Sent every frame, so a short duration stops the motors when the pad
    // stops being updated.
    SDL_GameControllerRumble(it->second.controller, motor(left), motor(right), 100);
}

// Both numbers are stored low byte first: vendor 0x1234 and product 0xabcd read as 03000000341200
// 00cdab 000000000000 without the spaces. Bus, vendor and product sit where ReadGuidWords finds
// words 0, 2 and 4.
void PlatformGamepad_VendorProductGuid(uint16_t vendor, uint16_t product, uint8_t out[16])
{
    std::fill(out, out + 16, uint8_t(0));
    out[0] = 3;
    out[4] = uint8_t(vendor & 0xFF);
    out[5] = uint8_t(vendor >> 8);
    out[8] = uint8_t(product & 0xFF);
    out[9] = uint8_t(product >> 8);
}

std::vector<std::string> PlatformGamepad_RowsForSlots(const std::vector<std::string>& libraryRows)
{
    using Rank = std::tuple<bool, bool, uint16_t>;  // plain driver, USB, version
    std::vector<std::string> rows;
    std::vector<Rank> ranks;
    // Maps a rewritten GUID to its index in both rows and ranks, which must grow together.
    std::map<std::string, size_t> byGuid;
    for (const std::string& row : libraryRows) {
        const size_t first = row.find(',');
        if (first == std::string::npos) continue;
        const size_t second = row.find(',', first + 1);
        if (second == std::string::npos) continue;
        uint16_t w[8] = {};
        // Words 3 and 5 must be zero, as they are in the vendor/product layout; a zero vendor is
        // refused, a zero product is not.
        if (!ReadGuidWords(row.substr(0, first), w) || w[2] == 0 || w[3] != 0 || w[5] != 0) continue;
        uint8_t guid[16];
        PlatformGamepad_VendorProductGuid(w[2], w[4], guid);
        const std::string guidText = PlatformGamepad_GuidText(guid);
        // Keeps the name with the commas on both sides, so the pairs can be appended directly.
        std::string out = guidText + row.substr(first, second + 1 - first);
        for (size_t p = second + 1; p < row.size();) {
            size_t comma = row.find(',', p);
            if (comma == std::string::npos) comma = row.size();
            const std::string pair = row.substr(p, comma - p);
            if (!pair.empty() && strncasecmp(pair.c_str(), "platform:", 9) != 0) out += pair + ',';
            p = comma + 1;
        }
        // Tuples compare from left to right, so a row with driver word 0 beats any other whatever
        // its bus or version. The comparison below is strict: on a tie the earlier row stays.
        const Rank rank{w[7] == 0, w[0] == 3, w[6]};
        auto it = byGuid.find(guidText);
        if (it == byGuid.end()) {
            byGuid.emplace(guidText, rows.size());
            rows.push_back(std::move(out));
            ranks.push_back(rank);
        } else if (rank > ranks[it->second]) {
            // Replaced in place, so a GUID keeps the position of its first row.
            rows[it->second] = std::move(out);
            ranks[it->second] = rank;
        }
    }
    return rows;
}

const std::vector<std::string>& PlatformGamepad_LibraryRows()
{
    // Initialised on the first call only, so the subsystem is started for this at most once and
    // the returned reference stays valid until the program ends.
    static const std::vector<std::string> rows = PlatformGamepad_RowsForSlots(ReadLibraryRows());
    return rows;
}
