// The gamepad slots: reads through selectors, the slot table, and filling
// the slots from the back-end's devices once per frame.
#include "io/Gamepad_Slots.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "data/Game_File.h"
#include "ds/DS_Map.h"
#include "file/Async_Request.h"
#include "host/Console.h"

namespace {

// Keeps a table of numbered gamepad slots and refreshes it from a back-end, by default SDL2.
// Window creation builds the pads and the table in two steps, raw pads first. After that a rescan
// matches the attached devices to slots, and Gamepad_Update reads each device that holds a pad
// into it. A pad keeps this frame's and the last frame's values, so presses and releases come from
// comparing the two. All functions share the single SlotState behind State(), and a pad that gains
// or loses its connection posts an asynchronous event with its slot index.
constexpr int32_t kAsyncSystemEvent = 75;
constexpr int32_t kXInputSlots = 4;
constexpr int32_t kRawPads = 8;

// One device from the last scan, matched by id between scans. The pad pointer is borrowed: the
// slot table or the raw pad table owns it. An entry whose pad is null stays in the list until a
// scan no longer finds its id, because a rescan skips ids it already knows.
struct AttachedDevice {
    int32_t id;
    bool xinput;
    CGamepad* pad;  // null: no slot was free
    std::string name;
};

// The result code a lost raw device reports: the device was unplugged.
constexpr uint32_t kDeviceUnplugged = 0x80040209u;

// The raw pads appear both in slots and in rawPads, and rawPads owns them. A pad in freePads is
// one that no device holds. The rescan flag only records a request, which the next Gamepad_Update
// carries out.
struct SlotState {
    std::vector<CGamepad*> slots;
    std::vector<CGamepad*> rawPads;    // creation order
    std::vector<CGamepad*> freePads;   // back is the top
    std::vector<AttachedDevice> devices;
    GamepadBackend* backend = nullptr;
    bool rescan = false;
    bool rawDevices = true;
};

SlotState& State()
{
    static SlotState state;
    return state;
}

// Gives the number that goes into the connection events, or -1 for a pad that is not in the table.
int32_t SlotIndexOf(const CGamepad* pad)
{
    const auto& slots = State().slots;
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i] == pad) return int32_t(i);
    return -1;
}

class SDLBackend final : public GamepadBackend {
public:
    bool Running() override { return PlatformGamepad_Running(); }
    std::vector<PlatformGamepadDevice> Scan(bool rawDevices) override { return PlatformGamepad_Scan(rawDevices); }
    bool ReadXInput(int32_t id, PlatformXInputState* out) override { return PlatformGamepad_ReadXInput(id, out); }
    bool ReadRaw(int32_t id, PlatformRawState* out) override { return PlatformGamepad_ReadRaw(id, out); }
    void Rumble(int32_t id, float left, float right) override { PlatformGamepad_Rumble(id, left, right); }
};

// Pads in the XInput form are read only while the controller subsystem runs
// and the game was built to use them (bit 2 of the header's option word).
bool XInputUsed()
{
    return (g_GameFile.header.optionWord >> 2 & 1) != 0 && Gamepad_Backend()->Running();
}

}  // namespace

// ---------------------------------------------------------------- CGamepad

CGamepad::CGamepad(int32_t buttons, int32_t axes) { Resize(buttons, axes, 0); }

CGamepad::~CGamepad() { RemoveMapping(); }

// Without the cross-kind bit the selector names an axis; with it, a button whose value is returned
// as it is. Beyond the deadzone the axis is rescaled to start again from zero: with a deadzone of
// 0.2, a value of 0.6 gives (0.6 - 0.2) / 0.8 = 0.5, and -0.6 gives -0.5. Negative selectors and
// indexes past the end read as 0.
float CGamepad::GetAxisValue(int32_t selector) const
{
    if (selector < 0) return 0.0f;
    if (selector & kSelectCrossKind) {
        const int32_t index = selector & ~kSelectCrossKind;
        return index < buttonCount ? currentButtons[size_t(index)] : 0.0f;
    }
    float sign = 1.0f;
    if (selector & kSelectInverted) {
        sign = -1.0f;
        selector &= ~kSelectInverted;
    }
    if (selector >= axisCount) return 0.0f;
    const float v = currentAxes[size_t(selector)];
    const float d = axisDeadzone;
    float result = v;
    if (d > 0.0f) {
        if (std::fabs(v) < d) return 0.0f;
        const float s = v >= 0.0f ? 1.0f : -1.0f;
        // A deadzone of 1 or more would make the divisor zero or negative, so a value that still
        // reaches it counts as full deflection.
        result = d < 1.0f ? s * (std::fabs(v) - d) / (1.0f - d) : s;
    }
    return result * sign;
}

