// The language store (Language_Table.h).
#include "data/Language_Table.h"

#include "data/GameFile_Check.h"
#include "data/Game_File.h"

namespace {

struct LanguageStore {
    std::vector<const char*> entryNames;
    std::vector<Language> languages;
    // Stays -1 until a table with at least one language and one entry has been read in full.
    int32_t current = -1;
};

LanguageStore& Store()
{
    static LanguageStore store;
    return store;
}

}  // namespace

bool LANG_Load(uint8_t* data, uint32_t size, uint8_t*)
{
    // Emptied first, so each early return below leaves no texts of an earlier file behind.
    Language_Free();
    const ImageView image{g_GameFile.formBase, g_GameFile.formSize};
    const ChunkCheck check{image, GameFile_Tag("LANG")};
    // Covers the two count reads and keeps size - 12 from wrapping below zero.
    if (size < 12) return check.Fail(data, "the language table has no counts");
    const int32_t languages = Image_I32(data + 4);
    const int32_t entries = Image_I32(data + 8);
    if (languages <= 0 || entries <= 0) return true;
    // Two languages with three entries need 3 + 2 * (2 + 3) = 13 words, 52 bytes. The sum is
    // 64-bit because the product of two large counts overflows 32 bits, and it is checked before
    // the counts size any vector.
    const uint64_t words = uint64_t(entries) + uint64_t(languages) * (2 + uint64_t(entries));
    if (!check.Entries(data + 12, size - 12, words, 4, "language texts")) return false;

    // Filled aside and moved into the store at the end, so a refused text never leaves a half-read
    // table.
    LanguageStore read;
    const uint8_t* field = data + 12;
    // Each call consumes one offset word, so calls must follow the file order.
    auto next = [&](const char* what, const char** text) {
        const bool ok = check.String(field, what, text);
        field += 4;
        return ok;
    };
    read.entryNames.resize(size_t(entries));
    for (const char*& name : read.entryNames)
        if (!next("entry name", &name)) return false;
    read.languages.resize(size_t(languages));
    for (Language& language : read.languages) {
        if (!next("language name", &language.name) || !next("language region", &language.region))
            return false;
        language.texts.resize(size_t(entries));
        for (const char*& text : language.texts)
            if (!next("language text", &text)) return false;
    }
    read.current = 0;
    Store() = std::move(read);
    return true;
}

void Language_Free() { Store() = LanguageStore{}; }

int32_t Language_Count() { return int32_t(Store().languages.size()); }
int32_t Language_EntryCount() { return int32_t(Store().entryNames.size()); }

const char* Language_EntryName(int32_t entry)
{
    const auto& names = Store().entryNames;
    return entry >= 0 && size_t(entry) < names.size() ? names[size_t(entry)] : nullptr;
}

const Language* Language_Get(int32_t language)
{
    const auto& languages = Store().languages;
    // The pointer goes stale when LANG_Load or Language_Free replaces the store.
    return language >= 0 && size_t(language) < languages.size() ? &languages[size_t(language)] : nullptr;
}

int32_t Language_Current() { return Store().current; }
