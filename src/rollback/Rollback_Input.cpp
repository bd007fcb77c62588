// The rollback game's input definitions, packed player input and mock input.
#include "rollback/Rollback_Input.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "host/Console.h"
#include "host/Error.h"
#include "io/Gamepad_Slots.h"
#include "io/IO_WindowInput.h"
#include "rollback/Rollback_Members.h"
#include "rollback/Rollback_SessionState.h"
#include "rollback/Rollback_State.h"
#include "run/Window_Mapping.h"
#include "script/RefArray.h"
#include "script/Script_Struct.h"
#include "script/VXObjectBase.h"

namespace {

// The rollback core keeps at most 30 bytes of one player's input.
constexpr int32_t kMaxInputBits = 240;

// The bit lengths of 250, 500 and 16000.
int32_t BitLength(uint32_t v)
{
    int32_t n = 0;
    // Each shift drops one binary digit, so the count is the place of the highest set bit: 250
    // lies in 128 to 255 and gives 8, 500 gives 9, 16000 gives 14, and 0 would give 0.
    for (; v; v >>= 1) ++n;
    return n;
}
const int32_t kButtonBits = BitLength(250);
const int32_t kAxisBits = BitLength(500);
const int32_t kWindowBits = BitLength(16000);

// A definition's member names, made once per definition, and whether each
// is written by another code too (then the merge rule applies).
struct MemberNames {
    // Merge keeps pointers to these strings while one player's struct is filled, so the list must
    // not change during that time. The two edge names stay empty for a field wider than one bit.
    std::string down, pressed, released;
    bool sharedDown = false, sharedPressed = false, sharedReleased = false;
};

// The state shared by the functions below. Entry k of names belongs to entry k of definitions. The
// frame block holds the players' bytes back to back, player i from byte i * inputSize, while
// current and previous hold one block per player. Mock lists are kept by player number and have no
// part in the packed layout.
struct InputState {
    std::vector<InputDefinition> definitions;
    std::vector<MemberNames> names;
    int32_t inputSize = 0;
    std::map<int32_t, std::vector<InputDefinition>> mock;
    int32_t players = 0;
    std::vector<uint8_t> local;
    std::vector<std::vector<uint8_t>> current, previous;
    std::vector<uint8_t> frame;
};
InputState& State()
{
    static InputState state;
    return state;
}

// A block given a new size is zero-filled; one of its size keeps its bytes.
void Resize(std::vector<uint8_t>& block, size_t bytes)
{
    if (block.size() != bytes) block.assign(bytes, 0);
}

// The gap between the two ranges, 32775 and 32776, belongs to the analogue buttons, which need a
// wide field instead of one bit.
bool IsButtonCode(int32_t c) { return (c >= 32769 && c <= 32774) || (c >= 32777 && c <= 32784); }
bool IsAnalogueButton(int32_t c) { return c == 32775 || c == 32776; }
bool IsAxis(int32_t c) { return c >= 32785 && c <= 32788; }

// Input is read from slot 0 alone. The result can be null, so callers test it before use.
CGamepad* FirstPad() { return Gamepad_SlotCount() > 0 ? Gamepad_Slot(0) : nullptr; }

void SortDefinitions(std::vector<InputDefinition>& list)
{
    // The field order in the packed bytes comes from this sort. Being stable, it leaves entries
    // with equal codes in the order they were added.
    std::stable_sort(list.begin(), list.end(),
                     [](const InputDefinition& a, const InputDefinition& b) { return a.keycode < b.keycode; });
}

// The definition put in force with its member names.
void Install(std::vector<InputDefinition> list, int32_t bits)
{
    // Sorting has to come before the names are made, since names[k] is later paired with
    // definitions[k] by index.
    SortDefinitions(list);
    InputState& s = State();
    s.definitions = std::move(list);
    // Rounded up to whole bytes: 12 one-bit keys take 2 bytes, and the 240-bit limit takes exactly
    // 30.
    s.inputSize = (bits + 7) / 8;
    s.names.clear();
    // Counts every member name, derived ones included, so a label "a_pressed" beside a one-bit
    // label "a" is also found to be shared.
    std::map<std::string, int> uses;
    for (const InputDefinition& d : s.definitions) {
        MemberNames& n = s.names.emplace_back();
        n.down = d.label;
        ++uses[n.down];
        if (RollbackInput_FieldWidth(d.keycode) != 1) continue;
        n.pressed = d.label + "_pressed";
        n.released = d.label + "_released";
        ++uses[n.pressed];
        ++uses[n.released];
    }
    // A second pass, because whether a name is shared is known only after all definitions have
    // been counted.
    for (MemberNames& n : s.names) {
        n.sharedDown = uses[n.down] > 1;
        n.sharedPressed = !n.pressed.empty() && uses[n.pressed] > 1;
        n.sharedReleased = !n.released.empty() && uses[n.released] > 1;
    }
}

// The struct's members in the order of its member table (internal names
// left out).
template <class Visit>
void ForEachMember(VXObjectBase* object, Visit visit)
{
    for (const auto& [name, value] : Rollback_StructMembers(object))
        if (std::strncmp(name, "<u", 2) != 0) visit(name, *value);
}

void WriteBits(std::vector<uint8_t>& block, int32_t& position, int32_t width, uint32_t value)
{
    // The highest bit goes first: 250 (binary 11111010) in 8 bits at position 0 sets bits 0 to 4
    // and bit 6, making the byte 95. The position moves on for zero bits and for bits past the
    // block's end too, so the next field starts where the reader expects it.
    for (int32_t bit = width - 1; bit >= 0; --bit, ++position) {
        const size_t byte = size_t(position) / 8;
        if (((value >> bit) & 1u) && byte < block.size()) block[byte] |= uint8_t(1u << (position % 8));
    }
}

bool BitAt(const std::vector<uint8_t>& block, int32_t position)
{
    const size_t byte = size_t(position) / 8;
    // A position past the end reads as 0, so a short block gives released buttons rather than an
    // access outside it.
    return byte < block.size() && (block[byte] >> (position % 8)) & 1u;
}

uint32_t ReadBits(const std::vector<uint8_t>& block, int32_t code, int32_t& position)
{
    uint32_t value = 0;
    // The inverse of WriteBits: the first bit read ends up highest. The position is left at the
    // start of the next field, and a 32-bit field just fills the result.
    for (int32_t n = RollbackInput_FieldWidth(code); n > 0; --n, ++position) value = value * 2 + BitAt(block, position);
    return value;
}

// The packed value of a code from this machine's devices, as the field
// holds it.
uint32_t PackedValue(int32_t code)
{
    // Tested before the keyboard, whose range of 0 to 255 would otherwise take codes 1 to 5 as
    // well.
    if (code >= 1 && code <= 5) return IO_MouseButtonDown(code, 0);
    if (IsButtonCode(code)) {
        CGamepad* pad = FirstPad();
        return pad && pad->ButtonDown(Gamepad_MapButton(0, code));
    }
    if (IsAnalogueButton(code)) {
        CGamepad* pad = FirstPad();
        if (!pad) return 0;
        // A value of 0.5 is packed as 125. The clamp comes before the conversion because turning a
        // negative or too large float into an unsigned integer is undefined, and it keeps the
        // result within the 8 bits of the field.
        const float v = pad->GetButtonValue(Gamepad_MapButton(0, code)) * 250.0f;
        return uint32_t(std::clamp(std::trunc(v), 0.0f, 250.0f));
    }
    if (IsAxis(code)) {
        CGamepad* pad = FirstPad();
        if (!pad) return 0;
        // Moves -1..1 onto 0..500: -1 gives 0, the centre gives 250, 0.5 gives 375 and 1 gives
        // 500. The centre falls on a whole step, so a stick at rest is read back as exactly 0.
        const float v = (pad->GetAxisValue(Gamepad_MapAxis(0, code)) + 1.0f) * 500.0f * 0.5f;
        return uint32_t(std::clamp(std::trunc(v), 0.0f, 500.0f));
    }
    if (code == 40960 || code == 40961) {
        int32_t x = 0, y = 0;
        if (code == 40960) Window_ToRoomPosition(IO_DeviceMouseRawX(0), 0, &x, &y);
        else Window_ToRoomPosition(0, IO_DeviceMouseRawY(0), &x, &y);
        // A negative room position passes through the unsigned field unchanged in its bits: -5 is
        // packed as 4294967291, and the cast back to int32_t in RollbackInput_GetPlayerInput makes
        // it -5 again.
        return uint32_t(code == 40960 ? x : y);
    }
    if (code == 40962) return uint32_t(IO_DeviceMouseRawX(0));
    if (code == 40963) return uint32_t(IO_DeviceMouseRawY(0));
    if (code == 40964) return IO_WheelUp(0);
    if (code == 40965) return IO_WheelDown(0);
    // A code that no branch above takes and that is outside 0 to 255 still has its one bit in the
    // layout, and that bit stays 0.
    return code >= 0 && code <= 255 && IO_KeyDown(code);
}

// A label is written at least once; where several codes share it, the
// first non-zero value in code order stays (only shared labels are looked
// up among those written).
void Merge(VXObjectBase* out, std::vector<std::pair<const std::string*, float>>& written, const std::string& name,
           bool shared, float value)
{
    if (shared) {
        for (auto& [earlier, v] : written)
            if (*earlier == name) {
                // With one label on codes 32 and 90, a 0 from 32 is stored first and then replaced
                // by a 1 from 90; a 1 from 32 would stay. The edges merge by themselves, so
                // holding 32 while 90 goes down gives both down and pressed as 1.
                if (v != 0) return;
                out->AddReal(name.c_str(), double(value), 0);
                // The remembered value must follow the stored one, or a third code on this label
                // could replace a non-zero value.
                v = value;
                return;
            }
        written.emplace_back(&name, value);
    }
    out->AddReal(name.c_str(), double(value), 0);
}

// Reads the devices at the moment of the call, not from the packed blocks. No merge rule applies
// here: the list is walked in its own order, and a later entry with the same label is stored after
// an earlier one.
void MockOverlay(VXObjectBase* out, const std::vector<InputDefinition>& list)
{
    for (const InputDefinition& d : list) {
        const char* label = d.label.c_str();
        const int32_t code = d.keycode;
        // Stores booleans, where the packed input stores the same three members as reals.
        auto three = [&](bool down, bool pressed, bool released) {
            out->AddBool(label, down, 0);
            out->AddBool((d.label + "_pressed").c_str(), pressed, 0);
            out->AddBool((d.label + "_released").c_str(), released, 0);
        };
        if (code >= 1 && code <= 5) {
            three(IO_MouseButtonDown(code, 0), IO_MouseButtonPressed(code, 0), IO_MouseButtonReleased(code, 0));
        } else if (IsButtonCode(code)) {
            // Without a pad nothing is stored, so a value the packed input already gave this label
            // stays in place.
            if (CGamepad* pad = FirstPad()) {
                const int32_t index = Gamepad_MapButton(0, code);
                three(pad->ButtonDown(index), pad->ButtonPressed(index), pad->ButtonReleased(index));
            }
        } else if (IsAnalogueButton(code)) {
            // Taken straight from the pad, without the steps of 1/250 that the packed field
            // imposes.
            if (CGamepad* pad = FirstPad()) out->AddReal(label, pad->GetButtonValue(Gamepad_MapButton(0, code)), 0);
        } else if (IsAxis(code)) {
            if (CGamepad* pad = FirstPad()) out->AddReal(label, pad->GetAxisValue(Gamepad_MapAxis(0, code)), 0);
        } else if (code == 40960 || code == 40961) {
            int32_t x = 0, y = 0;
            Window_ToRoomPosition(IO_DeviceMouseRawX(0), IO_DeviceMouseRawY(0), &x, &y);
            out->AddInt(label, code == 40960 ? x : y, 0);
        } else if (code == 40962 || code == 40963) {
            out->AddInt(label, code == 40962 ? IO_DeviceMouseRawX(0) : IO_DeviceMouseRawY(0), 0);
        } else if (code == 40964 || code == 40965) {
            // The wheel reads as the packed input reads it.
            const bool down = code == 40964 ? IO_WheelUp(0) : IO_WheelDown(0);
            // A wheel step counts as held and pressed at once, and its released member is false on
            // every read.
            three(down, down, false);
        } else {
            // The range test guards each call, so a code outside the keyboard's range gives three
            // false values without reaching the key functions.
            const bool key = code >= 0 && code <= 255;
            three(key && IO_KeyDown(code), key && IO_KeyPressed(code), key && IO_KeyReleased(code));
        }
    }
}

}  // namespace

