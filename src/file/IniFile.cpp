// Ini files and the ini_* builtins (IniFile.h).
#include "file/IniFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "file/File_Name.h"
#include "file/LoadSave.h"
#include "host/Error.h"
#include "host/Memory_Manager.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/RefString.h"

namespace {

// Parses ini text into linked lists of sections and keys, edits them in memory, and backs the
// ini_* script builtins with one current ini. Opening loads and parses the whole text at once,
// lookups and edits then touch only the lists, and closing turns them back into text. That text
// goes to the save area only if the ini has a name and is dirty. Opening another ini closes the
// current one first, and the read, write and delete builtins raise an error when none is open.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The parser's cursor over the held text.
struct IniCursor {
    // Held by reference, so the string must outlive the cursor and stay unchanged while it parses.
    const std::string& text;
    size_t pos = 0;
    // Only compared before and after a Skip to learn whether the line was left. It is no line
    // number: a comment and the newline ending it both count.
    int lines = 0;

    bool AtEnd() const { return pos >= text.size(); }
    // Has no bounds check; callers test AtEnd first.
    char At() const { return text[pos]; }

    // Passes white space and comments; a comment runs to its line's end.
    void Skip()
    {
        while (!AtEnd()) {
            const char c = At();
            if (IsSpace(c)) {
                if (c == '\n') ++lines;
                ++pos;
            } else if (c == '#' || c == ';') {
                // Counting the comment itself makes ReadKey see "key= ; note" as having no value,
                // even when no newline follows the comment.
                ++lines;
                while (!AtEnd() && At() != '\r' && At() != '\n') ++pos;
            } else {
                break;
            }
        }
    }

    // At a '[' (or before one): the name up to the next ']'. False when
    // either bracket is missing.
    bool ReadSectionName(std::string* name)
    {
        // Searches forward from the cursor, so anything before the bracket is passed over. On the
        // first call from Parse this drops keys that stand before any section.
        const size_t open = text.find('[', pos);
        if (open == std::string::npos) return false;
        const size_t close = text.find(']', open + 1);
        if (close == std::string::npos) return false;
        *name = text.substr(open + 1, close - open - 1);
        pos = close + 1;
        return true;
    }

    // Reads one "key = value" entry. False means no entry was made: the end, a '[' that the caller
    // must handle, no '=' left, or no value on the key's line. Except at the end or a '[', the
    // cursor has still moved forward, which keeps the loop in Parse from standing still.
    bool ReadKey(std::string* key, std::string* value)
    {
        Skip();
        if (AtEnd() || At() == '[') return false;
        const size_t start = pos;
        const size_t equals = text.find('=', pos);
        if (equals == std::string::npos) {
            // Without another '=' no further key can exist, so the rest of the text is given up,
            // later section headers included.
            pos = text.size();
            return false;
        }
        // Trims back from the '=', taking comment marks along with white space: "speed ;= 5" gives
        // the key "speed".
        size_t end = equals;
        while (end > start && (IsSpace(text[end - 1]) || text[end - 1] == '#' || text[end - 1] == ';')) --end;
        *key = text.substr(start, end - start);
        pos = equals + 1;
        const int before = lines;
        Skip();
        // Skip crossed into another line, so "a=" followed by a line "b=2" adds no entry for a,
        // and the next call starts at b instead of taking "b=2" as a's value.
        if (lines != before) return false;
        // Quotes keep ';', '#' and outer blanks in the value: "a;b" in quotes reads a;b, while
        // bare a;b reads a. A missing end quote ends the value at the line's end.
        if (!AtEnd() && (At() == '"' || At() == '\'')) {
            const char quote = At();
            const size_t from = ++pos;
            while (!AtEnd() && At() != quote && At() != '\r' && At() != '\n') ++pos;
            *value = text.substr(from, pos - from);
            // Drops what follows the closing quote on the line, which would otherwise be read as
            // the start of the next key.
            if (!AtEnd() && At() == quote)
                while (!AtEnd() && At() != '\r' && At() != '\n') ++pos;
            return true;
        }
        const size_t from = pos;
        while (!AtEnd() && At() != ';' && At() != '#' && At() != '\r' && At() != '\n') ++pos;
        size_t to = pos;
        while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\t')) --to;
        *value = text.substr(from, to - from);
        return true;
    }
};

// Takes the whole chain from key on; null is an empty chain. The next pointer is read before its
// node is deleted.
void FreeKeys(IniKey* key)
{
    while (key) {
        IniKey* next = key->next;
        delete key;
        key = next;
    }
}

bool ReadWholeFile(const char* name, std::string* out)
{
    int32_t size = 0;
    uint8_t* block = nullptr;
    // A file in the save area hides the bundle's file of the same name, so written changes are
    // what the next open reads.
    if (LoadSave_FileExistsSave(name)) block = LoadSave_ReadSaveFile(name, &size);
    else block = LoadSave_ReadBundleFile(name, &size);
    if (!block) return false;
    // Copied before the block is freed; out owns its text from here on.
    out->assign(reinterpret_cast<const char*>(block), size_t(size));
    MemoryManager::Free(block);
    return true;
}

}  // namespace

