// The atlas text reader (format in Skeleton_Data.h): pages with their image
// names and sizes, and the regions on them.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "sprite/skeleton/Skeleton_Data.h"

namespace skel {

namespace {

// Reads atlas text one line at a time through three states: between pages, in a page's head, and
// inside a region. A blank line closes the page, an unindented line without a colon starts a
// region, and indented keys fill that region. Any error drops the whole atlas and returns null
// with a message. Checks that need the full text, such as a region fitting its page, run after the
// last line; then the create callback sees the pages, and the UVs are computed last.
struct Line {
    std::string_view text;
    bool indented = false;
};

// Returns a view into the same text, so nothing is copied. Dropping a trailing '\r' makes CRLF
// files read like LF ones.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool ParseInt(std::string_view s, int32_t* out)
{
    s = Trim(s);
    // Eleven characters hold the longest 32-bit value, "-2147483648", and leave room in the buffer
    // for the ending zero. The copy is needed because strtol wants a terminated string and a view
    // has none.
    if (s.empty() || s.size() > 11) return false;
    char buffer[16];
    std::memcpy(buffer, s.data(), s.size());
    buffer[s.size()] = 0;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(buffer, &end, 10);
    // A leftover character refuses input such as "12x". Overflow shows in errno where long has 32
    // bits and in the range test where it has 64.
    if (errno || *end || v < INT32_MIN || v > INT32_MAX) return false;
    *out = int32_t(v);
    return true;
}

bool ParsePair(std::string_view s, int32_t* a, int32_t* b)
{
    // Splits at the first comma only, so "1,2,3" fails when "2,3" is parsed as a number. The first
    // output may already be written when the second fails.
    const size_t comma = s.find(',');
    return comma != std::string_view::npos && ParseInt(s.substr(0, comma), a) && ParseInt(s.substr(comma + 1), b);
}

// A page name is joined to the atlas's folder: it must stay inside it.
bool SafePageName(const std::string& name)
{
    // A leading separator or a drive such as "C:" would make the name absolute instead of relative
    // to the folder.
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos) return false;
    size_t start = 0;
    // Compares whole path parts: "a/../b" is refused at its second part, while "a..b" passes.
    // After the last part, start becomes size + 1 and ends the loop.
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

Atlas::~Atlas()
{
    // An atlas dropped by a failed read has no callback set, so its destructor releases no
    // renderer objects.
    if (!dispose) return;
    for (AtlasPage& page : pages)
        if (page.rendererObject) dispose(page, disposeUser);
}

const AtlasRegion* Atlas::FindRegion(const std::string& name) const
{
    // When names repeat, the region listed first wins.
    for (const AtlasRegion& region : regions)
        if (region.name == name) return &region;
    return nullptr;
}

void Atlas::UpdateUVs()
{
    // Works from the pixel rectangle each time, so it can be run again after a page size changes.
    // A region at x 64, 32 wide, on a 256-wide page gets u 0.25 and u2 0.375.
    for (AtlasRegion& r : regions) {
        const AtlasPage& page = pages[size_t(r.page)];
        const float w = page.width > 0 ? float(page.width) : 1.0f;
        const float h = page.height > 0 ? float(page.height) : 1.0f;
        r.u = float(r.x) / w;
        r.v = float(r.y) / h;
        r.u2 = float(r.x + r.width) / w;
        r.v2 = float(r.y + r.height) / h;
    }
}

std::unique_ptr<Atlas> Atlas_Read(const char* text, uint64_t length, const std::string& folder,
                                  AtlasPageCreate create, void* user, std::string* error)
{
    auto fail = [error](int line, const std::string& why) -> std::unique_ptr<Atlas> {
        *error = "atlas line " + std::to_string(line) + ": " + why;
        return nullptr;
    };
    if (!text && length) return fail(0, "no text");
    if (length > kMaxAtlasBytes) return fail(0, "the atlas is larger than 1 MiB");
    auto atlas = std::make_unique<Atlas>();
    std::string_view rest(text ? text : "", size_t(length));
    if (rest.find('\0') != std::string_view::npos) return fail(0, "a zero byte in the atlas");
    enum { Between, PageHead, InRegion } where = Between;
    // Points into the regions vector, which may move when it grows, so it is set again right after
    // each push_back.
    AtlasRegion* region = nullptr;
    bool sizeSeen = false, regionSize = false, regionXY = false, regionOrig = false;
    int lineNo = 0;
    // Validation of the region just ended, before the next line starts another.
    auto endRegion = [&]() -> bool {
        if (!region) return true;
        if (!regionXY || !regionSize) return false;
        // Without an "orig" key the region counts as untrimmed, which also lets it pass the
        // original-size check at the end.
        if (!regionOrig) {
            region->originalWidth = region->width;
            region->originalHeight = region->height;
        }
        return true;
    };
    // Goes on with no text left while a page or region is open: a file ending in a newline gets
    // one more, empty line, which runs the closing checks.
    while (!rest.empty() || where != Between) {
        std::string_view raw;
        const size_t nl = rest.find('\n');
        if (nl == std::string_view::npos) {
            raw = rest;
            rest = {};
        } else {
            raw = rest.substr(0, nl);
            rest.remove_prefix(nl + 1);
        }
        ++lineNo;
        const bool last = rest.empty() && nl == std::string_view::npos;
        // Must look at the raw line, since Trim removes the indentation that tells region keys
        // from page keys.
        const bool indented = !raw.empty() && (raw[0] == ' ' || raw[0] == '\t');
        const std::string_view line = Trim(raw);
        // A line of only spaces or tabs is blank as well, and so ends the page.
        if (line.empty()) {
            if (where == PageHead && !sizeSeen) return fail(lineNo, "a page without a size");
            if (!endRegion()) return fail(lineNo, "a region without xy or size");
            region = nullptr;
            where = Between;
            if (last) break;
            continue;
        }
        const size_t colon = line.find(':');
        // The whole line is taken as the page name here, colons included; SafePageName then
        // refuses those.
        if (where == Between) {
            if (indented) return fail(lineNo, "an indented line before a page");
            if (atlas->pages.size() >= kMaxPages) return fail(lineNo, "more than 64 pages");
            AtlasPage page;
            page.name = std::string(line);
            if (!SafePageName(page.name)) return fail(lineNo, "the page name \"" + page.name + "\" leaves the folder");
            atlas->pages.push_back(std::move(page));
            where = PageHead;
            sizeSeen = false;
        } else if (colon != std::string_view::npos) {
            const std::string_view key = Trim(line.substr(0, colon));
            const std::string_view value = Trim(line.substr(colon + 1));
            // Page keys are accepted only before the page's first region. After it, an unindented
            // line with a colon is out of place, so a region name can't hold one.
            if (where == PageHead && !indented) {
                AtlasPage& page = atlas->pages.back();
                if (key == "size") {
                    if (!ParsePair(value, &page.width, &page.height) || page.width <= 0 || page.height <= 0 ||
                        page.width > 16384 || page.height > 16384)
                        return fail(lineNo, "a bad page size");
                    sizeSeen = true;
                } else if (key == "pma") {
                    if (value == "true") page.premultiplied = true;
                    else if (value == "false") page.premultiplied = false;
                    else return fail(lineNo, "pma is true or false");
                } else {
                    return fail(lineNo, "unknown page key \"" + std::string(key) + "\"");
                }
            } else if (where == InRegion && indented) {
                int32_t a = 0, b = 0;
                if (key == "xy") {
                    if (!ParsePair(value, &a, &b)) return fail(lineNo, "bad xy");
                    region->x = a;
                    region->y = b;
                    regionXY = true;
                } else if (key == "size") {
                    // Zero sizes are allowed. Whether the rectangle fits its page is left to the
                    // end, as "xy" and "size" may come in either order.
                    if (!ParsePair(value, &a, &b) || a < 0 || b < 0) return fail(lineNo, "bad size");
                    region->width = a;
                    region->height = b;
                    regionSize = true;
                } else if (key == "orig") {
                    if (!ParsePair(value, &a, &b) || a < 0 || b < 0) return fail(lineNo, "bad orig");
                    region->originalWidth = a;
                    region->originalHeight = b;
                    regionOrig = true;
                } else if (key == "offset") {
                    if (!ParsePair(value, &a, &b)) return fail(lineNo, "bad offset");
                    region->offsetX = a;
                    region->offsetY = b;
                } else if (key == "index") {
                    if (!ParseInt(value, &a)) return fail(lineNo, "bad index");
                    region->index = a;
                } else {
                    return fail(lineNo, "unknown region key \"" + std::string(key) + "\"");
                }
            } else {
                return fail(lineNo, "a key out of place");
            }
        } else {
            if (indented) return fail(lineNo, "an indented line without a key");
            if (where == PageHead && !sizeSeen) return fail(lineNo, "a page without a size");
            // The previous region must be checked before the push_back below, which can leave its
            // pointer dangling.
            if (!endRegion()) return fail(lineNo, "a region without xy or size");
            if (atlas->regions.size() >= 65536) return fail(lineNo, "too many regions");
            AtlasRegion r;
            r.name = std::string(line);
            r.page = int32_t(atlas->pages.size() - 1);
            atlas->regions.push_back(std::move(r));
            region = &atlas->regions.back();
            regionXY = regionSize = regionOrig = false;
            where = InRegion;
        }
        // Closing here reports the error on the last real line; another pass would count an empty
        // line after it.
        if (last) {
            if (where == PageHead && !sizeSeen) return fail(lineNo, "a page without a size");
            if (!endRegion()) return fail(lineNo, "a region without xy or size");
            break;
        }
    }
    // Every region inside its page (on the declared size).
    for (const AtlasRegion& r : atlas->regions) {
        const AtlasPage& page = atlas->pages[size_t(r.page)];
        // The sums are made in 64 bits because x and width may each be near the int32_t limit. At
        // x 200, a width of 60 reaches 260 and is refused on a 256-wide page. Passing this also
        // keeps the plain int sums in UpdateUVs from overflowing.
        if (r.x < 0 || r.y < 0 || int64_t(r.x) + r.width > page.width || int64_t(r.y) + r.height > page.height)
            return fail(0, "region \"" + r.name + "\" lies outside its page");
        if (r.originalWidth < r.width || r.originalHeight < r.height)
            return fail(0, "region \"" + r.name + "\" is larger than its original size");
    }
    // Only now the pages are announced: a refused text makes no textures.
    // The dispose callback is set by the caller after a successful read.
    for (AtlasPage& page : atlas->pages)
        if (create) create(page, folder + page.name, user);
    // Comes after the create calls, so the UVs divide by the sizes the pages have by then.
    atlas->UpdateUVs();
    return atlas;
}

}  // namespace skel
