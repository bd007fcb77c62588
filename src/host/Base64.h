// Base64 with the standard RFC 4648 alphabet and "=" padding, no line
// breaks. Used by the base64 builtins, byte-buffer encoding, secure ds_map
// files, extension options and the WebSocket handshake key. Neither coder
// ever writes past the output size it is given.
#pragma once
#include <cstdint>

// Writes the encoding of `length` bytes (4 * ceil(length / 3) characters) and
// a NUL. `outSize` must hold the encoding plus the NUL; when it does not, the
// output becomes the empty text (when outSize > 0) and a runtime error is
// raised.
void Base64_Encode(const void* bytes, int32_t length, char* out, int32_t outSize);
// Decodes until the end of the text, the first "=" or the first character
// outside the alphabet (whitespace included). Bytes that do not fit are
// dropped: at most outSize bytes, or with `terminate` at most outSize - 1
// bytes followed by a NUL (when outSize > 0).
void Base64_Decode(const char* text, void* out, int32_t outSize, bool terminate);
// The number of bytes Base64_Decode produces from a text that runs in the
// alphabet up to its padding or its end; never less than that, never
// negative.
int32_t Base64_DecodedLength(const char* text);
