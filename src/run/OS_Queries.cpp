// Host queries over the platform layer.
#include "run/OS_Queries.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "host/Console.h"
#include "host/Memory_Manager.h"
#include "platform/Platform_System.h"
#include "platform/Platform_Window.h"
#include "run/Window_Display.h"
#include "script/RValue.h"
#include "script/RefString.h"

namespace {

UrlLauncher g_launcher = Platform_SpawnDetached;

// Copies into a 16-byte buffer, cut to 15 bytes.
const char* Keep(char (&buffer)[16], const std::string& text)
{
    std::snprintf(buffer, sizeof buffer, "%s", text.c_str());
    return buffer;
}

bool StartsWithNoCase(const char* text, const char* prefix)
{
    return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

bool HasControlCharacter(const std::string& text)
{
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return true;
    }
    return false;
}

// The host of an address that starts with "<scheme>://": the authority up
// to the path, query or fragment, without the user part and the port.
std::string UrlHost(const std::string& url)
{
    const size_t start = url.find("://") + 3;
    std::string authority = url.substr(start, url.find_first_of("/?#", start) - start);
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) authority.erase(0, at + 1);
    if (!authority.empty() && authority[0] == '[') return authority.substr(0, authority.find(']') + 1);
    return authority.substr(0, authority.find(':'));
}

bool IsHex(const std::string& text)
{
    for (char c : text) {
        if (!std::strchr("0123456789abcdefABCDEF", c)) return false;
    }
    return true;
}

}  // namespace

int Display_GetDpiX()
{
    float h = 0, v = 0;
    return Platform_DisplayDpi(&h, &v) ? int(h + 0.5f) : 96;
}

int Display_GetDpiY()
{
    float h = 0, v = 0;
    return Platform_DisplayDpi(&h, &v) ? int(v + 0.5f) : 96;
}

double Display_GetBackBufferWidth() { return double(Display_BackBufferWidth); }
double Display_GetBackBufferHeight() { return double(Display_BackBufferHeight); }

bool OS_IsNetworkConnected() { return Platform_NetworkConnected(); }

const char* OS_GetLanguage()
{
    static char buffer[16];
    return Keep(buffer, Platform_LocaleLanguage());
}

const char* OS_GetRegion()
{
    static char buffer[16];
    return Keep(buffer, Platform_LocaleRegion());
}

double OS_GetVersion()
{
    int major = 0, minor = 0;
    if (!Platform_OSVersion(&major, &minor)) return -1.0;
    return double(major) * 65536.0 + double(minor);
}

void Stub_ReturnMinusOne(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) { result.AssignReal(-1.0); }
void Stub_ReturnZeroReal(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) { result.AssignReal(0.0); }

void OS_NormaliseURL(const char* url, char* out, unsigned outSize)
{
    if (outSize == 0) return;
    unsigned n = 0;
    for (const char* p = url; *p && n + 1 < outSize; ++p) {
        const char c = *p == '\\' ? '/' : *p;
        // A slash that would double the one before it is dropped, unless
        // that one follows a colon (the scheme's "//").
        if (c == '/' && n >= 1 && out[n - 1] == '/' && !(n >= 2 && out[n - 2] == ':')) continue;
        out[n++] = c;
    }
    out[n] = '\0';
}

void OS_SetUrlLauncher(UrlLauncher launcher) { g_launcher = launcher ? launcher : Platform_SpawnDetached; }

double OS_OpenURL(const char* url)
{
    if (!url) return 1.0;
    std::string normal(std::strlen(url) + 1, '\0');
    OS_NormaliseURL(url, normal.data(), unsigned(normal.size()));
    normal.resize(std::strlen(normal.c_str()));
    if (!StartsWithNoCase(normal.c_str(), "http://") && !StartsWithNoCase(normal.c_str(), "https://")) {
        DebugConsole.Output("OpenURL: only http and https addresses are opened.\n");
        return 1.0;
    }
    // The browser launcher takes the text as it is: a control character or a
    // missing host leaves it to guess what is meant.
    if (HasControlCharacter(normal)) {
        DebugConsole.Output("OpenURL: addresses with control characters are not opened.\n");
        return 1.0;
    }
    if (UrlHost(normal).empty()) {
        DebugConsole.Output("OpenURL: addresses without a host are not opened.\n");
        return 1.0;
    }
    const char* argv[] = {"xdg-open", normal.c_str(), nullptr};
    if (!g_launcher(argv)) {
        DebugConsole.Output("OpenURL: ShellExecute failed.\n");
        return 1.0;
    }
    return 0.0;
}

char* OS_GetMachineGuid()
{
    std::string id;
    if (!Platform_MachineId(&id)) return MemoryManager::DupString("NOT SUPPORTED");
    // The 32 hex digits of the machine id, grouped as a GUID is written.
    if (id.size() == 32 && IsHex(id)) {
        id = id.substr(0, 8) + "-" + id.substr(8, 4) + "-" + id.substr(12, 4) + "-" + id.substr(16, 4) + "-" +
             id.substr(20);
    }
    return MemoryManager::DupString(id.c_str());
}

void Path_ToDirectoryValue(RValue* out, const char* path)
{
    std::string text = path ? path : "";
    // Paths here are POSIX paths: the separator added is "/", which the
    // system takes as one (a backslash would be part of the next name).
    if (text.empty() || (text.back() != '/' && text.back() != '\\')) text += '/';
    RValue_SetString(out, text.c_str());
}