// Turns one half of an axis into a value that can be tested like a button. Selector 0x3001 means
// the negative half of axis 1, so a value of -0.7 there returns 0.7 and a positive value returns
// 0. Unlike GetAxisValue, the result is not rescaled past the deadzone. The caller must have ruled
// out negative selectors.
float CGamepad::HalfAxis(const std::vector<float>& values, int32_t selector) const
{
    selector &= ~(kSelectCrossKind | kSelectIgnored);
    const bool negative = (selector & kSelectNegativeHalf) != 0;
    const int32_t index = selector & ~kSelectNegativeHalf;
    if (index >= axisCount) return 0.0f;
    const float v = values[size_t(index)];
    if (negative) return v < -axisDeadzone ? std::fabs(v) : 0.0f;
    return v > axisDeadzone ? v : 0.0f;
}

bool CGamepad::ButtonDown(int32_t selector) const
{
    if (selector < 0) return false;
    if (selector & kSelectCrossKind) return HalfAxis(currentAxes, selector) >= buttonThreshold;
    return selector < buttonCount && currentButtons[size_t(selector)] >= buttonThreshold;
}

// True only for the update in which the value crosses the threshold: it is at or above it now and
// was below it in the previous values. ButtonReleased tests the opposite crossing.
bool CGamepad::ButtonPressed(int32_t selector) const
{
    if (selector < 0) return false;
    if (selector & kSelectCrossKind)
        return HalfAxis(currentAxes, selector) >= buttonThreshold && HalfAxis(previousAxes, selector) < buttonThreshold;
    return selector < buttonCount && currentButtons[size_t(selector)] >= buttonThreshold &&
           previousButtons[size_t(selector)] < buttonThreshold;
}

bool CGamepad::ButtonReleased(int32_t selector) const
{
    if (selector < 0) return false;
    if (selector & kSelectCrossKind)
        return HalfAxis(currentAxes, selector) < buttonThreshold && HalfAxis(previousAxes, selector) >= buttonThreshold;
    return selector < buttonCount && currentButtons[size_t(selector)] < buttonThreshold &&
           previousButtons[size_t(selector)] >= buttonThreshold;
}

float CGamepad::GetButtonValue(int32_t selector) const
{
    if (selector < 0) return 0.0f;
    if (selector & kSelectCrossKind) return HalfAxis(currentAxes, selector);
    return selector < buttonCount ? currentButtons[size_t(selector)] : 0.0f;
}

int32_t CGamepad::HatValue(int32_t index) const
{
    return index >= 0 && index < hatCount ? currentHats[size_t(index)] : 0;
}

// Clears the previous values together with the current ones, so a pad lost with a button held
// reports no release. The arrays keep their sizes.
void CGamepad::ClearValues()
{
    std::fill(previousButtons.begin(), previousButtons.end(), 0.0f);
    std::fill(currentButtons.begin(), currentButtons.end(), 0.0f);
    std::fill(currentAxes.begin(), currentAxes.end(), 0.0f);
    std::fill(previousAxes.begin(), previousAxes.end(), 0.0f);
    std::fill(currentHats.begin(), currentHats.end(), 0);
    std::fill(previousHats.begin(), previousHats.end(), 0);
}

// Posts an event only when the state changes, so callers may repeat the same value every frame.
// The values are cleared on every call with false, even if the pad was already disconnected.
void CGamepad::SetConnected(bool value)
{
    if (value != connected) {
        connected = value;
        // Each entry is a key, a number and a text. A text entry passes 0.0 as its number, and a
        // number entry passes null as its text.
        const int32_t map = CreateDsMap(2, "event_type", 0.0, value ? "gamepad discovered" : "gamepad lost",
                                        "pad_index", double(SlotIndexOf(this)), nullptr);
        Async_PostMapEvent(map, kAsyncSystemEvent);
    }
    if (!connected) ClearValues();
}