IniFile::~IniFile()
{
    while (sections) {
        IniSection* next = sections->next;
        // A section does not free its keys itself, so they go before it does.
        FreeKeys(sections->keys);
        delete sections;
        sections = next;
    }
}

// Puts entries at the front of the lists, so of two equal names in the text the later one is found
// first. It adds to whatever sections are already held.
void IniFile::Parse()
{
    IniCursor cursor{text};
    // Passing the UTF-8 mark lets Skip reach a comment at the top; otherwise a '[' inside that
    // comment would be taken for the first section.
    if (text.size() > 2 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) cursor.pos = 3;
    cursor.Skip();
    std::string name;
    if (!cursor.ReadSectionName(&name)) return;
    IniSection* current = new IniSection{sections, nullptr, name};
    sections = current;
    std::string key, value;
    while (!cursor.AtEnd()) {
        if (cursor.ReadKey(&key, &value)) {
            current->keys = new IniKey{current->keys, key, value};
        } else if (!cursor.AtEnd() && cursor.At() == '[') {
            if (!cursor.ReadSectionName(&name)) return;
            current = new IniSection{sections, nullptr, name};
            sections = current;
        }
    }
}

bool IniFile::Load()
{
    if (!hasText) {
        if (!hasName || !ReadWholeFile(name.c_str(), &text)) return false;
        hasText = true;
    }
    Parse();
    // The lists hold copies of everything, so the text's memory is given back. With hasText off
    // again, another Load would go to the file.
    text.clear();
    text.shrink_to_fit();
    hasText = false;
    return true;
}

IniSection* IniFile::FindSection(const char* section) const
{
    if (!section) return nullptr;
    for (IniSection* s = sections; s; s = s->next)
        if (s->name == section) return s;
    return nullptr;
}

IniKey* IniFile::Find(const char* section, const char* key) const
{
    // Only the first section of that name is looked in: a key held by a
    // later section of the same name is not seen.
    if (!key) return nullptr;
    IniSection* s = FindSection(section);
    if (!s) return nullptr;
    for (IniKey* k = s->keys; k; k = k->next)
        if (k->key == key) return k;
    return nullptr;
}

// Replaces the value in place or adds the key, and the section if needed, at the front. A null
// value is stored as empty text.
bool IniFile::SetValue(const char* section, const char* key, const char* value)
{
    // Set before the command check, so that the flush below reaches the file of a named ini even
    // when nothing else has changed.
    dirty = true;
    // This section name is a command and is never stored: INI_FILE_FLUSH with NOW writes at once,
    // and other keys or values do nothing but still return true.
    if (section && std::strcmp(section, "SYSTEM_COMMAND") == 0) {
        if (key && std::strcmp(key, "INI_FILE_FLUSH") == 0 && value && std::strcmp(value, "NOW") == 0) Write();
        return true;
    }
    if (!section || !key) return false;
    if (IniKey* found = Find(section, key)) {
        found->value = value ? value : "";
        return true;
    }
    IniSection* s = FindSection(section);
    if (!s) {
        s = new IniSection{sections, nullptr, section};
        sections = s;
    }
    s->keys = new IniKey{s->keys, key, value ? value : ""};
    return true;
}