int32_t RollbackInput_FieldWidth(int32_t code)
{
    // PollLocal and GetPlayerInput both step through the bytes by these widths. Changing one moves
    // every field after it, so machines playing together must agree on them.
    if (IsAnalogueButton(code)) return kButtonBits;
    if (IsAxis(code)) return kAxisBits;
    if (code == 40960 || code == 40961) return 32;
    if (code == 40962 || code == 40963) return kWindowBits;
    return 1;
}

void RollbackInput_Define(VXObjectBase* definition)
{
    if (!definition || !definition->members || definition->members->used == 0) {
        Error_Raise("Empty input definition.");
        return;
    }
    // Built apart and put in force at the end, so a refusal (or an error
    // thrown into a script's handler) leaves the definition as it was.
    std::vector<InputDefinition> list;
    // Covers the whole definition, so one code under two labels is caught just like one code twice
    // in the same array.
    std::set<int32_t> seen;
    int32_t bits = 0;
    auto add = [&](const char* label, double value) {
        // The fraction is dropped before the duplicate test, so 65 and 65.9 count as the same
        // code.
        const int32_t code = int32_t(std::trunc(value));
        if (!seen.insert(code).second) Error_Raise("Input definition contains constant %d twice which is not allowed.", code);
        // A running total: the size printed in the next line is that of the definition so far, not
        // of this one field.
        bits += RollbackInput_FieldWidth(code);
        DebugConsole.Output("Pushing '%s' with keycode '%d' to input definition, size %d bits.\n", label, code, bits);
        list.push_back({label, code});
    };
    ForEachMember(definition, [&](const char* label, const RValue& value) {
        if (value.Kind() == VALUE_REAL) {
            add(label, value.val);
        } else if (value.Kind() == VALUE_ARRAY && value.arr) {
            // Each element becomes a definition of its own under the same label; Merge joins them
            // again when the input is read.
            for (int32_t i = 0; i < value.arr->Length(); ++i) {
                const RValue& element = *value.arr->ElementAt(i);
                if (element.Kind() == VALUE_REAL) add(label, element.val);
                else Error_Raise("Input definition with label %s is not a real value or array of reals.", label);
            }
        } else {
            Error_Raise("Input definition with label %s is not a real value or array of reals.", label);
        }
    });
    // The ten codes with wide fields take 144 bits together (64 for the room mouse, 28 for the
    // window mouse, 16 for the analogue buttons, 36 for the axes), which leaves room for 96
    // one-bit codes beside them.
    if (bits > kMaxInputBits) {
        Error_Raise("Input definition is larger than 240 bits.");
        return;
    }
    Install(std::move(list), bits);
}