void CGamepad::SetDescription(const char* text)
{
    if (!text || std::strcmp(text, description) == 0) return;
    // strncpy writes no terminator when the text fills the space, so the last byte is set by hand.
    // Longer text is cut to 511 characters.
    std::strncpy(description, text, sizeof description - 1);
    description[sizeof description - 1] = 0;
}

void CGamepad::SetGUID(const uint8_t bytes[16])
{
    guid = Gamepad_GuidText(bytes);
    // The old mapping must go before the pointer is overwritten, or one owned by this pad would
    // leak.
    RemoveMapping();
    mapping = Gamepad_FindMappingText(guid.c_str());
    if (!mapping) MainConsole.Output("No gamepad mapping found for GUID %s\n", guid.c_str());
}

void CGamepad::SetMapping(const char* text)
{
    // Parsed before the old mapping is freed, so the text may even point into that mapping.
    GamepadMapping* parsed = Gamepad_ParseMapping(text);
    RemoveMapping();
    mapping = parsed;
}

// Frees only a mapping this pad owns. One marked inDatabase belongs to the mapping database and is
// merely forgotten.
void CGamepad::RemoveMapping()
{
    if (mapping && !mapping->inDatabase) Gamepad_FreeMapping(mapping);
    mapping = nullptr;
}

std::string CGamepad::GetMappingText() const { return mapping ? Gamepad_MappingText(*mapping) : std::string(); }

// Only stores the levels. Gamepad_Update sends them to the motors, and only for devices in the
// XInput form.
void CGamepad::SetVibration(float left, float right)
{
    // A NaN from a script would pass a clamp and reach the motor's integer
    // conversion: it stops the motor instead.
    const auto level = [](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); };
    vibrationLeft = level(left);
    vibrationRight = level(right);
}

// The current values become the previous ones before new ones are copied in, which is what the
// press and release tests rely on. A null array leaves that kind unchanged, so it shows no
// crossing in this update. Each array must hold at least as many items as the pad's count, so call
// Resize first when the layout changes.
void CGamepad::Update(const float* buttons, const float* axes, const int32_t* hats)
{
    previousButtons = currentButtons;
    previousAxes = currentAxes;
    previousHats = currentHats;
    if (buttons) std::copy(buttons, buttons + buttonCount, currentButtons.begin());
    if (axes) std::copy(axes, axes + axisCount, currentAxes.begin());
    if (hats) std::copy(hats, hats + hatCount, currentHats.begin());
}

// Current and previous arrays change size together, so one index check covers both. Values that
// still fit are kept and new places start at zero, so calling this every frame with the same
// counts does not disturb the press and release tests.
void CGamepad::Resize(int32_t buttons, int32_t axes, int32_t hats)
{
    buttonCount = std::max(0, buttons);
    axisCount = std::max(0, axes);
    hatCount = std::max(0, hats);
    previousButtons.resize(size_t(buttonCount), 0.0f);
    currentButtons.resize(size_t(buttonCount), 0.0f);
    currentAxes.resize(size_t(axisCount), 0.0f);
    previousAxes.resize(size_t(axisCount), 0.0f);
    currentHats.resize(size_t(hatCount), 0);
    previousHats.resize(size_t(hatCount), 0);
}

// ------------------------------------------------------------- slot table

GamepadBackend* Gamepad_SDLBackend()
{
    static SDLBackend backend;
    return &backend;
}

// The pointer is stored, not owned: the back-end must outlive its use here.
void Gamepad_SetBackend(GamepadBackend* backend) { State().backend = backend; }

GamepadBackend* Gamepad_Backend()
{
    SlotState& s = State();
    return s.backend ? s.backend : Gamepad_SDLBackend();
}

