// The reader of the "EXTN" chunk.
//
//   chunk     u32 package count, that many offsets of package records
//   package   owner name, name, version, a further text, offset of the
//             file list, offset of the option list
//   list      u32 count, that many record offsets (0: an empty list)
//   file      file name, shut-down name, start-up name, kind, function
//             count k, k offsets of function records
//   function  name, id, kind, return type, external name, argument count
//             m, m argument types (the first 16 are kept)
//   option    name, value (base64 text), kind
//
// Texts are string offsets (0: none, kept as the empty text). A function id
// must be below the number of functions in the chunk: ids index the
// runner's call tables, which are sized by the largest id.
#include <vector>

#include "data/GameFile_Check.h"
#include "data/Game_File.h"
#include "extension/Extension_Package.h"
#include "extension/Extension_Runtime.h"
#include "script/Builtin_Table.h"

namespace {

bool Text(const ChunkCheck& check, const uint8_t* field, const char* what, std::string* out)
{
    const char* text = nullptr;
    if (!check.String(field, what, &text)) return false;
    *out = text ? text : "";
    return true;
}

// A list {count, offsets}: *entries points at the offsets (null for an
// empty list).
bool List(const ChunkCheck& check, const uint8_t* field, const char* what, uint32_t* count,
          const uint8_t** entries)
{
    const uint8_t* list = nullptr;
    *count = 0;
    *entries = nullptr;
    if (!check.OptionalRecord(field, 4, what, &list)) return false;
    if (!list) return true;
    *count = Image_U32(list);
    *entries = list + 4;
    return check.Entries(list + 4, check.Remaining(list + 4), *count, 4, what);
}

struct IdField {
    const uint8_t* at;
    int32_t id;
};

// Records (files, functions, options) the chunk may still make. Every list
// entry is an offset word of its own in a well-formed file, so the image's
// size in words bounds the total; lists shared between records could
// otherwise multiply a small file into more records than memory holds.
uint64_t g_recordsLeft = 0;

bool TakeRecords(const ChunkCheck& check, const uint8_t* at, uint32_t count)
{
    if (count > g_recordsLeft) return check.Fail(at, "more records than the file can hold");
    g_recordsLeft -= count;
    return true;
}

bool ReadFunction(const ChunkCheck& check, const uint8_t* field, CExtensionFunction* function,
                  std::vector<IdField>* ids)
{
    const uint8_t* record = check.Record(field, 24, "extension function");
    if (!record || !Text(check, record, "function name", &function->name) ||
        !Text(check, record + 16, "external name", &function->externalName))
        return false;
    function->id = Image_I32(record + 4);
    function->kind = Image_I32(record + 8);
    function->returnType = Image_I32(record + 12);
    const uint32_t count = Image_U32(record + 20);
    if (!check.Entries(record + 24, check.Remaining(record + 24), count, 4, "argument types")) return false;
    function->argumentCount = int32_t(count);
    for (uint32_t t = 0; t < count && t < uint32_t(kExtensionArgumentTypes); ++t)
        function->argumentTypes[t] = Image_I32(record + 24 + 4 * t);
    ids->push_back({record + 4, function->id});
    return true;
}

bool ReadFile(const ChunkCheck& check, const uint8_t* field, CExtensionFile* file, std::vector<IdField>* ids)
{
    const uint8_t* record = check.Record(field, 20, "extension file");
    if (!record || !Text(check, record, "file name", &file->fileName) ||
        !Text(check, record + 4, "shut-down function", &file->shutDown) ||
        !Text(check, record + 8, "start-up function", &file->startUp))
        return false;
    file->kind = Image_I32(record + 12);
    const uint32_t count = Image_U32(record + 16);
    if (!check.Entries(record + 20, check.Remaining(record + 20), count, 4, "function offsets") ||
        !TakeRecords(check, record + 16, count))
        return false;
    file->ResizeFunctions(int32_t(count));
    for (uint32_t l = 0; l < count; ++l)
        if (!ReadFunction(check, record + 20 + 4 * l, file->functions[l].get(), ids)) return false;
    return true;
}

bool ReadOption(const ChunkCheck& check, const uint8_t* field, CExtensionOption* option)
{
    const uint8_t* record = check.Record(field, 12, "extension option");
    if (!record || !Text(check, record, "option name", &option->name) ||
        !Text(check, record + 4, "option value", &option->value))
        return false;
    option->kind = Image_I32(record + 8);
    return true;
}

bool ReadPackage(const ChunkCheck& check, const uint8_t* record, CExtensionPackage* package,
                 std::vector<IdField>* ids)
{
    if (!Text(check, record, "owner name", &package->owner) ||
        !Text(check, record + 4, "package name", &package->name) ||
        !Text(check, record + 8, "version", &package->version) ||
        !Text(check, record + 12, "package text", &package->extra))
        return false;
    uint32_t count;
    const uint8_t* entries;
    if (!List(check, record + 16, "file list", &count, &entries) || !TakeRecords(check, record + 16, count))
        return false;
    package->ResizeFiles(int32_t(count));
    for (uint32_t j = 0; j < count; ++j)
        if (!ReadFile(check, entries + 4 * j, package->files[j].get(), ids)) return false;
    if (!List(check, record + 20, "option list", &count, &entries) || !TakeRecords(check, record + 20, count))
        return false;
    package->ResizeOptions(int32_t(count));
    for (uint32_t j = 0; j < count; ++j)
        if (!ReadOption(check, entries + 4 * j, package->options[j].get())) return false;
    return true;
}

bool ReadPackages(const ChunkCheck& check, const uint8_t* data, uint32_t size)
{
    auto& packages = Extension_Packages();
    uint32_t count;
    if (!check.OffsetList(data, size, "extension package", &count)) return false;
    g_recordsLeft = g_GameFile.formSize / 4;
    packages.resize(count);
    std::vector<IdField> ids;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* record = nullptr;
        if (!check.OptionalRecord(data + 4 + 4 * i, 24, "extension package", &record)) return false;
        if (!record) continue;
        packages[i] = std::make_unique<CExtensionPackage>();
        if (!ReadPackage(check, record, packages[i].get(), &ids)) return false;
    }
    for (const IdField& field : ids)
        if (field.id < 0 || size_t(field.id) >= ids.size())
            return check.Fail(field.at, "function id %d is not below the chunk's %zu functions",
                              field.id, ids.size());
    return true;
}

}  // namespace

bool EXTN_Load(uint8_t* data, uint32_t size, uint8_t*)
{
    Extension_Free();
    // Function names find these functions from now on, after the scripts
    // and before the builtins.
    Function_SetExtensionLookup(Extension_FindFunction);
    const ImageView image{g_GameFile.formBase, g_GameFile.formSize};
    const ChunkCheck check{image, GameFile_Tag("EXTN")};
    if (ReadPackages(check, data, size)) return true;
    Extension_Free();
    return false;
}
