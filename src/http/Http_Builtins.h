// The http_* builtins, the header text of full requests, and the completion
// operations that turn a finished request into its final event map.
#pragma once
#include <cstdint>
#include <string>

#include "file/Async_Request.h"

// Registered with the file builtins.
void Http_RegisterBuiltins();

// The header text of a full request from a ds_map: one "key: value\r\n"
// line per entry in the map's order. A key "Content-Length" in any case
// lowers *bodyLength (the bytes the body really has) to its number; the
// line of the key spelled exactly so carries that length. A key "Cookie" in
// any case sets *noCookies. False, with a console line, when a key or value
// holds CR or LF (it would add lines of its own to the request). A missing
// map gives the empty text.
bool Http_BuildHeaders(int32_t map, int32_t* bodyLength, bool* noCookies, std::string* text);

// Completions (the map of the final event; kind 62).
int32_t Http_OnTextComplete(HTTP_REQ_CONTEXT* record, void* user, int32_t* map);
int32_t Http_OnFileComplete(HTTP_REQ_CONTEXT* record, void* user, int32_t* map);
int32_t Http_OnBufferComplete(HTTP_REQ_CONTEXT* record, void* user, int32_t* map);