// Growing the table adds null slots, which the caller has to fill. Shrinking it deletes the pads
// in the dropped slots, except the raw ones.
void Gamepad_SetCount(int32_t count)
{
    MainConsole.Output("Attempting to set gamepadcount to %d\n", count);
    auto& slots = State().slots;
    count = std::max(0, count);
    // The raw pads are owned by their own table; only XInput pads are freed
    // with their slot.
    for (size_t i = size_t(count); i < slots.size(); ++i) {
        if (std::find(State().rawPads.begin(), State().rawPads.end(), slots[i]) == State().rawPads.end()) delete slots[i];
    }
    slots.resize(size_t(count), nullptr);
}

int32_t Gamepad_SlotCount() { return int32_t(State().slots.size()); }

CGamepad* Gamepad_Slot(int32_t slot)
{
    const auto& slots = State().slots;
    return slot >= 0 && size_t(slot) < slots.size() ? slots[size_t(slot)] : nullptr;
}

// Starts from an empty state, so it also serves to start over. The shutdown must come first, since
// it deletes the old raw pads.
void Gamepad_CreateRawPads()
{
    Gamepad_Shutdown();
    SlotState& s = State();
    for (int32_t i = 0; i < kRawPads; ++i) s.rawPads.push_back(new CGamepad(128, 40));
    // Pushed in reverse, so the first pad ends on top of the stack and the first raw device gets
    // slot 4.
    for (int32_t i = kRawPads - 1; i >= 0; --i) s.freePads.push_back(s.rawPads[size_t(i)]);
}

// Expects the empty table that Gamepad_CreateRawPads leaves, because the first four slots are
// overwritten with new pads. The returned count includes raw devices that found no free pad.
int32_t Gamepad_InitSlots(bool rawDevices)
{
    SlotState& s = State();
    s.rawDevices = rawDevices;
    const int32_t raw = rawDevices ? int32_t(s.rawPads.size()) : 0;
    Gamepad_SetCount(kXInputSlots + raw);
    for (int32_t i = 0; i < kXInputSlots; ++i) s.slots[size_t(i)] = new CGamepad(16, 4);
    for (int32_t i = 0; i < raw; ++i) s.slots[size_t(kXInputSlots + i)] = s.rawPads[size_t(i)];
    Gamepad_Rescan();
    if (!rawDevices) return -1;
    return int32_t(std::count_if(s.devices.begin(), s.devices.end(), [](const auto& d) { return !d.xinput; }));
}

void Gamepad_Start(bool rawDevices)
{
    Gamepad_CreateRawPads();
    Gamepad_InitSlots(rawDevices);
}

void Gamepad_NoteDeviceChange() { State().rescan = true; }

// Compares the scan with the known devices by id. Lost devices are handled before new ones, so a
// slot freed in this scan can go to a device found in the same scan.
void Gamepad_Rescan()
{
    SlotState& s = State();
    s.rescan = false;
    // With no table there is nothing to assign. Gamepad_InitSlots scans by itself once the table
    // exists.
    if (s.slots.empty()) return;
    std::vector<PlatformGamepadDevice> found = Gamepad_Backend()->Scan(s.rawDevices);
    // Without raw devices, or while pads in the XInput form are not used,
    // such devices are not there for the slots.
    const bool xinput = XInputUsed();
    std::erase_if(found, [&](const auto& f) { return f.xinput ? !xinput : !s.rawDevices; });
    // Devices that went away give their slot back.
    for (size_t i = 0; i < s.devices.size();) {
        const AttachedDevice& d = s.devices[i];
        const bool present = std::any_of(found.begin(), found.end(), [&](const auto& f) { return f.id == d.id; });
        if (present) {
            ++i;
            continue;
        }
        if (d.pad) {
            d.pad->SetDescription("");
            d.pad->SetConnected(false);
            // XInput pads need no free list: an unused one is found by checking which pads the
            // device list holds.
            if (!d.xinput) s.freePads.push_back(d.pad);
        }
        // The index stays put, since the next device moves into this place. The reference d must
        // not be used after this.
        s.devices.erase(s.devices.begin() + std::ptrdiff_t(i));
    }
    for (const PlatformGamepadDevice& f : found) {
        if (std::any_of(s.devices.begin(), s.devices.end(), [&](const auto& d) { return d.id == f.id; })) continue;
        AttachedDevice d{f.id, f.xinput, nullptr, f.name};
        if (f.xinput) {
            // Takes the lowest of the first four slots whose pad no listed device holds. If all
            // are taken, the device is listed without a pad.
            for (int32_t i = 0; i < kXInputSlots && size_t(i) < s.slots.size(); ++i) {
                CGamepad* pad = s.slots[size_t(i)];
                const bool taken =
                    std::any_of(s.devices.begin(), s.devices.end(), [&](const auto& o) { return o.pad == pad; });
                if (pad && !taken) {
                    d.pad = pad;
                    break;
                }
            }
            if (d.pad) {
                d.pad->SetConnected(true);
                d.pad->SetDescription("XInput STANDARD GAMEPAD");
            }
        } else if (!s.freePads.empty()) {
            d.pad = s.freePads.back();
            s.freePads.pop_back();
            // The GUID comes first because it looks up the mapping, whose name is preferred over
            // the device's own. The pad is not marked connected here; Gamepad_Update does that
            // after the first successful read.
            d.pad->SetGUID(f.guid);
            const GamepadMapping* m = d.pad->Mapping();
            d.pad->SetDescription(m ? m->name.c_str() : f.name.c_str());
        }
        s.devices.push_back(d);
    }
}