void RollbackInput_EnsureDefault()
{
    InputState& s = State();
    if (!s.definitions.empty()) return;
    static const InputDefinition kDefault[] = {{"w", 87},     {"a", 65},    {"s", 83},     {"d", 68},
                                               {"z", 90},     {"x", 88},    {"c", 67},     {"space", 32},
                                               {"up", 38},    {"left", 37}, {"down", 40},  {"right", 39}};
    // The number of entries can stand for the number of bits because each default is a one-bit
    // key. A wide code added to the table would need the sum of the field widths here.
    Install(std::vector<InputDefinition>(std::begin(kDefault), std::end(kDefault)), int32_t(std::size(kDefault)));
}

const std::vector<InputDefinition>& RollbackInput_Definitions() { return State().definitions; }

int32_t RollbackInput_GetInputSize() { return State().inputSize; }

void RollbackInput_DefineMock(int32_t player, VXObjectBase* definition)
{
    if (!definition || !definition->members || definition->members->used == 0) {
        Error_Raise("Empty mock input definition for player_id %d.", player);
        return;
    }
    // Mock codes are not packed, so this list is neither sorted, checked for duplicates nor held
    // to the 240-bit limit.
    std::vector<InputDefinition> list;
    ForEachMember(definition, [&](const char* label, const RValue& value) {
        if (value.Kind() != VALUE_REAL) Error_Raise("Mock definition contains non-real value.");
        const int32_t code = int32_t(std::trunc(RValue_ToReal(&value)));
        DebugConsole.Output("Pushing '%s' with keycode '%d' to mock input definition for player_id %d.\n", label, code,
                            player);
        list.push_back({label, code});
    });
    State().mock[player] = std::move(list);
}