bool IniFile::DeleteKey(const char* section, const char* key)
{
    IniSection* s = FindSection(section);
    if (!s || !key) return false;
    // Walks the links rather than the nodes, so removing the first key needs no special case. Only
    // the first match goes; an older duplicate behind it becomes visible to Find.
    for (IniKey** link = &s->keys; *link; link = &(*link)->next) {
        if ((*link)->key == key) {
            IniKey* gone = *link;
            *link = gone->next;
            delete gone;
            dirty = true;
            return true;
        }
    }
    return false;
}

bool IniFile::DeleteSection(const char* section)
{
    if (!section) return false;
    for (IniSection** link = &sections; *link; link = &(*link)->next) {
        if ((*link)->name == section) {
            IniSection* gone = *link;
            *link = gone->next;
            // Must come before the delete, since the section holds the only pointer to its keys.
            FreeKeys(gone->keys);
            delete gone;
            dirty = true;
            return true;
        }
    }
    return false;
}

// Builds the text in list order with every value in quotes, so an empty value is written as key=""
// and survives the next parse. The text is returned whether or not it is saved.
std::string IniFile::Write()
{
    std::string out;
    for (IniSection* s = sections; s; s = s->next) {
        out += "[" + s->name + "]\r\n";
        for (IniKey* k = s->keys; k; k = k->next) out += k->key + "=\"" + k->value + "\"\r\n";
    }
    if (dirty && hasName) {
        LoadSave_WriteSaveFile(name.c_str(), out.data(), int64_t(out.size()));
        dirty = false;
    }
    return out;
}

IniFile* IniFile_Open(const char* name)
{
    auto* ini = new IniFile;
    ini->hasName = name != nullptr;
    ini->name = name ? name : "";
    // The result is not needed: a name without a file gives an empty ini that still keeps its
    // name, and a later write can create the file.
    ini->Load();
    return ini;
}

bool IniFile_OpenFromString(IniFile* ini, const char* text)
{
    if (!ini) return false;
    ini->text = text ? text : "";
    ini->hasText = true;
    return ini->Load();
}

