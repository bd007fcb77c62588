// Checked reads from a game file image (see GameFile_Image.h).
#include "data/GameFile_Image.h"

#include "data/Game_File.h"
#include "host/Console.h"

// Supplies the non-template half of the image reads: the container test, the chunk walk's stop
// messages and the lookup of text in place. The container and walk helpers print why they end a
// load, while the string read fails without a message.
TagName Image_TagName(uint32_t tag)
{
    // Zero-filled, so the fifth byte stays the terminator that printing with %s needs.
    TagName name{};
    for (int i = 0; i < 4; ++i) {
        char c = char((tag >> (8 * i)) & 0xFF);
        name.text[i] = (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return name;
}

bool GameFile_CheckContainerHead(const uint8_t* head, uint64_t headLength, uint64_t fileSize)
{
    // The length tests come first, so a head under 8 bytes is never read as words.
    if (headLength < 8 || fileSize < 8 || Image_U32(head) != GameFile_Tag("FORM")) {
        MainConsole.Output("The game file is not a game data file: it does not start with FORM\n");
        return false;
    }
    const uint32_t formSize = Image_U32(head + 4);
    // Summed in 64 bits, since a size field near 4 GiB would wrap and could match a tiny file. A
    // 100-byte file must state 92.
    if (uint64_t(formSize) + 8 != fileSize) {
        MainConsole.Output("Error attempting to load wad file with unexpected size %lld szFORM %d\n",
                           static_cast<long long>(fileSize), int32_t(formSize));
        return false;
    }
    return true;
}

bool ImageView::CheckContainer() const { return GameFile_CheckContainerHead(base, size, size); }

bool ImageView::ReportChunkOverrun(uint32_t tag, uint32_t position) const
{
    MainConsole.Output("Game file refused: %s chunk, byte %u: the chunk runs past the end of the "
                       "file (%u bytes)\n",
                       Image_TagName(tag).text, position, size);
    return false;
}

bool ImageView::CloseRequested() const
{
    if (!GameFile_CloseRequested()) return false;
    MainConsole.Output("Loading the game file was stopped by a close request\n");
    return true;
}

bool ImageView::String(uint32_t offset, const char** text) const
{
    *text = nullptr;
    if (offset == 0) return true;
    if (offset >= size) return false;
    // The offset is below size here, so the search covers at least one byte and ends with the
    // image.
    const void* end = std::memchr(base + offset, 0, size - offset);
    if (!end) return false;
    *text = reinterpret_cast<const char*>(base + offset);
    return true;
}
