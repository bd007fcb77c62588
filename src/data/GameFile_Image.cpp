// Checked reads from a game file image (see GameFile_Image.h).
#include "data/GameFile_Image.h"

#include "data/Game_File.h"
#include "host/Console.h"

TagName Image_TagName(uint32_t tag)
{
    TagName name{};
    for (int i = 0; i < 4; ++i) {
        char c = char((tag >> (8 * i)) & 0xFF);
        name.text[i] = (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return name;
}

bool ImageView::CheckContainer() const
{
    if (size < 8 || Image_U32(base) != GameFile_Tag("FORM")) {
        MainConsole.Output("The game file is not a game data file: it does not start with FORM\n");
        return false;
    }
    uint32_t formSize = Image_U32(base + 4);
    if (uint64_t(formSize) + 8 != size) {
        MainConsole.Output("Error attempting to load wad file with unexpected size %d szFORM %d\n",
                           int32_t(size), int32_t(formSize));
        return false;
    }
    return true;
}

bool ImageView::ReportChunkOverrun(uint32_t tag, uint32_t position) const
{
    MainConsole.Output("Game file refused: %s chunk, byte %u: the chunk runs past the end of the "
                       "file (%u bytes)\n",
                       Image_TagName(tag).text, position, size);
    return false;
}

bool ImageView::String(uint32_t offset, const char** text) const
{
    *text = nullptr;
    if (offset == 0) return true;
    if (offset >= size) return false;
    const void* end = std::memchr(base + offset, 0, size - offset);
    if (!end) return false;
    *text = reinterpret_cast<const char*>(base + offset);
    return true;
}