namespace {

// Bits 0 to 15 become buttons of 0 or 1, then the triggers replace buttons 10 and 11 with analogue
// values. A full trigger gives 255 / 256, about 0.996, and with the default threshold of 0.5 it
// counts as down from 128 on. Thumbsticks run from -1 to just under 1.
void FillXInput(CGamepad* pad, const PlatformXInputState& x)
{
    float buttons[16];
    for (int i = 0; i < 16; ++i) buttons[i] = (x.buttons >> i) & 1 ? 1.0f : 0.0f;
    buttons[10] = float(x.leftTrigger) / 256.0f;
    buttons[11] = float(x.rightTrigger) / 256.0f;
    const float axes[4] = {float(x.thumbLX) / 32768.0f, float(x.thumbLY) / 32768.0f, float(x.thumbRX) / 32768.0f,
                           float(x.thumbRY) / 32768.0f};
    pad->Update(buttons, axes);
}

// Without a mapping the device's own layout is copied, hats included. With one, the standard
// entries come first in a fixed order, and buttons and axes the mapping does not name follow, so
// extra controls stay readable.
void FillRaw(CGamepad* pad, const PlatformRawState& raw)
{
    const GamepadMapping* m = pad->Mapping();
    const int32_t nb = int32_t(raw.buttons.size()), na = int32_t(raw.axes.size()), nh = int32_t(raw.hats.size());
    if (!m) {
        pad->Resize(nb, na, nh);
        pad->Update(raw.buttons.data(), raw.axes.data(), raw.hats.data());
        return;
    }
    std::vector<float> buttons, axes;
    const auto value = [&](int32_t entry) {
        return Gamepad_MappedValue(*m, entry, raw.axes.data(), na, raw.buttons.data(), nb, raw.hats.data(), nh);
    };
    for (int32_t e = kMapA; e <= kMapDpRight; ++e) buttons.push_back(value(e));
    buttons.push_back(value(kMapBack));
    for (int32_t e : {kMapLeftX, kMapLeftY, kMapRightX, kMapRightY}) axes.push_back(value(e));
    // Bytes rather than vector<bool>, which packs its bits and has no bool array to pass on. The
    // extra element keeps the arrays from being empty when the device has no buttons or axes.
    std::vector<uint8_t> namedButtons(size_t(nb) + 1), namedAxes(size_t(na) + 1);
    Gamepad_MarkNamedButtons(*m, reinterpret_cast<bool*>(namedButtons.data()), nb);
    Gamepad_MarkNamedAxes(*m, reinterpret_cast<bool*>(namedAxes.data()), na);
    for (int32_t i = 0; i < nb; ++i)
        if (!namedButtons[size_t(i)]) buttons.push_back(raw.buttons[size_t(i)]);
    for (int32_t i = 0; i < na; ++i)
        if (!namedAxes[size_t(i)]) axes.push_back(raw.axes[size_t(i)]);
    // The size must be set before the update, which copies as many values as the pad's counts say.
    pad->Resize(int32_t(buttons.size()), int32_t(axes.size()));
    pad->Update(buttons.data(), axes.data());
}

}  // namespace

