// libFuzzer target: any bytes as ini text, parsed, looked up, changed and
// written back, and the written text parsed again.
#include <cstdint>
#include <string>

#include "file/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    IniFile ini;
    IniFile_OpenFromString(&ini, text.c_str());
    ini.Find("a", "b");
    ini.SetValue("fuzz", "key", "value");
    if (ini.sections) {
        ini.DeleteKey(ini.sections->name.c_str(), "key");
        ini.DeleteSection(ini.sections->name.c_str());
    }
    const std::string written = ini.Write();
    IniFile again;
    IniFile_OpenFromString(&again, written.c_str());
    (void)again.Write();
    return 0;
}
