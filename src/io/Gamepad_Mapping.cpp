// Controller mapping strings: the parser, the database, the text form and
// the reads of the standard layout through a record.
//
// Every value is read within its own bytes: a mapping text comes from a
// file, an environment variable or game code, so "h" with a short value or
// a lone "a" must not read the next pair or past the text.
#include "io/Gamepad_Mapping.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "file/LoadSave.h"
#include "host/Console.h"
#include "host/Memory_Manager.h"
#include "platform/Platform_Gamepad.h"

namespace {

// Parses controller mapping lines into records, keeps them in a linked list, and computes standard
// pad values from raw device state through one record. Database text is split into lines, each
// line into a GUID, a name and key:value pairs, and each value into an input kind, index and
// flags. New records go to the front of the list and lookups stop at the first match, so whatever
// is loaded later overrides what came before. A key's position in this table is its entry number,
// so the order must match GamepadMappingEntry. The list is shared by all the database functions
// without locking.
const char* const kKeys[kMapEntryCount] = {
    "a", "b", "x", "y", "leftshoulder", "rightshoulder", "lefttrigger", "righttrigger",
    "guide", "start", "leftstick", "rightstick", "dpup", "dpdown", "dpleft", "dpright",
    "leftx", "+leftx", "-leftx", "lefty", "+lefty", "-lefty",
    "rightx", "+rightx", "-rightx", "righty", "+righty", "-righty", "back",
};

// Head of the list, newest record first; the database owns each record linked here.
GamepadMapping* g_database = nullptr;

// The first text need not end in a null byte; the lengths are compared first, so no byte beyond
// alen is read.
bool EqualNoCase(const char* a, size_t alen, const char* b)
{
    const size_t blen = std::strlen(b);
    return alen == blen && strncasecmp(a, b, alen) == 0;
}

// The key table's lengths, so that most keys are passed over without a
// comparison of their text.
struct KeyLengths {
    uint8_t length[kMapEntryCount];
    KeyLengths()
    {
        for (int32_t i = 0; i < kMapEntryCount; ++i) length[i] = uint8_t(std::strlen(kKeys[i]));
    }
};

int32_t FindKey(const char* key, size_t length)
{
    static const KeyLengths lengths;
    // The whole length must match, so "left" doesn't find "leftx", and the sign in "+leftx" is
    // part of the key.
    for (int32_t i = 0; i < kMapEntryCount; ++i)
        if (lengths.length[i] == length && strncasecmp(key, kKeys[i], length) == 0) return i;
    return -1;
}

// An optional sign and the leading digits of [p, end); 0 when there are none.
// Saturates rather than overflowing on a long run of digits.
int32_t ReadNumber(const char* p, const char* end)
{
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    int64_t value = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        value = value * 10 + (*p++ - '0');
        // Clamping after each digit keeps the next multiplication by ten well inside 64 bits. The
        // limit is one above INT32_MAX so that "-2147483648" still reads exactly; a positive value
        // is cut to INT32_MAX below.
        if (value > INT32_MAX) value = int64_t(INT32_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    return int32_t(value);
}

// Reads one value such as "b3", "+a1" or "h0.4" into an entry. The value must not be empty, since
// its first byte is read before any check. A value that can't be parsed leaves the entry as it was
// and prints a message.
void ParseValue(GamepadMappingInput* entry, const char* value, const char* end)
{
    int32_t flags = 0;
    const char* p = value;
    if (*p == '+') flags = kMapPositiveHalf, ++p;
    else if (*p == '-') flags = kMapNegativeHalf, ++p;
    // A lone "+" or "-" ends here, before the letter is read.
    if (p >= end) {
        MainConsole.Output("Unable to parse gamepad mapping value - %.*s\n", int(end - value), value);
        return;
    }
    const char letter = *p;
    switch (letter) {
    case 'a':
        entry->kind = kInputAxis;
        if (p + 2 < end && p[2] == '~') flags |= kMapTilde;
        break;
    case 'b': entry->kind = kInputButton; break;
    case 'h':
        entry->kind = kInputHat;
        // The mask starts three bytes after the letter, past a one-digit index and the dot: "h0.4"
        // gives index 0 and mask 4. Without those bytes the mask is 0, which matches no direction.
        entry->hatMask = p + 3 < end ? ReadNumber(p + 3, end) : 0;
        break;
    default:
        MainConsole.Output("Unable to parse gamepad mapping value - %.*s\n", int(end - value), value);
        return;
    }
    // Reading stops at the first non-digit, so "a2~" gives 2 and "h0.4" gives 0; a letter with
    // nothing after it gives 0.
    entry->index = ReadNumber(p + 1, end);
    entry->flags = flags;
}

// Takes ownership: from here on the record is freed by Gamepad_ClearMappingDatabase, not by the
// code that parsed it.
void AddToDatabase(GamepadMapping* mapping)
{
    mapping->inDatabase = true;
    mapping->next = g_database;
    g_database = mapping;
}

void AppendValue(std::string& out, const GamepadMappingInput& e)
{
    char number[48];
    switch (e.kind) {
    case kInputAxis: std::snprintf(number, sizeof number, "a%d", e.index); break;
    case kInputButton: std::snprintf(number, sizeof number, "b%d", e.index); break;
    case kInputHat: std::snprintf(number, sizeof number, "h%d.%d", e.index, e.hatMask); break;
    default: std::snprintf(number, sizeof number, "%d", e.index); break;
    }
    out += number;
}

}  // namespace

const char* Gamepad_MappingKey(int32_t entry)
{
    return entry >= 0 && entry < kMapEntryCount ? kKeys[entry] : nullptr;
}

int32_t Gamepad_PlatformCode(const char* text, size_t length)
{
    if (EqualNoCase(text, length, "windows")) return 0;
    if (EqualNoCase(text, length, "mac os x")) return 1;
    if (EqualNoCase(text, length, "android")) return 4;
    if (EqualNoCase(text, length, "linux")) return 6;
    // Unknown platform names get the same code as Windows, which is also kGamepadThisPlatform, so
    // lookups consider such rows.
    return 0;
}

GamepadMapping* Gamepad_ParseMapping(const char* text, size_t length)
{
    if (!text) return nullptr;
    const char* end = text + length;
    // The searches are bounded by length because the text may be one line inside a larger buffer,
    // with no null byte at its end.
    const char* first = static_cast<const char*>(std::memchr(text, ',', length));
    if (!first) return nullptr;
    const char* second = static_cast<const char*>(std::memchr(first + 1, ',', size_t(end - first - 1)));
    if (!second) return nullptr;

    auto* mapping = new GamepadMapping;
    mapping->guid.assign(text, first);
    mapping->name.assign(first + 1, second);
    // A row without a platform pair counts as one for the running system.
    mapping->platform = kGamepadThisPlatform;

    const char* pair = second + 1;
    while (pair < end) {
        const char* comma = static_cast<const char*>(std::memchr(pair, ',', size_t(end - pair)));
        const char* pairEnd = comma ? comma : end;
        // The search stops at this pair's end, so a pair without a colon can't borrow the colon of
        // the next one.
        const char* colon = static_cast<const char*>(std::memchr(pair, ':', size_t(pairEnd - pair)));
        // Parsing ends at the first pair without a colon; the entries read so far are kept and the
        // record is still returned.
        if (!colon) break;
        const char* value = colon + 1;
        const size_t keyLength = size_t(colon - pair);
        if (EqualNoCase(pair, keyLength, "platform")) {
            mapping->platform = Gamepad_PlatformCode(value, size_t(pairEnd - value));
        } else if (value < pairEnd) {
            const int32_t entry = FindKey(pair, keyLength);
            // Unknown keys are passed over without a message. When a key is repeated the later
            // value wins: "a:b0,a:b1" leaves button 1.
            if (entry >= 0) ParseValue(&mapping->entries[entry], value, pairEnd);
        }
        if (!comma) break;
        pair = comma + 1;
    }
    return mapping;
}

GamepadMapping* Gamepad_ParseMapping(const char* text)
{
    return text ? Gamepad_ParseMapping(text, std::strlen(text)) : nullptr;
}

void Gamepad_FreeMapping(GamepadMapping* mapping) { delete mapping; }

int32_t Gamepad_ParseDatabase(const char* text, size_t length)
{
    if (!text) return 0;
    int32_t added = 0;
    const char* p = text;
    const char* end = text + length;
    // Carriage returns and line feeds are skipped as a run, so blank lines and two-byte line ends
    // never reach the parser as empty rows.
    while (p < end) {
        while (p < end && (*p == '\r' || *p == '\n')) ++p;
        if (p >= end) break;
        const char* lineEnd = p;
        while (lineEnd < end && *lineEnd != '\r' && *lineEnd != '\n') ++lineEnd;
        if (*p != '#') {
            // A bad row is reported and skipped; it doesn't stop the rows after it or add to the
            // count.
            if (GamepadMapping* m = Gamepad_ParseMapping(p, size_t(lineEnd - p))) {
                AddToDatabase(m);
                ++added;
            } else {
                MainConsole.Output("Unable to parse mapping string - %.*s\n", int(lineEnd - p), p);
            }
        }
        p = lineEnd;
    }
    return added;
}

int32_t Gamepad_LoadMappingFile(const char* name)
{
    if (!name) return 0;
    int32_t size = 0;
    uint8_t* bytes = nullptr;
    // A file in the save area hides the bundled one of the same name; the two are not merged.
    if (LoadSave_FileExistsSave(name)) bytes = LoadSave_ReadSaveFile(name, &size);
    else if (LoadSave_FileExistsBundle(name)) bytes = LoadSave_ReadBundleFile(name, &size);
    if (!bytes) return 0;
    // A negative size is turned into 0 first, as the cast to size_t would make it a huge length.
    const int32_t added = Gamepad_ParseDatabase(reinterpret_cast<const char*>(bytes), size_t(size > 0 ? size : 0));
    // The records hold their own copies of the GUID and name, so the file's bytes can go once
    // parsing is done.
    MemoryManager::Free(bytes);
    return added;
}

// The returned record belongs to the database, so the caller must not free it.
GamepadMapping* Gamepad_AddMapping(const char* text)
{
    GamepadMapping* m = Gamepad_ParseMapping(text);
    if (!m) {
        MainConsole.Output("Unable to parse mapping string - %s\n", text ? text : "");
        return nullptr;
    }
    AddToDatabase(m);
    return m;
}

// Rows for other platforms stay in the list but are skipped here; among matching rows the first,
// and so the newest, wins.
GamepadMapping* Gamepad_FindMappingText(const char* guidText)
{
    if (!guidText) return nullptr;
    for (GamepadMapping* m = g_database; m; m = m->next)
        if (m->platform == kGamepadThisPlatform && strcasecmp(m->guid.c_str(), guidText) == 0) return m;
    return nullptr;
}

std::string Gamepad_GuidText(const uint8_t guid[16]) { return PlatformGamepad_GuidText(guid); }

GamepadMapping* Gamepad_FindMapping(const uint8_t guid[16])
{
    return Gamepad_FindMappingText(Gamepad_GuidText(guid).c_str());
}

GamepadMapping* Gamepad_MappingDatabase() { return g_database; }

// Frees every record, so no pointer obtained from the database may be used afterwards.
void Gamepad_ClearMappingDatabase()
{
    while (g_database) {
        GamepadMapping* next = g_database->next;
        delete g_database;
        g_database = next;
    }
}

// The order sets the priority, since later records are found first: for the same GUID the
// environment variable beats the file, and the file beats the built-in row.
void Gamepad_LoadStartupMappings()
{
    const std::string& builtin = Gamepad_BuiltinMappings();
    Gamepad_ParseDatabase(builtin.data(), builtin.size());
    Gamepad_LoadMappingFile("gamecontrollerdb.txt");
    if (const char* env = std::getenv("SDL_GAMECONTROLLERCONFIG")) Gamepad_AddMapping(env);
}

std::string Gamepad_MappingText(const GamepadMapping& mapping)
{
    std::string out = mapping.guid;
    out += ',';
    out += mapping.name;
    out += ",platform:";
    switch (mapping.platform) {
    case 1: out += "Mac OS X"; break;
    case 4: out += "android"; break;
    case 6: out += "linux"; break;
    default: out += "Windows"; break;
    }
    out += ',';
    for (int32_t i = 0; i < kMapEntryCount; ++i) {
        const GamepadMappingInput& e = mapping.entries[i];
        // Entries without an input are left out, so the text names only what the record maps.
        if (e.kind == kInputNone) continue;
        out += kKeys[i];
        out += ':';
        AppendValue(out, e);
        out += ',';
    }
    return out;
}

// Takes the first candidate entry that applies, reduces its input to a fraction d, and scales d
// into the output's range. A half-axis entry whose stick is on the other side is passed over in
// favour of the next candidate.
float Gamepad_MappedValue(const GamepadMapping& mapping, int32_t entry, const float* axes, int32_t axisCount,
                          const float* buttons, int32_t buttonCount, const int32_t* hats, int32_t hatCount)
{
    if (entry < 0 || entry >= kMapEntryCount) return 0.0f;
    int32_t candidates[3] = {entry, -1, -1};
    int32_t count = 1;
    if (entry == kMapLeftX || entry == kMapLeftY || entry == kMapRightX || entry == kMapRightY) {
        // A whole stick axis tries its plus half, its minus half and then the full entry, so
        // kMapLeftX (16) tries 17, 18, 16. This relies on the enum placing the two halves right
        // after each axis.
        candidates[0] = entry + 1;
        candidates[1] = entry + 2;
        candidates[2] = entry;
        count = 3;
    }
    for (int32_t c = 0; c < count; ++c) {
        const int32_t n = candidates[c];
        float low = 0.0f, high = 1.0f;
        if (n == kMapLeftX || n == kMapLeftY || n == kMapRightX || n == kMapRightY) low = -1.0f;
        else if (n == kMapLeftXMinus || n == kMapLeftYMinus || n == kMapRightXMinus || n == kMapRightYMinus)
            low = -1.0f, high = 0.0f;
        const GamepadMappingInput& e = mapping.entries[n];
        float d = 0.0f;
        switch (e.kind) {
        case kInputNone: continue;
        case kInputAxis:
            if (e.index >= 0 && e.index < axisCount && axes) {
                const float v = axes[e.index];
                if (e.flags & kMapPositiveHalf) {
                    // This continue belongs to the for loop, not the switch: it moves on to the
                    // next candidate. With "+leftx:+a0,-leftx:-a0" and the axis at -0.5, the plus
                    // half is passed over here and the minus half answers.
                    if (v < 0.0f) continue;
                    d = v;
                } else if (e.flags & kMapNegativeHalf) {
                    if (v > 0.0f) continue;
                    // Shifts -1..0 to 0..1, which the minus entry's range of -1..0 turns back:
                    // -0.25 becomes 0.75, then -0.25 again.
                    d = v + 1.0f;
                } else {
                    // Maps the full travel -1..1 to 0..1. For "leftx" the range stretches it back,
                    // so -0.5 gives 0.25 and then -0.5; for a trigger, an axis resting at -1 gives
                    // 0.
                    d = (v + 1.0f) / 2.0f;
                }
            }
            break;
        case kInputButton:
            d = e.index >= 0 && e.index < buttonCount && buttons ? buttons[e.index] : 0.0f;
            break;
        case kInputHat:
            // One shared bit is enough, so a hat held diagonally at 3 satisfies both mask 1 and
            // mask 2.
            d = e.index >= 0 && e.index < hatCount && hats && (hats[e.index] & e.hatMask) != 0 ? 1.0f : 0.0f;
            break;
        default:
            MainConsole.Output("Unhandled pEntry->type (%d) in getMappedPadValueForMappingInput()\n", e.kind);
            continue;
        }
        return low + (high - low) * d;
    }
    // Reached when no candidate has an input that applies, so an unmapped output reads as centred
    // or released.
    return 0.0f;
}

namespace {

void MarkNamed(const GamepadMapping& mapping, int32_t kind, bool* flags, int32_t length)
{
    // A length of zero or less must stop here, since the memset below would take a negative one as
    // a huge size.
    if (!flags || length <= 0) return;
    std::memset(flags, 0, size_t(length));
    // The kind must match as well as the index, so "b0" doesn't mark axis 0. Indices beyond the
    // caller's array are ignored.
    for (const GamepadMappingInput& e : mapping.entries)
        if (e.kind == kind && e.index >= 0 && e.index < length) flags[e.index] = true;
}

}  // namespace

void Gamepad_MarkNamedAxes(const GamepadMapping& mapping, bool* flags, int32_t length)
{
    MarkNamed(mapping, kInputAxis, flags, length);
}

void Gamepad_MarkNamedButtons(const GamepadMapping& mapping, bool* flags, int32_t length)
{
    MarkNamed(mapping, kInputButton, flags, length);
}
