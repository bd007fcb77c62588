// File names taken from builtin arguments (File_Name.h).
#include "file/File_Name.h"

#include <cstring>

#include "host/Console.h"
#include "script/Builtin_Args.h"
#include "script/RefString.h"

// A name argument is refused when strlen differs from the stored length, as with "a\0b" (1 against
// 3), so callers must test for null.
const char* File_NameArg(RValue* args, int n, const char* builtin)
{
    const char* text = VXGS(args, n);
    if (args[n].Kind() == VALUE_STRING && RValue_StringText(&args[n]) &&
        std::strlen(text) != RValue_StringLength(&args[n])) {
        DebugConsole.Output("Error! %s: a file name holds a NUL byte: '%s'\n", builtin, text);
        return nullptr;
    }
    return text;
}
