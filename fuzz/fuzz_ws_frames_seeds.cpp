// Seeds for fuzz_ws_frames: masked and unmasked frames of each length
// class, fragments with control frames between, and both handshake heads.
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A file that can't be opened is skipped without a message, and the caller's numbering moves on
// regardless.
void Write(const std::string& folder, int n, const std::vector<unsigned char>& bytes)
{
    std::string path = folder + "/seed" + std::to_string(n);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::vector<unsigned char> Of(const std::string& s)
{
    return std::vector<unsigned char>(s.begin(), s.end());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return 1;
    std::string folder = argv[1];
    int n = 0;
    // The first byte picks the read size.
    Write(folder, n++, {0x02, 0x81, 0x05, 'H', 'e', 'l', 'l', 'o'});
    // 0x85 is the mask bit plus length 5, and the next four bytes are the key: 0x7f xor 0x37 gives
    // 'H'.
    Write(folder, n++, {0x00, 0x81, 0x85, 0x37, 0xfa, 0x21, 0x3d, 0x7f, 0x9f, 0x4d, 0x51, 0x58});
    // "Hel" opens a text message without the final bit, an empty ping interrupts it, "lo" finishes
    // it, and a close with code 0x03e8 (1000) follows.
    Write(folder, n++, {0x03, 0x01, 0x03, 'H', 'e', 'l', 0x89, 0x00, 0x80, 0x02, 'l', 'o', 0x88, 0x02, 0x03, 0xe8});
    // 0x7E announces a 16-bit length, here 0x0100, which the 256 filler bytes match.
    std::vector<unsigned char> big = {0x10, 0x82, 0x7E, 0x01, 0x00};
    big.resize(big.size() + 256, 'z');
    Write(folder, n++, big);
    // The 64-bit length says 65536 but one payload byte follows, so the frame is never complete.
    Write(folder, n++, {0x10, 0x82, 0x7F, 0, 0, 0, 0, 0, 1, 0, 0, 'a'});
    // An empty masked frame follows the blank line, so the head ends before the input does.
    Write(folder, n++,
          Of("GET /chat HTTP/1.1\r\nHost: a\r\nUpgrade: websocket\r\nConnection: keep-alive, Upgrade\r\n"
             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
             "Sec-WebSocket-Protocol: game\r\n\r\n\x81\x80\x01\x02\x03\x04"));
    // The accept value answers the key in the request above.
    Write(folder, n++,
          Of("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
             "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\nSec-WebSocket-Protocol: game\r\n\r\n"));
    Write(folder, n++, Of("HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno\n"));
    return 0;
}
