// Seeds for fuzz_net_unpack: framed packets (one split, one empty), a
// debugger packet, and reliable-UDP data and acknowledgement datagrams with
// valid checksums.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A file that cannot be opened is skipped without a report, so main still returns 0 when the
// folder does not exist.
void Write(const std::string& folder, int n, const std::vector<uint8_t>& bytes)
{
    std::string path = folder + "/seed" + std::to_string(n);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

void U32(std::vector<uint8_t>& out, uint32_t v)
{
    // Low byte first whatever the host's byte order: 0xDEADC0DE goes out as DE C0 AD DE.
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// The checksum of the datagrams: CRC-32 without the final inversion.
uint32_t Crc(const uint8_t* p, size_t n)
{
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // The subtraction gives all ones when the low bit is set and zero otherwise, so the
        // polynomial is mixed in only for a set bit.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return c;
}

std::vector<uint8_t> Reliable(uint32_t type, uint32_t sequence, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> d;
    // Holds the checksum's place until the rest is complete.
    U32(d, 0);
    U32(d, type);
    U32(d, sequence);
    d.insert(d.end(), body.begin(), body.end());
    // The sum skips its own four bytes; with three words always present, the size never drops
    // below 12.
    uint32_t c = Crc(d.data() + 4, d.size() - 4);
    for (int i = 0; i < 4; ++i) d[size_t(i)] = uint8_t(c >> (8 * i));
    return d;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return 1;
    std::string folder = argv[1];
    std::vector<uint8_t> packets = {5};
    for (const char* text : {"hello", "", "world!"}) {
        U32(packets, 0xDEADC0DEu);
        U32(packets, 12);
        U32(packets, uint32_t(std::string(text).size()));
        packets.insert(packets.end(), text, text + std::string(text).size());
    }
    Write(folder, 0, packets);
    std::vector<uint8_t> debug = {40};
    U32(debug, 0xBE11C0DEu);
    U32(debug, 44);
    U32(debug, 48);
    // The fill makes the second word true: 12 bytes of words plus 36 of fill are 48, not counting
    // the leading byte.
    debug.resize(debug.size() + 36, 7);
    Write(folder, 1, debug);
    // Reliable datagrams separated by 0xFF (the target's cut).
    std::vector<uint8_t> rely = {0};
    for (uint32_t s = 1; s <= 3; ++s) {
        std::vector<uint8_t> d = Reliable(1, s, {'a', 'b', uint8_t(s)});
        rely.insert(rely.end(), d.begin(), d.end());
        rely.push_back(0xFF);
    }
    std::vector<uint8_t> acks;
    U32(acks, 1);
    U32(acks, 2);
    std::vector<uint8_t> d = Reliable(2, 9, acks);
    // No separator follows, so this datagram runs to the end of the input.
    rely.insert(rely.end(), d.begin(), d.end());
    Write(folder, 2, rely);
    return 0;
}
