// The source-line map: for a bytecode offset of a code entry, the debug
// pair that covers it, the line (and file) of the source text it came
// from, and that line's text.
//
// Debug information: pairs {code offset, code-point position in the source
// text}, sorted by offset. Source text: NUL-terminated UTF-8 that may hold
// lines " #line <file> <number>" (the directive begins at the line's second
// byte): that line gets the number, the lines after it count on from it
// and carry the file.
//
// Line tables are built once per text address and kept for the run. Main
// thread (or the link's thread while the main thread waits for it).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CCode;

struct DebugInfoEntry {
    int32_t offset;
    int32_t position;
};

struct DebugInfo {
    int32_t size = 0;  // bytes: pairs * 8
    const DebugInfoEntry* entries = nullptr;
};

struct LineTableEntry {
    int32_t position;  // code point of the newline ending the previous line
    int32_t line;
    const char* file;  // the file of the directive in force, or null
};

struct LineTable {
    int32_t count = 0;  // line starts: newlines + 1
    int64_t length = 0;
    std::vector<LineTableEntry> entries;  // count + 1, the last a sentinel
    std::vector<std::string> files;       // owned copies of the file names
};

// The last pair whose offset is not above offset; null without pairs or
// when the first pair lies above it.
const DebugInfoEntry* DebugInfo_FindEntry(const DebugInfo* info, int32_t offset);
void LineTable_Build(LineTable* table, const char* text);
// The line of the pair's position in text, or -1; *file (when given) gets
// the file of the directive in force, or stays as it was.
int32_t Source_MapLine(const DebugInfoEntry* pair, const char* text, std::string* file = nullptr);
// The text of that line (at most 255 bytes, cut at a code point), in a
// buffer the next call overwrites; "<unknown source line>" for no pair.
const char* Source_LineText(const DebugInfoEntry* pair, const char* text);

// A code entry's debug information and source text from the debug
// companion; false when it has none.
bool Debug_CodeInfo(const CCode* code, DebugInfo* info, const char** source);
// The source line of an offset in a code entry's bytecode, or -1.
int32_t Debug_CodeLine(const CCode* code, int32_t offset);
