// The temporary folder (TempDir.h).
#include "file/TempDir.h"

#include <cstdlib>

namespace {

// Picks the temporary folder from the environment, where a variable holding an empty text counts
// as missing and the next is tried.
std::string g_tempDir;

}  // namespace

void TempDir_Init()
{
    for (const char* name : {"temp", "tmp", "TMPDIR"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            g_tempDir = value;
            return;
        }
    }
    g_tempDir = "/tmp";
}

std::string TempDir_Get() { return g_tempDir; }