void Gamepad_Update(bool windowActive)
{
    SlotState& s = State();
    if (s.slots.empty()) return;
    // Done before the loop, because a rescan adds and removes entries in the list the loop walks.
    if (s.rescan) Gamepad_Rescan();
    GamepadBackend* backend = Gamepad_Backend();
    const bool xinput = XInputUsed();
    for (const AttachedDevice& d : s.devices) {
        if (!d.pad) continue;
        if (d.xinput) {
            // Skipping the read keeps both the current and the previous values, and sends no
            // rumble.
            if (!windowActive || !xinput) continue;
            PlatformXInputState x;
            if (!backend->ReadXInput(d.id, &x)) {
                d.pad->SetDescription("");
                d.pad->SetConnected(false);
                continue;
            }
            FillXInput(d.pad, x);
            backend->Rumble(d.id, d.pad->VibrationLeft(), d.pad->VibrationRight());
        } else {
            PlatformRawState raw;
            if (!backend->ReadRaw(d.id, &raw)) {
                d.pad->SetConnected(false);
                MainConsole.Output("Lost device -> %s - %08x\n", d.name.c_str(), kDeviceUnplugged);
                continue;
            }
            FillRaw(d.pad, raw);
            // Set after the values are filled, so the discovery event is posted for a pad that
            // already has its counts and values. A raw device that failed a read keeps its pad,
            // and a later successful read connects it again here.
            d.pad->SetConnected(true);
        }
    }
}

// Posts a discovery event for every connected pad whether or not anything changed, which
// SetConnected would not do.
void Gamepad_AnnounceConnected()
{
    const auto& slots = State().slots;
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slots[i] && slots[i]->Connected()) {
            const int32_t map = CreateDsMap(2, "event_type", 0.0, "gamepad discovered", "pad_index", double(i), nullptr);
            Async_PostMapEvent(map, kAsyncSystemEvent);
        }
    }
}

// Pads in the first four slots are deleted through the table and the raw pads through their own
// list, so none is deleted twice. The chosen back-end stays set.
void Gamepad_Shutdown()
{
    SlotState& s = State();
    if (s.slots.empty() && s.rawPads.empty()) return;
    // Quietly: a shutdown posts no loss events.
    for (size_t i = 0; i < s.slots.size() && i < size_t(kXInputSlots); ++i) delete s.slots[i];
    s.slots.clear();
    for (CGamepad* pad : s.rawPads) delete pad;
    s.rawPads.clear();
    s.freePads.clear();
    s.devices.clear();
    s.rescan = false;
    s.rawDevices = true;
}

// Turns a button constant into an index for the given slot; values below 32768 already are
// indexes. In slots 0 to 3 the table follows the bit order of FillXInput, so 32769 gives 12 there,
// while in other slots it gives 0. Unknown constants become 0 in the first four slots and pass
// unchanged elsewhere.
int32_t Gamepad_MapButton(int32_t slot, int32_t value)
{
    if (value < 32768) return value;
    if (slot >= 0 && slot < kXInputSlots) {
        static const int32_t kXInput[16] = {12, 13, 14, 15, 8, 9, 10, 11, 5, 4, 6, 7, 0, 1, 2, 3};
        return value >= 32769 && value <= 32784 ? kXInput[value - 32769] : 0;
    }
    return value >= 32769 && value <= 32784 ? value - 32769 : value;
}

// Works like Gamepad_MapButton, for axes. In slots 0 to 3 the second and fourth axes carry
// kSelectInverted, so 32786 gives 0x8001, and GetAxisValue reads axis 1 with its sign flipped. Map
// a value only once: a second pass would turn 0x8001 into 0.
int32_t Gamepad_MapAxis(int32_t slot, int32_t value)
{
    if (value < 32768) return value;
    if (slot >= 0 && slot < kXInputSlots) {
        static const int32_t kXInput[4] = {0, 0x8001, 2, 0x8003};
        return value >= 32785 && value <= 32788 ? kXInput[value - 32785] : 0;
    }
    return value >= 32785 && value <= 32788 ? value - 32785 : value;
}