void RollbackInput_SetPlayerCount(int32_t players)
{
    // Sizes the blocks from the definition in force, so the definition has to be made first. With
    // 2 bytes of input and 4 players the frame block has 8 bytes. A second call with the same
    // sizes keeps the bytes already there.
    InputState& s = State();
    s.players = players > 0 ? players : 0;
    const size_t size = size_t(s.inputSize);
    Resize(s.local, size);
    s.current.resize(size_t(s.players));
    s.previous.resize(size_t(s.players));
    for (auto& block : s.current) Resize(block, size);
    for (auto& block : s.previous) Resize(block, size);
    Resize(s.frame, size * size_t(s.players));
    Resize(RollbackInput_GetPreviousBlock().bytes, size * size_t(s.players));
}

uint8_t* RollbackInput_GetFrameBlock(int32_t* size)
{
    *size = int32_t(State().frame.size());
    // The pointer leads into the shared frame block. The bytes written through it reach the
    // players' blocks at the next RollbackInput_CommitFrame, and a change of the block's size
    // makes the pointer stale.
    return State().frame.data();
}

void RollbackInput_CommitFrame()
{
    InputState& s = State();
    std::vector<uint8_t>& before = RollbackInput_GetPreviousBlock().bytes;
    const size_t size = size_t(s.inputSize);
    // Splits the two joined blocks by player: with 2 bytes of input, player 1 has bytes 2 and 3. A
    // joined block too short for a player leaves that player's old bytes as they were.
    for (size_t i = 0; i < size_t(s.players); ++i) {
        const size_t at = i * size;
        if (at + size <= before.size()) std::memcpy(s.previous[i].data(), before.data() + at, size);
        if (at + size <= s.frame.size()) std::memcpy(s.current[i].data(), s.frame.data() + at, size);
    }
    // Must follow the loop. Done earlier, previous would equal current and no pressed or released
    // edge would ever show; a second commit of an unchanged frame has the same effect.
    before = s.frame;
}

