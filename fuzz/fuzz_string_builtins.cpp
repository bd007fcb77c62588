// Fuzzes the text builtins that take texts apart: string_split,
// string_split_ext, string_replace_all, the three trims (with and without a
// list) and base64_decode, over arbitrary bytes (malformed UTF-8, cut
// characters, embedded zero bytes).
//
// Input: one selector byte, then three texts separated by 0xFF bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "function/Function_Builtins.h"
#include "host/Error.h"
#include "script/Builtin_Table.h"
#include "script/Code_Scratch.h"
#include "script/Object_Table.h"
#include "script/RefString.h"
#include "script/Script_Var.h"

namespace {

void Setup()
{
    Error_SetScriptHooks(nullptr, [](const char*, const char*, const char*, int, const std::vector<std::string>&) {});
    Function_Clear();
    Function_Math_Init();
    Function_Vexa_Init();
}

// A name missing from the function table returns quietly. The pointers refer to the elements of
// args, so args must not grow or shrink before Builtin_Call returns.
void Call(const char* name, std::vector<ScriptVar>& args)
{
    int id;
    if (!Function_Find(name, &id)) return;
    std::vector<RValue*> pointers;
    for (ScriptVar& v : args) pointers.push_back(&v.Value());
    ScriptVar result;
    Builtin_Call(nullptr, nullptr, result.Value(), int(args.size()), id, pointers.data());
}

// The length is passed along with the bytes, so a zero byte inside the text does not end it.
ScriptVar Text(const std::string& bytes)
{
    ScriptVar v;
    RValue_SetStringLength(&v.Value(), bytes.data(), uint32_t(bytes.size()));
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The static's initialiser runs Setup once per process, on the first input; later inputs reuse
    // the registered functions.
    static bool ready = (Setup(), true);
    (void)ready;
    if (size < 1) return 0;
    std::vector<std::string> parts(3);
    size_t part = 0;
    for (size_t i = 1; i < size; ++i) {
        // Only the first two 0xFF bytes separate; later ones stay in the third text. After the
        // selector, a FF b FF c FF gives "a", "b" and "c" followed by FF.
        if (data[i] == 0xFF && part < 2) ++part;
        else parts[part].push_back(char(data[i]));
    }
    {
        ScriptVar list = ScriptVar::NewArray();
        list[0] = Text(parts[1]);
        list[1] = Text(parts[2]);
        std::vector<ScriptVar> args;
        // The selector also supplies the options. 0x75 is 117, which divides by 9, so string_split
        // runs with true (bit 0x10 is set) and 3 (the top three bits).
        switch (data[0] % 9) {
        case 0: args = {Text(parts[0]), Text(parts[1]), ScriptVar(bool(data[0] & 0x10)), ScriptVar(double(data[0] >> 5))}; Call("string_split", args); break;
        case 1: args = {Text(parts[0]), list, ScriptVar(bool(data[0] & 0x10))}; Call("string_split_ext", args); break;
        case 2: args = {Text(parts[0]), Text(parts[1]), Text(parts[2])}; Call("string_replace_all", args); break;
        case 3: args = {Text(parts[0])}; Call("string_trim", args); break;
        case 4: args = {Text(parts[0]), list}; Call("string_trim", args); break;
        case 5: args = {Text(parts[0]), list}; Call("string_trim_start", args); break;
        case 6: args = {Text(parts[0]), list}; Call("string_trim_end", args); break;
        case 7: args = {Text(parts[0])}; Call("base64_decode", args); break;
        // Only remainder 8 lands here. The position is the selector read as signed, so 0xFB (251)
        // searches from -5.
        default: args = {Text(parts[0]), Text(parts[1]), ScriptVar(double(int8_t(data[0])))}; Call("string_last_pos_ext", args); break;
        }
    }
    // The block above has closed, so list and args are already destroyed when the object table is
    // emptied. This keeps one input's objects from reaching the next.
    GCObjectTable_FreeAll();
    Code_ScratchReset();
    return 0;
}
