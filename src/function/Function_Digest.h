// The MD5 and SHA-1 builtins.
#pragma once
#include <cstddef>
#include <string>

// Files are hashed in pieces of this size, never held whole.
constexpr size_t kDigestFileChunk = 2048;

// Registers md5_string_utf8, md5_string_unicode, md5_file and their sha1_
// forms (part of the "Vexa.." group).
void Function_Digest_Init();
// The path of a file name in the save area, else in the bundle; "" when it
// is in neither or the name would reach outside them (absolute, or a ".."
// step).
std::string Digest_ResolveFile(const char* name);