namespace {

// The single ini the builtins work on, owned here; null when none is open.
IniFile* g_current = nullptr;

// Saves if needed and deletes the current ini, handing its text to the caller if asked. Without an
// open ini, text is left as it was.
void CloseCurrent(std::string* text)
{
    if (!g_current) return;
    const std::string written = g_current->Write();
    if (text) *text = written;
    delete g_current;
    g_current = nullptr;
}

// Guards the builtins that need an open ini; on false they return at once and leave their result
// alone.
bool NeedIni(const char* message)
{
    if (g_current) return true;
    Error_Raise("%s", message);
    return false;
}

constexpr const char* kReadError = "Trying to read from undefined INI file";
constexpr const char* kWriteError = "Trying to write to undefined INI file";
constexpr const char* kChangeError = "Trying to change undefined INI file";

void F_IniOpen(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    const char* name = File_NameArg(args, 0, "ini_open");
    // Returning before the close keeps the current ini open when no usable name was given.
    if (!name || !*name) return;
    // Must come before the open: when the same file is opened again, its pending changes are saved
    // first and then read back.
    CloseCurrent(nullptr);
    g_current = IniFile_Open(name);
}

void F_IniOpenFromString(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    const char* text = RValue_StringText(&args[0]);
    // Values that are not strings are converted to text; a string value without text is parsed as
    // empty.
    if (!text && args[0].Kind() != VALUE_STRING) text = VXGS(args, 0);
    CloseCurrent(nullptr);
    g_current = new IniFile;
    IniFile_OpenFromString(g_current, text ? text : "");
}

void F_IniClose(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*)
{
    std::string text;
    CloseCurrent(&text);
    // Gives the script the full ini text, the only way to get at the edits of an ini opened from a
    // string. With none open the result is empty.
    RValue_SetStringLength(&result, text.data(), uint32_t(text.size()));
}

void F_IniReadString(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    if (!NeedIni(kReadError)) return;
    const char* section = VXGS(args, 0);
    const char* key = VXGS(args, 1);
    if (IniKey* found = g_current->Find(section, key)) RValue_SetString(&result, found->value.c_str());
    else RValue_SetString(&result, VXGS(args, 2));
}

void F_IniReadReal(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    if (!NeedIni(kReadError)) return;
    const char* section = VXGS(args, 0);
    const char* key = VXGS(args, 1);
    // atof reads a leading number: "12abc" gives 12 and "abc" gives 0. The default is used only
    // when the key is missing, not when its text is no number.
    if (IniKey* found = g_current->Find(section, key)) result.InitReal(std::atof(found->value.c_str()));
    else result.InitReal(VXGR(args, 2));
}

void F_IniWriteString(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    if (!NeedIni(kWriteError)) return;
    const std::string section = VXGS(args, 0);
    const std::string key = VXGS(args, 1);
    g_current->SetValue(section.c_str(), key.c_str(), VXGS(args, 2));
}

void F_IniWriteReal(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    if (!NeedIni(kWriteError)) return;
    const std::string section = VXGS(args, 0);
    const std::string key = VXGS(args, 1);
    char text[256];
    // Keeps six decimals, so 2.5 is stored as 2.500000 and 0.1234567 comes back as 0.123457.
    std::snprintf(text, sizeof text, "%f", VXGR(args, 2));
    g_current->SetValue(section.c_str(), key.c_str(), text);
}

void F_IniKeyExists(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    if (!NeedIni(kReadError)) return;
    const std::string section = VXGS(args, 0);
    result.InitReal(g_current->Find(section.c_str(), VXGS(args, 1)) ? 1.0 : 0.0);
}

void F_IniSectionExists(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    if (!NeedIni(kReadError)) return;
    // A section without keys counts as existing.
    result.InitReal(g_current->FindSection(VXGS(args, 0)) ? 1.0 : 0.0);
}

void F_IniKeyDelete(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    if (!NeedIni(kChangeError)) return;
    const std::string section = VXGS(args, 0);
    // A missing key or section is passed over silently and does not mark the ini dirty.
    g_current->DeleteKey(section.c_str(), VXGS(args, 1));
}

void F_IniSectionDelete(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args)
{
    if (!NeedIni(kChangeError)) return;
    g_current->DeleteSection(VXGS(args, 0));
}

}  // namespace

void Ini_DropCurrent()
{
    delete g_current;
    g_current = nullptr;
}

void Ini_RegisterBuiltins()
{
    // The number after each function matches the arguments it reads. The functions index args
    // without looking at a count, so the two must change together.
    Function_Add("ini_open_from_string", F_IniOpenFromString, 1, 0);
    Function_Add("ini_open", F_IniOpen, 1, 0);
    Function_Add("ini_close", F_IniClose, 0, 0);
    Function_Add("ini_read_string", F_IniReadString, 3, 0);
    Function_Add("ini_read_real", F_IniReadReal, 3, 0);
    Function_Add("ini_write_string", F_IniWriteString, 3, 0);
    Function_Add("ini_write_real", F_IniWriteReal, 3, 0);
    Function_Add("ini_key_exists", F_IniKeyExists, 2, 0);
    Function_Add("ini_section_exists", F_IniSectionExists, 1, 0);
    Function_Add("ini_key_delete", F_IniKeyDelete, 2, 0);
    Function_Add("ini_section_delete", F_IniSectionDelete, 1, 0);
}
