// The WebSocket opening handshake (RFC 6455 section 4): the accept value,
// the server's reading of an upgrade request and its reply, the client's
// request and its reading of the server's response. Requests and responses
// may arrive over several reads; the parsers say when they need more and
// refuse a head longer than WebSocket_MaxHead.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t WebSocket_MaxHead = 8192;

// The Sec-WebSocket-Accept value of a key: Base64 of the SHA-1 of the key
// followed by the protocol's GUID (28 characters).
std::string WebSocket_AcceptValue(const char* key, size_t length);

enum WebSocketHeadResult : uint8_t {
    // The head is not complete yet: read more.
    WebSocketHead_Incomplete,
    WebSocketHead_Ok,
    // Refused; `status` and `reason` say why.
    WebSocketHead_Failed,
};

struct WebSocketUpgradeRequest {
    std::string key;
    // Bytes of the head, the blank line included; what follows belongs to
    // the frames.
    size_t headLength = 0;
    const char* reason = nullptr;
};

// The refusal's reason when the first bytes cannot begin a request.
constexpr const char* WebSocket_NotHttpReason = "first packet isn't a HTTP request";

// Reads the upgrade request in the first `length` bytes received. Header
// names compare exactly; Upgrade must begin with "websocket" and Connection
// hold "Upgrade", both as written. A refused request gets no reply.
WebSocketHeadResult WebSocket_ParseUpgradeRequest(const char* bytes, size_t length, WebSocketUpgradeRequest* out);
// "101 Switching Protocols" with the accept value of `key`.
std::string WebSocket_UpgradeReply(const std::string& key);

// The sub-protocol text as the request carries it: up to its first line
// break, its header line at most 512 characters.
std::string WebSocket_RequestProtocol(const std::string& protocol);
// The path as the request line carries it: controls, space and bytes from
// 0x7F percent-encoded, so that no byte ends or splits the line.
std::string WebSocket_RequestPath(const std::string& path);

// The client's request. `key` is the Base64 of 16 random bytes; `protocol`
// may be empty.
std::string WebSocket_UpgradeRequest(const std::string& host, int port, bool secure, const std::string& path,
                                     const std::string& key, const std::string& protocol);

struct WebSocketUpgradeResponse {
    int status = 0;
    size_t headLength = 0;
    // A refusal's Content-Length; -1 when it gave none.
    int64_t contentLength = -1;
    const char* reason = nullptr;
};

// Reads the server's response to a request made with `key` and `protocol`:
// Ok for a 101 with the right accept value, Upgrade and Connection tokens
// and the protocol echoed (none when none was asked for). A status other
// than 101 fails with `status` set; the body after `headLength` is the
// server's explanation.
WebSocketHeadResult WebSocket_ParseUpgradeResponse(const char* bytes, size_t length, const std::string& key,
                                                   const std::string& protocol, WebSocketUpgradeResponse* out);
