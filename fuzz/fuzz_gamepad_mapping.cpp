// libFuzzer target: any bytes as a mapping text and as a database text;
// each record goes through its text form, which must parse back to the same
// entries, and through value reads with device counts taken from the input.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "io/Gamepad_Mapping.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) return 0;
    const int32_t axisCount = data[0] % 12, buttonCount = data[1] % 24, hatCount = data[2] % 4;
    const char* text = reinterpret_cast<const char*>(data + 3);
    const size_t length = size - 3;
    std::vector<float> axes(size_t(axisCount) + 1, 0.5f), buttons(size_t(buttonCount) + 1, 1.0f);
    std::vector<int32_t> hats(size_t(hatCount) + 1, 15);

    if (GamepadMapping* m = Gamepad_ParseMapping(text, length)) {
        for (int32_t e = 0; e < kMapEntryCount; ++e)
            Gamepad_MappedValue(*m, e, axes.data(), axisCount, buttons.data(), buttonCount, hats.data(), hatCount);
        std::vector<uint8_t> flags(size_t(buttonCount) + 1);
        Gamepad_MarkNamedButtons(*m, reinterpret_cast<bool*>(flags.data()), buttonCount);
        Gamepad_MarkNamedAxes(*m, reinterpret_cast<bool*>(flags.data()), axisCount < buttonCount ? axisCount : buttonCount);
        const std::string form = Gamepad_MappingText(*m);
        // A GUID or name holding a comma or a newline cannot come back the
        // same; other forms must.
        if (m->guid.find_first_of(",\r\n") == std::string::npos && m->name.find(',') == std::string::npos) {
            GamepadMapping* again = Gamepad_ParseMapping(form.c_str(), form.size());
            if (!again) __builtin_trap();
            for (int32_t e = 0; e < kMapEntryCount; ++e)
                if (again->entries[e].kind != m->entries[e].kind) __builtin_trap();
            Gamepad_FreeMapping(again);
        }
        Gamepad_FreeMapping(m);
    }
    Gamepad_ParseDatabase(text, length);
    for (const GamepadMapping* m = Gamepad_MappingDatabase(); m; m = m->next) Gamepad_MappingText(*m);
    Gamepad_ClearMappingDatabase();
    return 0;
}
