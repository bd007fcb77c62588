// libFuzzer target: any bytes as a code entry's bytecode for the verifier
// (the first 4 bytes pick the entry offset). The verifier must refuse or
// accept without reading outside the code, and accept exactly the same
// again.
#include <cstdint>
#include <cstring>

#include "script/VM_Verify.h"

namespace {

class Tables : public VMVerifyTables {
public:
    uint32_t StringCount() const override { return 4; }
    bool VariableKnown(int32_t id) const override { return (id >= 0 && id < 64) || (id >= 100000 && id < 100064); }
    int32_t BuiltinVariableCount() const override { return 64; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > (1u << 20)) return 0;
    uint32_t pick;
    std::memcpy(&pick, data, 4);
    // A copy of exactly the code's bytes, so a read past them is caught.
    const size_t length = size - 4;
    auto* code = new uint8_t[length ? length : 1];
    std::memcpy(code, data + 4, length);
    const int32_t entry = int32_t(pick % (length + 1));
    const Tables tables;
    VMVerifyError first, second;
    const bool accepted = VM_Verify(code, int32_t(length), entry, tables, &first);
    if (accepted != VM_Verify(code, int32_t(length), entry, tables, &second)) __builtin_trap();
    if (!accepted && (first.offset != second.offset || first.reason != second.reason)) __builtin_trap();
    delete[] code;
    return 0;
}
