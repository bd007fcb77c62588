// libFuzzer target: any bytes as a secure map file, opened under a fixed
// test secret and machine id. Nothing that was not sealed under them may
// open; nothing may fault or leak.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ds/DS_Secure.h"

namespace {

const uint8_t kSecret[kDsSecureSecretBytes] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                               17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string json;
    if (DsSecure_Open(reinterpret_cast<const char*>(data), size, "fuzz-machine", kSecret, &json)) {
        // Only a text this target's seeds sealed opens: a forgery is a find.
        if (json != R"({ "seed": 1 })") std::abort();
    }
    return 0;
}
