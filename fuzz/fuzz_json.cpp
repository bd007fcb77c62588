// libFuzzer target: any bytes as JSON text through the reader into script
// values and back out through the writer, in all three forms. Whatever the
// text, the result is a value or a refusal; ASan and UBSan abort on the
// first fault, and LeakSanitizer checks that every json-c object and every
// script object made for the input is gone. The reader's two paths (simdjson
// straight into values where it can, json-c's tree otherwise) must agree on
// every text: the same refusal, or values the same in every way a script
// can tell. The same text also goes through json_decode into ds maps and
// back out through json_encode.
#include <json-c/json.h>

#include <cstdint>
#include <string>

#include "Json_SameValue.h"
#include "ds/DS_Table.h"
#include "file/Json.h"
#include "script/Builtin_Table.h"
#include "script/RefString.h"
#include "script/Object_Table.h"
#include "script/RValue.h"

namespace {

RValue CallBuiltin(const char* name, int argc, RValue* args)
{
    static const bool registered = (Json_RegisterBuiltins(), true);
    (void)registered;
    RValue* pointers[2] = {&args[0], argc > 1 ? &args[1] : nullptr};
    int id = -1;
    RValue result = RValue_Undefined();
    if (Function_Find(name, &id)) Builtin_Call(nullptr, nullptr, result, argc, id, pointers);
    return result;
}

// json_decode, then json_encode of the map it made (in both forms).
void DecodeAndEncode(const std::string& text)
{
    RValue arg = RValue_Undefined();
    RValue_SetStringLength(&arg, text.data(), uint32_t(text.size()));
    RValue map = CallBuiltin("json_decode", 1, &arg);
    RValue_ReleaseRefs(&arg);
    // A text that fails even wrapped (an inner quote) makes no map.
    if (map.AsReal() < 0) return;
    RValue encodeArgs[2] = {map, RValue_Undefined()};
    encodeArgs[1].InitReal(1);
    for (int argc : {1, 2}) {
        RValue written = CallBuiltin("json_encode", argc, encodeArgs);
        RValue_ReleaseRefs(&written);
    }
    DsAll_Destroy();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte switches the special texts and the reading on demand
    // (every array and object text, or only those past 16 MiB); the rest is
    // the text.
    if (size == 0) return 0;
    Json_SetSpecialTexts((data[0] & 1) != 0);
    Json_SetOnDemandBytes((data[0] & 2) != 0 ? 0 : size_t(16) << 20);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    RValue value = RValue_Undefined();
    RValue reference = RValue_Undefined();
    const bool accepted = Json_ParseToValue(&value, text.c_str());
    if (accepted != Json_ParseToValueReference(&reference, text.c_str())) __builtin_trap();
    if (!Json_SameValue(&value, &reference)) __builtin_trap();
    RValue_ReleaseRefs(&reference);
    if (accepted) {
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
    DecodeAndEncode(text);
    GCObjectTable_FreeAll();
    return 0;
}
