// The chunks of extension packages ("EXTN"), languages ("LANG") and asset
// tags ("TAGS").
//
// EXTN: {u32 count, offsets of packages}; a package {owner, name, version,
// a further text, offset of its file list, offset of its option list};
// a list {u32 count, record offsets}; a file {file name, shut-down name,
// start-up name, kind, function count k, k function offsets}; a function
// {name, id, kind, return type, external name, argument count m, m types};
// an option {name, base64 value, kind}. Function ids are the functions'
// positions over all packages, in package, file and function order.
//
// LANG: {0, language count, entry count, entry names, then per language
// its name, region and one text per entry}.
//
// TAGS: {version 1, tag count, tag names, asset count, offsets of
// {asset key, tag count, tag names}}; an asset key is (kind << 24) |
// (index & 0xFFFFFF).
#include <set>
#include <stdexcept>

#include "GameData_Builder.h"
#include "GameData_Chunks.h"
#include "GameData_Output.h"

namespace {

std::string Base64(const std::string& text)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 3 <= text.size(); i += 3) {
        const uint32_t n = uint32_t(uint8_t(text[i])) << 16 | uint32_t(uint8_t(text[i + 1])) << 8 |
                           uint8_t(text[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(n >> shift) & 63];
    }
    const size_t left = text.size() - i;
    if (left > 0) {
        uint32_t n = uint32_t(uint8_t(text[i])) << 16;
        if (left == 2) n |= uint32_t(uint8_t(text[i + 1])) << 8;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += left == 2 ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

void WriteFunction(const GameDataExtensionFunction& function, int32_t id, DataOutput& out)
{
    out.StringRef(function.name);
    out.I32(id);
    out.I32(function.kind);
    out.I32(function.returnType);
    out.StringRef(function.externalName.empty() ? function.name : function.externalName);
    out.U32(uint32_t(function.argumentTypes.size()));
    for (int32_t type : function.argumentTypes) out.I32(type);
}

void WriteFile(const GameDataExtensionFile& file, int32_t* nextId, DataOutput& out)
{
    out.StringRef(file.fileName);
    out.OptionalStringRef(file.shutDown);
    out.OptionalStringRef(file.startUp);
    out.I32(file.kind);
    out.U32(uint32_t(file.functions.size()));
    const uint32_t table = out.Position();
    out.Zeros(4 * uint32_t(file.functions.size()));
    for (size_t l = 0; l < file.functions.size(); ++l) {
        out.Patch32(table + 4 * uint32_t(l), out.Position());
        WriteFunction(file.functions[l], (*nextId)++, out);
    }
}

void WritePackage(const GameDataExtension& package, int32_t* nextId, DataOutput& out)
{
    out.OptionalStringRef(package.owner);
    out.StringRef(package.name);
    out.OptionalStringRef(package.version);
    out.OptionalStringRef(package.extra);
    const uint32_t lists = out.Position();
    out.Zeros(8);
    out.Patch32(lists, out.Position());
    out.RecordList(uint32_t(package.files.size()),
                   [&](uint32_t j) { WriteFile(package.files[j], nextId, out); });
    out.Patch32(lists + 4, out.Position());
    out.RecordList(uint32_t(package.options.size()), [&](uint32_t j) {
        const GameDataExtensionOption& option = package.options[j];
        out.StringRef(option.name);
        out.StringRef(Base64(option.value));
        out.I32(option.kind);
    });
}

}  // namespace

void EXTN_Write(const GameDataBuilder& game, DataOutput& out)
{
    int32_t nextId = 0;
    out.RecordList(uint32_t(game.extensions.size()),
                   [&](uint32_t i) { WritePackage(game.extensions[i], &nextId, out); });
}

void LANG_Write(const GameDataBuilder& game, DataOutput& out)
{
    out.U32(0);
    out.U32(uint32_t(game.languages.size()));
    out.U32(uint32_t(game.languageEntries.size()));
    for (const std::string& entry : game.languageEntries) out.StringRef(entry);
    for (const GameDataLanguage& language : game.languages) {
        if (language.texts.size() != game.languageEntries.size())
            throw std::invalid_argument("language \"" + language.name + "\" needs one text per entry");
        out.StringRef(language.name);
        out.StringRef(language.region);
        for (const std::string& text : language.texts) out.StringRef(text);
    }
}

void TAGS_Write(const GameDataBuilder& game, DataOutput& out)
{
    std::vector<std::string> names;
    std::set<std::string> listed;
    auto list = [&](const std::string& name) {
        if (listed.insert(name).second) names.push_back(name);
    };
    for (const std::string& name : game.tagNames) list(name);
    for (const GameDataAssetTags& asset : game.assetTags)
        for (const std::string& tag : asset.tags) list(tag);

    out.U32(1);
    out.U32(uint32_t(names.size()));
    for (const std::string& name : names) out.StringRef(name);
    out.RecordList(uint32_t(game.assetTags.size()), [&](uint32_t a) {
        const GameDataAssetTags& asset = game.assetTags[a];
        out.U32((uint32_t(asset.kind) & 0xFFu) << 24 | (uint32_t(asset.index) & 0xFFFFFFu));
        out.U32(uint32_t(asset.tags.size()));
        for (const std::string& tag : asset.tags) out.StringRef(tag);
    });
}
