// Writes the seed corpus of fuzz_ds_secure: a text sealed under the
// target's secret and machine id, and a damaged copy.
//   fuzz_ds_secure_seeds <folder>
#include <cstdio>
#include <string>

#include "ds/DS_Secure.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_ds_secure_seeds <folder>\n");
        return 2;
    }
    uint8_t secret[kDsSecureSecretBytes];
    for (size_t i = 0; i < kDsSecureSecretBytes; ++i) secret[i] = uint8_t(i + 1);
    const std::string sealed = DsSecure_Seal(R"({ "seed": 1 })", "fuzz-machine", secret);
    std::string damaged = sealed;
    if (!damaged.empty()) damaged[damaged.size() / 2] ^= 1;
    int n = 0;
    for (const std::string& text : {sealed, damaged}) {
        FILE* f = std::fopen((std::string(argv[1]) + "/seed" + std::to_string(n++)).c_str(), "wb");
        if (!f) return 1;
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    return 0;
}
