// The string builtins and the text helpers that other builtins share.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

class TextBuilder;

// Registers the string builtins (part of the "Math.." group).
void Function_String_Init();

// Appends the format with its placeholders "{0}", "{1}", ... replaced by the
// values (only at character starts; numbers beyond the values, and inserted
// texts, are left as they are).
void String_FormatPlaceholders(std::string_view format, const std::vector<std::string_view>& values,
                               TextBuilder& out);
// Appends the text with the first (or every non-overlapping) occurrence of
// part at a character start replaced. An empty part replaces nothing.
void String_ReplaceText(std::string_view text, std::string_view part, std::string_view replacement, bool all,
                        TextBuilder& out);
// The byte offset after the leading occurrences of the list's strings (the
// first in list order that matches wins, then the trial restarts), and the
// byte length left after the trailing ones, never before start. Empty
// strings in the list are skipped.
int64_t String_TrimStartList(std::string_view text, const std::vector<std::string_view>& list);
int64_t String_TrimEndList(std::string_view text, size_t start, const std::vector<std::string_view>& list);
