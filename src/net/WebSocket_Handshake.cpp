// The WebSocket opening handshake: both ends' heads, read and written.
#include "net/WebSocket_Handshake.h"

#include <openssl/sha.h>

#include <cstring>
#include <string_view>

#include "host/Base64.h"

namespace {

// RFC 6455 fixes this text. Both ends append it to the key before hashing, so one changed
// character would make every accept value disagree with the peer's.
constexpr const char* kGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

// Folds ASCII letters only and leaves other bytes as they are, so the result does not depend on
// the locale.
char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    // Sizes are compared first, so the loop can index `b` with positions taken from `a`.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// Returns a narrower view into the same bytes and copies nothing. Text that is all blanks shrinks
// to an empty view, and each loop tests for that before touching front() or back().
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// True when the comma-separated list holds `token` (any case).
bool ListHas(std::string_view list, std::string_view token)
{
    while (!list.empty()) {
        size_t comma = list.find(',');
        std::string_view item = Trim(list.substr(0, comma));
        if (EqualNoCase(item, token)) return true;
        // The last item has no comma after it; substr(0, npos) has already taken it whole. For
        // "keep-alive, Upgrade" the second pass compares "Upgrade" and the search ends here.
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

// The head's length with its blank line; 0 while it is incomplete. A bare
// "\n\n" ends a head too, as lenient servers send it.
size_t HeadLength(std::string_view bytes)
{
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Only a line feed can begin the end of a head. In "A\r\n\r\n" the one at index 2 is
        // followed by "\r\n", so the length is 2 + 3 = 5, the blank line included.
        if (bytes[i] != '\n') continue;
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n') return i + 2;
        if (i + 2 < bytes.size() && bytes[i + 1] == '\r' && bytes[i + 2] == '\n') return i + 3;
    }
    return 0;
}

// Walks the lines of a head: the first call gives the start line.
struct Lines {
    std::string_view rest;
    bool Next(std::string_view* line)
    {
        // False means the text has run out. A blank line still returns true with an empty `line`,
        // so callers test for the blank line themselves.
        if (rest.empty()) return false;
        size_t nl = rest.find('\n');
        std::string_view l = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        // Dropping one '\r' makes lines ended by "\r\n" and by "\n" alone read the same.
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        *line = l;
        return true;
    }
};

bool SplitHeader(std::string_view line, std::string_view* name, std::string_view* value)
{
    // Splits at the first colon, so a value may hold more of them: "Host: a:80" gives "Host" and
    // "a:80". A line without a colon, or with nothing before it, is no header.
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    *name = Trim(line.substr(0, colon));
    *value = Trim(line.substr(colon + 1));
    return true;
}

}  // namespace

std::string WebSocket_AcceptValue(const char* key, size_t length)
{
    // The length is passed explicitly, so the key needs no terminator.
    std::string text(key, length);
    text += kGuid;
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    // 20 digest bytes become 28 Base64 characters, which with a terminator take 29 of the 32. The
    // return reads `out` as a C string and so depends on that terminator.
    char out[32];
    Base64_Encode(digest, SHA_DIGEST_LENGTH, out, sizeof out);
    return out;
}

// Keeps no state between calls: `out` is reset and the bytes are read from the start, so after
// Incomplete the caller passes everything received so far again, not just the new part.
WebSocketHeadResult WebSocket_ParseUpgradeRequest(const char* bytes, size_t length, WebSocketUpgradeRequest* out)
{
    *out = WebSocketUpgradeRequest{};
    auto fail = [out](const char* reason) {
        out->reason = reason;
        return WebSocketHead_Failed;
    };
    std::string_view all(bytes, length < WebSocket_MaxHead ? length : WebSocket_MaxHead);
    // A request that cannot be one is refused at once rather than waited for.
    size_t prefix = all.size() < 3 ? all.size() : 3;
    // Compares only as many characters as have arrived: "GE" passes and waits for more, while "PO"
    // fails at once. No bytes at all also count as incomplete.
    if (all.substr(0, prefix) != std::string_view("GET", 3).substr(0, prefix)) return fail(WebSocket_NotHttpReason);
    size_t head = HeadLength(all);
    if (head == 0) {
        // Reached only when no head ends within the first 8192 bytes, so a head of exactly that
        // size is still accepted.
        if (length >= WebSocket_MaxHead) return fail("request head too long");
        return WebSocketHead_Incomplete;
    }
    out->headLength = head;
    // Lines end at '\r' or '\n'. A header's name is the text before its
    // first ':', compared exactly; its value starts two characters after the
    // ':' (past ": ") and runs to the end of the line.
    bool upgrade = false, connection = false, haveKey = false;
    // Cut at the head's end, so that frame bytes arriving in the same read are not taken for
    // headers.
    std::string_view rest = all.substr(0, head);
    while (!rest.empty()) {
        size_t end = rest.find_first_of("\r\n");
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        size_t colon = line.find(':');
        // Skips the empty piece between '\r' and '\n', the blank line, and a request line without
        // a colon.
        if (colon == std::string_view::npos) continue;
        std::string_view name = line.substr(0, colon);
        std::string_view value = colon + 2 <= line.size() ? line.substr(colon + 2) : std::string_view();
        if (name == "Upgrade") {
            if (value.substr(0, 9) != "websocket") return fail("'Upgrade' is not 'websocket'");
            upgrade = true;
        } else if (name == "Connection") {
            if (value.find("Upgrade") == std::string_view::npos) return fail("'Connection' does not contain 'Upgrade'");
            connection = true;
        } else if (name == "Sec-WebSocket-Key") {
            // Copied, because the views point into the caller's buffer while `out` may outlive it.
            out->key.assign(value);
            haveKey = true;
        }
    }
    // Wrong values have already failed inside the loop; what remains is to report a header that
    // never came.
    if (!haveKey) return fail("'Sec-WebSocket-Key' was not sent");
    if (!connection) return fail("'Connection' was not sent");
    if (!upgrade) return fail("'Upgrade' was not sent");
    return WebSocketHead_Ok;
}

std::string WebSocket_UpgradeReply(const std::string& key)
{
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
           WebSocket_AcceptValue(key.data(), key.size()) + "\r\n\r\n";
}

std::string WebSocket_RequestProtocol(const std::string& protocol)
{
    constexpr size_t kLine = 512;
    // The name, colon and space take 24 characters (sizeof also counts the terminator), leaving
    // 488 for the text.
    constexpr size_t kName = sizeof "Sec-WebSocket-Protocol: " - 1;
    std::string text = protocol.substr(0, protocol.find_first_of("\r\n"));
    if (text.size() > kLine - kName) text.resize(kLine - kName);
    return text;
}

std::string WebSocket_RequestPath(const std::string& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : path) {
        // Plain char may be signed; without the cast a byte such as 0xC3 could turn negative and
        // index outside kHex. As unsigned it gives "%C3". A '%' passes through unchanged, so
        // escapes already in the path are not encoded twice.
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7F) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

std::string WebSocket_UpgradeRequest(const std::string& host, int port, bool secure, const std::string& path,
                                     const std::string& key, const std::string& protocol)
{
    std::string request = "GET " + WebSocket_RequestPath(path) + " HTTP/1.1\r\nHost: " + host;
    // The port is left out when it is the scheme's own (RFC 6455 4.1).
    if (port != (secure ? 443 : 80)) request += ":" + std::to_string(port);
    request += "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key +
               "\r\nSec-WebSocket-Version: 13\r\nUser-Agent: Dravon\r\n";
    const std::string asked = WebSocket_RequestProtocol(protocol);
    // Without a protocol the header is left out altogether, and WebSocket_ParseUpgradeResponse
    // then refuses a response that names one.
    if (!asked.empty()) request += "Sec-WebSocket-Protocol: " + asked + "\r\n";
    request += "\r\n";
    return request;
}

// `key` and `protocol` must be those given to WebSocket_UpgradeRequest, since the accept value and
// the echoed protocol are checked against them. Header names match in any case here, unlike in
// WebSocket_ParseUpgradeRequest.
WebSocketHeadResult WebSocket_ParseUpgradeResponse(const char* bytes, size_t length, const std::string& key,
                                                   const std::string& protocol, WebSocketUpgradeResponse* out)
{
    *out = WebSocketUpgradeResponse{};
    auto fail = [out](const char* reason) {
        out->reason = reason;
        return WebSocketHead_Failed;
    };
    std::string_view all(bytes, length < WebSocket_MaxHead ? length : WebSocket_MaxHead);
    size_t prefix = all.size() < 5 ? all.size() : 5;
    if (all.substr(0, prefix) != std::string_view("HTTP/", 5).substr(0, prefix)) return fail("not an HTTP response");
    size_t head = HeadLength(all);
    if (head == 0) {
        if (length >= WebSocket_MaxHead) return fail("response head too long");
        return WebSocketHead_Incomplete;
    }
    // Set before the later checks, so that a refused response still tells the caller where its
    // body starts.
    out->headLength = head;
    Lines lines{all.substr(0, head)};
    std::string_view line;
    lines.Next(&line);
    size_t space = line.find(' ');
    // Three characters must follow the space; the reason phrase may be missing. "HTTP/1.1 101" has
    // its space at 8 and just meets the required size of 12.
    if (space == std::string_view::npos || line.size() < space + 4) return fail("bad status line");
    int status = 0;
    for (size_t i = space + 1; i < space + 4; ++i) {
        if (line[i] < '0' || line[i] > '9') return fail("bad status line");
        status = status * 10 + (line[i] - '0');
    }
    out->status = status;
    if (status != 101) {
        // The refusal's body runs for its Content-Length (digits only; any
        // other value counts as none given).
        while (lines.Next(&line)) {
            std::string_view name, value;
            if (line.empty() || !SplitHeader(line, &name, &value) || !EqualNoCase(name, "Content-Length")) continue;
            // At most 18 digits keeps the sum below inside int64_t, whose maximum has 19.
            if (value.empty() || value.size() > 18 || value.find_first_not_of("0123456789") != std::string_view::npos)
                continue;
            int64_t n = 0;
            for (char d : value) n = n * 10 + (d - '0');
            out->contentLength = n;
        }
        // Still a failure, but `status`, `headLength` and any `contentLength` are filled in for
        // reading the server's explanation.
        return fail("status is not 101");
    }
    bool upgrade = false, connection = false, accepted = false, haveProtocol = false;
    std::string_view echoed;
    // Compared exactly below, as case matters in Base64, while the Upgrade and Connection tokens
    // match in any case.
    std::string expected = WebSocket_AcceptValue(key.data(), key.size());
    while (lines.Next(&line)) {
        if (line.empty()) break;
        std::string_view name, value;
        if (!SplitHeader(line, &name, &value)) return fail("malformed header line");
        if (EqualNoCase(name, "Upgrade")) upgrade = ListHas(value, "websocket");
        else if (EqualNoCase(name, "Connection")) connection = ListHas(value, "upgrade");
        else if (EqualNoCase(name, "Sec-WebSocket-Accept")) accepted = value == expected;
        else if (EqualNoCase(name, "Sec-WebSocket-Protocol")) {
            // Kept apart from `echoed`, so that a header with an empty value differs from no
            // header at all.
            haveProtocol = true;
            echoed = value;
        }
    }
    // The flags start false, so a missing header fails with the same reason as a wrong one.
    if (!upgrade) return fail("'Upgrade' is not 'websocket'");
    if (!connection) return fail("'Connection' does not contain 'Upgrade'");
    if (!accepted) return fail("wrong 'Sec-WebSocket-Accept'");
    // The server picks one of the protocols asked for, or none; naming one
    // that was not asked for fails the connection (RFC 6455 4.1).
    if (haveProtocol && (protocol.empty() || !ListHas(protocol, echoed) || echoed.find(',') != std::string_view::npos))
        return fail("'Sec-WebSocket-Protocol' was not asked for");
    return WebSocketHead_Ok;
}
