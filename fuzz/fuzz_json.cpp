// libFuzzer target: any bytes as JSON text through the reader into script
// values and back out through the writer, in all three forms. Whatever the
// text, the result is a value or a refusal; ASan and UBSan abort on the
// first fault, and LeakSanitizer checks that every json-c object and every
// script object made for the input is gone.
#include <json-c/json.h>

#include <cstdint>
#include <string>

#include "file/Json.h"
#include "script/Object_Table.h"
#include "script/RValue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte switches the special texts, the rest is the text.
    if (size == 0) return 0;
    Json_SetSpecialTexts((data[0] & 1) != 0);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    RValue value = RValue_Undefined();
    if (Json_ParseToValue(&value, text.c_str())) {
        json_object* back = Json_FromValue(&value);
        for (JsonForm form : {JSON_PLAIN, JSON_SPACED, JSON_PRETTY}) {
            const std::string written = Json_ToText(back, form);
            // What the writer makes, the reader takes back.
            json_object* again = Json_Parse(written.c_str());
            if (back && !again && written != "null") __builtin_trap();
            if (again) json_object_put(again);
        }
        if (back) json_object_put(back);
    }
    RValue_ReleaseRefs(&value);
    GCObjectTable_FreeAll();
    return 0;
}