void RollbackInput_Reset()
{
    // The definition and its names survive. With the player count at 0, GetPlayerInput refuses
    // every player until RollbackInput_SetPlayerCount is called again.
    InputState& s = State();
    s.current.clear();
    s.previous.clear();
    s.mock.clear();
    s.players = 0;
}

const uint8_t* RollbackInput_PollLocal(int32_t* size)
{
    InputState& s = State();
    Resize(s.local, size_t(s.inputSize));
    // WriteBits can set bits but not clear them, so without this a key let go since the last poll
    // would still read as held.
    std::fill(s.local.begin(), s.local.end(), 0);
    int32_t position = 0;
    for (const InputDefinition& d : s.definitions)
        WriteBits(s.local, position, RollbackInput_FieldWidth(d.keycode), PackedValue(d.keycode));
    *size = int32_t(s.local.size());
    // The bytes stay owned by the shared state, and the next poll overwrites them.
    return s.local.data();
}

RValue RollbackInput_GetPlayerInput(int32_t player, bool readMock)
{
    // A bare struct, as the player information is: not made a plain struct
    // of class "Object", so it has no prototype.
    RValue result = RValue_Undefined();
    Struct_Create(&result);
    VXObjectBase* out = result.obj;
    InputState& s = State();
    if (player < 0 || player >= s.players || size_t(player) >= s.current.size()) {
        Error_Raise("Input player_id %d is out of range.", player);
        return result;
    }
    const std::vector<uint8_t>& now = s.current[size_t(player)];
    const std::vector<uint8_t>& before = s.previous[size_t(player)];
    std::vector<std::pair<const std::string*, float>> written;
    // Walks the fields in the order PollLocal wrote them. Each definition has to move the position
    // by its full width, even if its value were not wanted, or all later fields would be misread.
    int32_t position = 0;
    for (size_t k = 0; k < s.definitions.size(); ++k) {
        const int32_t code = s.definitions[k].keycode;
        const MemberNames& n = s.names[k];
        if (RollbackInput_FieldWidth(code) == 1) {
            // The edges compare the same bit in two frames: now 1 and before 0 is pressed, now 0
            // and before 1 is released, and equal bits give neither.
            const bool cur = BitAt(now, position), prev = BitAt(before, position);
            ++position;
            Merge(out, written, n.down, n.sharedDown, cur);
            Merge(out, written, n.pressed, n.sharedPressed, cur && !prev);
            Merge(out, written, n.released, n.sharedReleased, prev && !cur);
            continue;
        }
        const uint32_t field = ReadBits(now, code, position);
        float value;
        // Undoes the scaling of PackedValue: 125 becomes 0.5 for an analogue button, and 375
        // becomes 0.5 for an axis. The divisors must match the factors used there.
        if (IsAnalogueButton(code)) value = float(field) / 250.0f;
        else if (IsAxis(code)) value = float(field) / 500.0f * 2.0f - 1.0f;
        else if (code == 40960 || code == 40961) value = float(int32_t(field));
        else value = float(field);
        Merge(out, written, n.down, n.sharedDown, value);
    }
    // Comes last so that the live mock values are stored over the packed ones.
    if (readMock) {
        auto found = s.mock.find(player);
        if (found != s.mock.end()) MockOverlay(out, found->second);
    }
    return result;
}
