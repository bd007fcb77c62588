// Ini files: one text read whole, held as sections of keys in memory and
// written back whole into the save area.
//
// Lists keep the most recently added entry first, so a file read and
// written back lists its sections, and the keys within each, in reverse.
// Names compare byte for byte; the first match in list order wins.
#pragma once
#include <string>

struct IniKey {
    IniKey* next = nullptr;
    std::string key;
    std::string value;
};

struct IniSection {
    IniSection* next = nullptr;
    IniKey* keys = nullptr;
    std::string name;
};

class IniFile {
public:
    IniFile() = default;
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // Reads the file (save area first, then the bundle) when no text is
    // held, and parses the text. False when no text could be had.
    bool Load();
    IniKey* Find(const char* section, const char* key) const;
    IniSection* FindSection(const char* section) const;
    bool SetValue(const char* section, const char* key, const char* value);
    bool DeleteKey(const char* section, const char* key);
    bool DeleteSection(const char* section);
    // The file text; written to the save area when dirty and named.
    std::string Write();

    bool hasName = false;
    std::string name;
    bool hasText = false;
    std::string text;
    IniSection* sections = nullptr;
    bool dirty = false;

private:
    void Parse();
};

// A new ini named name, its text read and parsed at once (Load).
IniFile* IniFile_Open(const char* name);
// Parses text into ini (which has no name and is never written).
bool IniFile_OpenFromString(IniFile* ini, const char* text);

// Registers the ini_* builtins.
void Ini_RegisterBuiltins();
// Writes and drops the current ini of the builtins without writing (the
// game's end leaves an open ini unwritten).
void Ini_DropCurrent();
