// The dialogs drawn in the game window (Dialog_Window.h).
#include "io/Dialog_Window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <vector>

#include "host/Console.h"
#include "host/Debug_Overlay.h"
#include "io/Dialog_Queue.h"
#include "platform/Platform_Window.h"

namespace fs = std::filesystem;

namespace {

// Template units to pixels: the 8-point dialog font's base units.
constexpr float kUnitX = 1.5f;
// Each product is cut to whole pixels on its own: a 14-unit button is int(22.75) = 22 pixels high.
constexpr float kUnitY = 1.625f;
// In pixels already, unlike the template sizes, so it is added after the conversion.
constexpr int kCaptionHeight = 20;
// Counted in UTF-16 units, not bytes, and applied to typed text; a default text set by Build is
// not cut.
constexpr int kMaxEditUnits = 4096;

// Colours, 0xAABBGGRR.
constexpr uint32_t kFace = 0xFFF0F0F0;
constexpr uint32_t kFrame = 0xFF707070;
// With red in the lowest byte this is red 0x13, green 0x45, blue 0x8B: a dark blue.
constexpr uint32_t kCaption = 0xFF8B4513;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kButton = 0xFFE1E1E1;
constexpr uint32_t kDefaultFrame = 0xFFD77800;
constexpr uint32_t kNote = 0xFF0000C0;

// Yes and Abort carry Ok, No and Ignore carry Cancel, so Finish has just two outcomes to tell
// apart.
enum class Action { None, Ok, Cancel, Copy, Clear, Edit0, Edit1 };

// A control in template units; moved controls follow the fitted prompt.
struct Control {
    // Just the pointer is kept, so the text must outlive the dialog; Build passes literals.
    // DialogWindow_ControlRect finds controls by this label.
    const char* label;  // a button's label, "edit0"/"edit1", or null for the prompt
    Action action;
    // Measured from below the caption bar, not from the top of the box.
    int x, y, w, h;
    // Changes the frame colour and nothing else; Enter presses Ok whatever this says.
    bool isDefault = false;
    bool moves = false;
};

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    // The right and bottom edges are outside: x = 10, w = 50 holds 10 to 59, so two touching
    // rectangles never both claim a point.
    bool Contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

// One dialog from Build until its answer. The request is a copy, and Build may rewrite its caption
// and prompt.
struct WindowDialog {
    DialogRequest request;
    int id = -1;  // the asynchronous request, -1 for a modal dialog
    std::vector<Control> controls;
    int templateW = 0, templateH = 0;
    Rect prompt;   // template units
    bool centred = false;
    int edits = 0;
    std::string fields[2];
    // The UTF-16 length of each field. Code that changes a field must update it too: the length
    // cap and the number of asterisks in a masked field rest on it.
    int units[2] = {0, 0};
    int focus = 0;
    // The first half of a surrogate pair, held until the second arrives; 0 when none is waiting.
    uint32_t highSurrogate = 0;
    std::string note;
    bool reportCleared = false;
    // Ends the wait in RunModal, which then reads the answer.
    bool done = false;
    DialogAnswer answer;
    // Laid out in target pixels.
    Rect box;
    // Same index as controls; Layout refills it, so it is empty until the first layout.
    std::vector<Rect> rects;
    // The height given to the prompt, which can exceed the lines drawn: a one-line prompt counts
    // as 2.
    int promptLines = 1;
    // The prompt's lines as drawn, fitted to the room the target leaves
    // (remade when that room changes).
    std::vector<std::string> shown;
    // The room, in lines, that `shown` was made for. Room is at least 1, so -1 makes the first
    // Layout wrap. A prompt changed later would need this set back to -1.
    int shownFor = -1;
};

// At most one asynchronous dialog, and a stack of modal ones with the newest last.
struct WindowState {
    std::unique_ptr<WindowDialog> async;
    // Held by pointer so that a dialog stays where it is when a nested modal makes the vector
    // grow; RunModal keeps a raw pointer to it.
    std::vector<std::unique_ptr<WindowDialog>> modals;
    bool (*modalFrame)() = nullptr;
    // The target is what dialogs are drawn and laid out in, the window is what mouse positions are
    // given in. All are 0 until the first DialogWindow_Draw.
    int targetW = 0, targetH = 0, windowW = 0, windowH = 0;
    // Keys and buttons whose press a dialog took: their releases are its too.
    bool keysTaken[256] = {};
    bool buttonsTaken[8] = {};
};

WindowState& State()
{
    static WindowState state;
    return state;
}

// Counts lead bytes and skips continuation bytes; a four-byte character needs a surrogate pair and
// counts 2. "a", "é" and one such character are 7 bytes and 1 + 1 + 2 = 4 units.
int Utf16Units(const std::string& text)
{
    int n = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) == 0x80) continue;
        n += c >= 0xF0 ? 2 : 1;
    }
    return n;
}

// Expects a code point, not half of a surrogate pair; Type joins the halves first. 0xE9 becomes
// 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Removes the last character; returns its UTF-16 units.
int PopCharacter(std::string& text)
{
    // Zero here keeps Type's unit count right when Backspace meets an empty field.
    if (text.empty()) return 0;
    // Steps back over continuation bytes to the lead byte, so that no partial character is left
    // behind.
    size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const int units = static_cast<unsigned char>(text[start]) >= 0xF0 ? 2 : 1;
    text.erase(start);
    return units;
}

int LineHeight() { return int(Debug_LineHeight()); }
// The length passed is in bytes, not characters.
int TextWidth(const std::string& text) { return Debug_TextWidth(text.c_str(), int32_t(text.size())); }

// The longest start of a text, at a character boundary, that fits width
// pixels; at least one character, so that wrapping always moves on.
size_t FittingHead(const std::string& text, int width)
{
    // Adds whole characters while their summed widths fit. With characters 8 pixels wide and a
    // width of 20, 8 and 16 fit, 24 does not, so the head is two characters.
    size_t end = 0;
    int used = 0;
    while (end < text.size()) {
        size_t next = end + 1;
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
        const int w = Debug_TextWidth(text.c_str() + end, int32_t(next - end));
        // The test on `end` lets the first character through even when it is too wide; a head of 0
        // would leave the word unchanged in WrapPrompt's loop.
        if (end > 0 && used + w > width) break;
        used += w;
        end = next;
    }
    return end;
}

// A prompt laid out in lines no wider than a width: each piece between
// line breaks wrapped at spaces, a word wider than the width broken between
// characters.
struct PromptText {
    std::vector<std::string> lines;  // as drawn; at most the limit asked for
    bool more = false;               // lines past the limit were left out
    // Set when the whole prompt was laid out; it stays 0 when `more` is true, and Layout then uses
    // the room instead.
    int fitted = 0;                  // the prompt's height in lines (DialogWindow_PromptLines)
};

// `limit` caps the lines kept (the rest is not laid out: a prompt of
// megabytes costs no more than a screenful).
PromptText WrapPrompt(const std::string& prompt, int width, size_t limit)
{
    PromptText out;
    // False means the limit is reached; the callers below return at once, leaving `fitted` unset.
    auto emit = [&](const std::string& line) {
        if (out.lines.size() >= limit) {
            out.more = true;
            return false;
        }
        out.lines.push_back(line);
        return true;
    };
    // Counts the pieces that end in a line break; lastStart is the index of the last piece's first
    // line. Both feed the fitted height.
    int pieces = 0;
    size_t i = 0, lastStart = 0;
    // The equality lets an empty prompt, or one ending in a line break, pass through once more as
    // an empty last piece, which gives a blank line.
    while (i <= prompt.size()) {
        size_t end = prompt.find('\n', i);
        const bool last = end == std::string::npos;
        if (last) end = prompt.size();
        std::string piece = prompt.substr(i, end - i);
        // Text with CR LF breaks would otherwise carry the CR into the measured and drawn line.
        if (!piece.empty() && piece.back() == '\r') piece.pop_back();
        if (last) lastStart = out.lines.size();
        else ++pieces;
        std::string line;
        size_t j = 0;
        while (j < piece.size()) {
            size_t we = piece.find(' ', j);
            if (we == std::string::npos) we = piece.size();
            std::string word = piece.substr(j, we - j);
            j = we + 1;
            // Two spaces in a row give an empty word, which adds one space, so runs inside a line
            // survive. At the start of a line they vanish, as the line is still empty.
            std::string candidate = line.empty() ? word : line + " " + word;
            if (TextWidth(candidate) <= width) {
                line = std::move(candidate);
                continue;
            }
            // An empty line here means the word alone is too wide; emitting it would put a blank
            // line before the word.
            if (!line.empty() && !emit(line)) return out;
            // The word starts a line; too wide for one, its heads go on
            // lines of their own.
            while (TextWidth(word) > width) {
                const size_t head = FittingHead(word, width);
                if (!emit(word.substr(0, head))) return out;
                word.erase(0, head);
            }
            // The remainder stays open, so the words after it can join the same line.
            line = std::move(word);
        }
        // Runs for an empty piece too, which keeps blank lines in the prompt.
        if (!emit(line)) return out;
        if (last) break;
        i = end + 1;
    }
    // The fitted height: a piece that ends in a line break counts one line,
    // the last piece the lines it wraps into plus one; never fewer than
    // the lines drawn, so that wrapped pieces stay inside the prompt.
    const int counted = pieces + int(out.lines.size() - lastStart) + 1;
    // "one\ntwo" counts 1 + 1 + 1 = 3 though 2 lines are drawn. If the first piece wraps into 4
    // lines, the count is still 3 but 5 lines are drawn, so 5 is taken.
    out.fitted = std::max(counted, int(out.lines.size()));
    return out;
}

// Cuts a line's end so that it and an ellipsis fit width pixels, and adds
// the ellipsis.
std::string WithEllipsis(std::string line, int width)
{
    static const std::string kEllipsis = "...";
    while (!line.empty() && TextWidth(line + kEllipsis) > width) PopCharacter(line);
    // When not even the ellipsis fits, the line is emptied and the ellipsis returned anyway.
    return line + kEllipsis;
}

// The order of the calls matters: controls are drawn in it, and a click goes to the first one that
// contains it.
void Add(WindowDialog& d, const char* label, Action action, int x, int y, int w, int h, bool isDefault, bool moves)
{
    Control c{label, action, x, y, w, h};
    c.isDefault = isDefault;
    c.moves = moves;
    d.controls.push_back(c);
}

std::unique_ptr<WindowDialog> Build(const DialogRequest& r, int id)
{
    // Turns a request into a template: size, prompt area, controls and starting field texts. Pixel
    // positions are left to Layout, as they depend on the target.
    auto d = std::make_unique<WindowDialog>();
    d->request = r;
    d->id = id;
    switch (r.kind) {
    case DialogKind::Input:
    case DialogKind::OpenFile:
    case DialogKind::SaveFile:
        d->templateW = 319, d->templateH = 74;
        d->prompt = {17, 16, 248, 8};
        Add(*d, "OK", Action::Ok, 205, 53, 50, 14, true, true);
        Add(*d, "Cancel", Action::Cancel, 262, 53, 50, 14, false, true);
        Add(*d, "edit0", Action::Edit0, 17, 27, 282, 14, false, true);
        d->edits = 1;
        d->fields[0] = r.text;
        if (r.kind != DialogKind::Input) {
            // A path prompt: the chosen name in the initial folder.
            d->request.caption = r.title.empty() ? (r.kind == DialogKind::OpenFile ? "Open" : "Save As") : r.title;
            // Replaces the request's own prompt; for file dialogs `second` holds the filter, shown
            // in brackets.
            d->request.prompt = "File name:";
            if (!r.second.empty()) d->request.prompt += " (" + r.second + ")";
            // Folder "/home/a" with "b.txt" gives "/home/a/b.txt"; an absolute name is kept as it
            // is. With no name, joining "" leaves "/home/a/", ready for a name to be typed.
            if (!r.folder.empty() && !r.text.empty() && fs::path(r.text).is_relative())
                d->fields[0] = (fs::path(r.folder) / r.text).string();
            else if (r.text.empty() && !r.folder.empty())
                d->fields[0] = (fs::path(r.folder) / "").string();
        }
        break;
    case DialogKind::Question:
        d->templateW = 319, d->templateH = 74;
        d->prompt = {17, 16, 286, 30};
        d->centred = true;
        Add(*d, "Yes", Action::Ok, 60, 53, 50, 14, true, true);
        Add(*d, "No", Action::Cancel, 211, 53, 50, 14, false, true);
        break;
    case DialogKind::Message:
        d->templateW = 316, d->templateH = 92;
        d->prompt = {17, 14, 279, 51};
        Add(*d, "OK", Action::Ok, 259, 71, 50, 14, true, true);
        break;
    case DialogKind::Login:
        d->templateW = 197, d->templateH = 82;
        Add(*d, "OK", Action::Ok, 7, 61, 50, 14, true, false);
        Add(*d, "Cancel", Action::Cancel, 140, 61, 50, 14, false, false);
        Add(*d, "edit0", Action::Edit0, 55, 20, 124, 14, false, false);
        Add(*d, "edit1", Action::Edit1, 55, 38, 123, 14, false, false);
        // Action None marks fixed text: it is drawn without a button frame, and a click on it does
        // nothing.
        Add(*d, "Username", Action::None, 14, 20, 38, 12, false, false);
        Add(*d, "Password", Action::None, 15, 39, 38, 12, false, false);
        d->edits = 2;
        d->fields[0] = r.text;
        d->fields[1] = r.second;
        break;
    case DialogKind::Error:
        d->templateW = 399, d->templateH = 307;
        Add(*d, "Abort", Action::Ok, 7, 286, 50, 14, true, false);
        // For an error report `second` is a flag: any text in it offers Ignore.
        if (!r.second.empty()) Add(*d, "Ignore", Action::Cancel, 65, 286, 50, 14, false, false);
        Add(*d, "Copy", Action::Copy, 291, 286, 50, 14, false, false);
        Add(*d, "Clear", Action::Clear, 342, 286, 50, 14, false, false);
        break;
    }
    // Counted after the switch, since the file dialogs rewrite the first field.
    d->units[0] = Utf16Units(d->fields[0]);
    d->units[1] = Utf16Units(d->fields[1]);
    return d;
}

// The one dialog that gets keys, characters and clicks: the newest modal, else the asynchronous
// one, else null.
WindowDialog* Top()
{
    WindowState& s = State();
    if (!s.modals.empty()) return s.modals.back().get();
    return s.async.get();
}

void Sizes(int* tw, int* th)
{
    // Before the first draw no target size is known, so the window's client size stands in, and
    // 640 by 480 if that fails too.
    WindowState& s = State();
    *tw = s.targetW, *th = s.targetH;
    if (*tw > 0 && *th > 0) return;
    int w = 0, h = 0;
    if (!Platform_WindowGetClientSize(&w, &h) || w <= 0 || h <= 0) w = 640, h = 480;
    *tw = w, *th = h;
}

// A login has no prompt, and an error's prompt is drawn by DrawReport; both leave the prompt
// rectangle at zero, so they must not be wrapped.
bool HasPrompt(const WindowDialog& d)
{
    return d.request.kind != DialogKind::Login && d.request.kind != DialogKind::Error;
}

// Wrapping and centring both use this, so that lines are centred in the width they were wrapped
// to.
int PromptWidth(const WindowDialog& d) { return int(float(d.prompt.w) * kUnitX); }

// Places the dialog in the middle of the target, its prompt fitted. The
// prompt grows with its text up to the height the target leaves it; a text
// longer than that keeps the lines that fit, the last one ending in an
// ellipsis, so that nothing is drawn outside the box and the buttons stay
// on screen.
void Layout(WindowDialog& d)
{
    // Input and queries call this as well as drawing, so hits are tested against the current
    // target size and not the last frame's.
    int tw = 0, th = 0;
    Sizes(&tw, &th);
    const int promptHeight = int(float(d.prompt.h) * kUnitY);
    int grow = 0;
    if (HasPrompt(d)) {
        const int lineHeight = LineHeight();
        // The height of all but the prompt. For a message it is 149 + 20 - 82 = 87; in a 480-pixel
        // target with 16-pixel lines that leaves 393 / 16 = 24 lines.
        const int bare = int(float(d.templateH) * kUnitY) + kCaptionHeight - promptHeight;
        // At least one line even in a tiny target, so the call to back() below has a line to work
        // on. A line height of 0 means no limit and avoids the division.
        const int room = lineHeight > 0 ? std::max(1, (th - bare) / lineHeight) : std::numeric_limits<int>::max();
        // Layout runs on each draw; the wrapping is repeated only when the room changes.
        if (d.shownFor != room) {
            PromptText text = WrapPrompt(d.request.prompt, PromptWidth(d), size_t(room));
            if (text.more) text.lines.back() = WithEllipsis(text.lines.back(), PromptWidth(d));
            // The fitted height can be one more than the lines drawn, so it is held to the room
            // even when no text was cut.
            d.promptLines = text.more ? room : std::min(text.fitted, room);
            d.shown = std::move(text.lines);
            d.shownFor = room;
        }
        // May be negative: a one-line message takes 2 lines of 16 pixels in place of 82, so the
        // box shrinks by 50 and its button moves up.
        grow = d.promptLines * lineHeight - promptHeight;
    }
    const int w = int(float(d.templateW) * kUnitX);
    const int h = int(float(d.templateH) * kUnitY) + grow + kCaptionHeight;
    // A dialog larger than the target starts at 0, which keeps its caption and left edge in view.
    d.box = {std::max(0, (tw - w) / 2), std::max(0, (th - h) / 2), w, h};
    const int top = d.box.y + kCaptionHeight;
    d.rects.clear();
    for (const Control& c : d.controls) {
        Rect r{d.box.x + int(float(c.x) * kUnitX), top + int(float(c.y) * kUnitY), int(float(c.w) * kUnitX),
               int(float(c.h) * kUnitY)};
        if (c.moves) r.y += grow;
        d.rects.push_back(r);
    }
}

// Closes the dialog with an answer. A modal one is only marked done, as RunModal owns it; an
// asynchronous one is destroyed here and its answer posted, so callers must not touch `d`
// afterwards.
void Finish(WindowDialog& d, bool ok)
{
    d.done = true;
    d.answer.ok = ok;
    d.answer.text = ok ? d.fields[0] : "";
    d.answer.second = ok ? d.fields[1] : "";
    if (d.id < 0) return;
    // Copied out because the reset below destroys `d`.
    const int id = d.id;
    const DialogKind kind = d.request.kind;
    const std::string user = d.fields[0], password = d.fields[1];
    // Comes before the post: a dialog shown from within the post would otherwise be thrown away by
    // this reset.
    State().async.reset();
    if (kind == DialogKind::Login) {
        if (ok) Dialog_PostLoginResult(id, user, password);
        else Dialog_PostLoginResult(id, "", "");
    } else if (kind == DialogKind::Question) {
        // The status repeats the answer: 1 with "1" for Yes, 0 with empty text for No.
        Dialog_PostResult(id, ok ? 1 : 0, ok ? "1" : "");
    } else if (kind == DialogKind::Message) {
        Dialog_PostResult(id, 1, "OK");
    } else {
        Dialog_PostResult(id, ok ? 1 : 0, ok ? user : "");
    }
}

// OK on a file dialog: an open needs an existing file, a save an existing
// folder; otherwise the dialog stays with a note.
bool FileChosen(WindowDialog& d)
{
    // A reference, so it sees the extension added below.
    const std::string& path = d.fields[0];
    if (path.empty()) return false;
    // With an error code the file tests report failure as a result and do not throw.
    std::error_code ec;
    if (d.request.kind == DialogKind::OpenFile) {
        if (!fs::is_regular_file(path, ec)) {
            d.note = "File not found.";
            return false;
        }
    } else {
        // A name without an extension takes the filter's first one.
        const std::string extension = Dialog_DefaultExtension(d.request.second);
        // With the extension "txt", "notes" becomes "notes.txt" and "notes.md" stays. The field
        // itself changes, so a second OK finds an extension and adds nothing.
        if (!extension.empty() && fs::path(path).extension().empty() && path.back() != '/') {
            d.fields[0] += "." + extension;
            d.units[0] = Utf16Units(d.fields[0]);
        }
        // Made absolute first: the parent of a bare "a.txt" is empty and would fail the folder
        // test.
        const fs::path parent = fs::absolute(d.fields[0], ec).parent_path();
        // A name that is itself a folder is refused as well.
        if (ec || fs::is_directory(d.fields[0], ec) || !fs::is_directory(parent, ec)) {
            d.note = "Folder not found.";
            return false;
        }
    }
    return true;
}

void Press(WindowDialog& d, Action action)
{
    switch (action) {
    case Action::Ok:
        // A refused path leaves the dialog open, with FileChosen's note if it set one.
        if ((d.request.kind == DialogKind::OpenFile || d.request.kind == DialogKind::SaveFile) && !FileChosen(d))
            return;
        Finish(d, true);
        break;
    case Action::Cancel:
        // The asynchronous message box answers only to OK.
        if (d.request.kind == DialogKind::Message && d.id >= 0) return;
        // A modal message has nothing to refuse, so Escape counts as OK there.
        Finish(d, d.request.kind == DialogKind::Message);
        break;
    case Action::Copy:
        // Copies the whole report, including lines cut or left out on screen.
        if (!d.reportCleared) SDL_SetClipboardText(d.request.prompt.c_str());
        break;
    case Action::Clear:
        // Just hides the text and turns Copy off; the report stays in the request.
        d.reportCleared = true;
        break;
    case Action::Edit0: d.focus = 0; break;
    case Action::Edit1:
        if (d.edits > 1) d.focus = 1;
        break;
    case Action::None: break;
    }
}

// Takes one UTF-16 unit per call, so a character beyond 0xFFFF arrives in two calls.
void Type(WindowDialog& d, uint32_t unit)
{
    if (d.edits == 0) return;
    std::string& field = d.fields[d.focus];
    int& units = d.units[d.focus];
    // The note speaks of the old text, so it goes with the next key typed.
    d.note.clear();
    if (unit == 8) {
        d.highSurrogate = 0;
        units -= PopCharacter(field);
        return;
    }
    if (unit >= 0xD800 && unit < 0xDC00) {
        d.highSurrogate = unit;
        return;
    }
    uint32_t cp = unit;
    if (unit >= 0xDC00 && unit < 0xE000) {
        // A second half without its first is dropped.
        if (!d.highSurrogate) return;
        // 0xD83D then 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        cp = 0x10000 + ((d.highSurrogate - 0xD800) << 10) + (unit - 0xDC00);
    }
    d.highSurrogate = 0;
    // Keeps control characters such as tab and line breaks out of the one-line field.
    if (cp < 32 || cp == 0x7F) return;
    const int need = cp >= 0x10000 ? 2 : 1;
    // At 4095 units a pair is refused whole, while a one-unit character still fits.
    if (units + need > kMaxEditUnits) return;
    AppendUtf8(field, cp);
    units += need;
}

// The tail of a text that fits width pixels (the edit scrolls to its end).
std::string FittingTail(const std::string& text, int width)
{
    // Drops characters from the front until the rest fits, landing on a lead byte each time; empty
    // when nothing fits.
    size_t start = 0;
    while (start < text.size() && TextWidth(text.substr(start)) > width) {
        ++start;
        while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
    }
    return text.substr(start);
}

// The text goes in as an argument of "%s", so a percent sign in it is not read as a format.
void DrawText(int x, int y, uint32_t under, uint32_t colour, const std::string& text)
{
    // The outline in the colour beneath keeps the glyphs plain.
    Debug_DrawTextf(float(x), float(y), under, colour, "%s", text.c_str());
}

std::string Shown(const WindowDialog& d, int n)
{
    // One asterisk for each UTF-16 unit, so a character beyond 0xFFFF shows as two.
    if ((d.request.kind == DialogKind::Login && n == 1) || (d.request.masked && n == 0))
        return std::string(size_t(d.units[n]), '*');
    return d.fields[n];
}

// Draws the lines Layout left in `shown`; Layout must have run first.
void DrawPrompt(const WindowDialog& d)
{
    const int x = d.box.x + int(float(d.prompt.x) * kUnitX);
    int y = d.box.y + kCaptionHeight + int(float(d.prompt.y) * kUnitY);
    const int width = PromptWidth(d);
    for (const std::string& line : d.shown) {
        const int lx = d.centred ? x + (width - TextWidth(line)) / 2 : x;
        DrawText(lx, y, kFace, kBlack, line);
        y += LineHeight();
    }
}

void DrawReport(const WindowDialog& d, const Rect& area)
{
    Debug_DrawRect(float(area.x), float(area.y), float(area.w), float(area.h), kWhite);
    const std::string text = d.reportCleared ? " " : d.request.prompt;
    int y = area.y + 2;
    size_t i = 0;
    // Stops before a line that would cross the bottom: 443 pixels with 16-pixel lines hold 27, and
    // the rest is not shown.
    while (i < text.size() && y + LineHeight() <= area.y + area.h) {
        size_t end = text.find('\n', i);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(i, end - i);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Long lines are cut at the right edge.
        while (!line.empty() && TextWidth(line) > area.w - 6) PopCharacter(line);
        DrawText(area.x + 3, y, kWhite, kBlack, line);
        y += LineHeight();
        i = end + 1;
    }
}

// Paints from back to front, each rectangle over the last; the frame is a rectangle one pixel
// larger on each side that the face then covers.
void DrawDialog(WindowDialog& d, bool active)
{
    Layout(d);
    const Rect& b = d.box;
    Debug_DrawRect(float(b.x - 1), float(b.y - 1), float(b.w + 2), float(b.h + 2), kFrame);
    Debug_DrawRect(float(b.x), float(b.y), float(b.w), float(b.h), kFace);
    Debug_DrawRect(float(b.x), float(b.y), float(b.w), float(kCaptionHeight), active ? kCaption : kFrame);
    DrawText(b.x + 6, b.y + 3, active ? kCaption : kFrame, kWhite, FittingTail(d.request.caption, b.w - 12));
    if (d.request.kind == DialogKind::Error) {
        DrawReport(d, {b.x + int(7 * kUnitX), b.y + kCaptionHeight + int(7 * kUnitY), int(385 * kUnitX),
                       int(273 * kUnitY)});
    } else if (d.request.kind != DialogKind::Login) {
        DrawPrompt(d);
    }
    for (size_t i = 0; i < d.controls.size(); ++i) {
        const Control& c = d.controls[i];
        const Rect& r = d.rects[i];
        if (c.action == Action::Edit0 || c.action == Action::Edit1) {
            const int n = c.action == Action::Edit0 ? 0 : 1;
            Debug_DrawRect(float(r.x - 1), float(r.y - 1), float(r.w + 2), float(r.h + 2), kFrame);
            Debug_DrawRect(float(r.x), float(r.y), float(r.w), float(r.h), kWhite);
            std::string text = Shown(d, n);
            // Added before the text is fitted, so the cursor stays in view at the end of a long
            // text.
            if (active && d.focus == n) text += "|";
            DrawText(r.x + 3, r.y + (r.h - LineHeight()) / 2, kWhite, kBlack, FittingTail(text, r.w - 6));
        } else if (c.action == Action::None) {
            DrawText(r.x, r.y, kFace, kBlack, c.label);
        } else {
            Debug_DrawRect(float(r.x - 1), float(r.y - 1), float(r.w + 2), float(r.h + 2),
                           c.isDefault ? kDefaultFrame : kFrame);
            Debug_DrawRect(float(r.x), float(r.y), float(r.w), float(r.h), kButton);
            DrawText(r.x + (r.w - TextWidth(c.label)) / 2, r.y + (r.h - LineHeight()) / 2, kButton, kBlack, c.label);
        }
    }
    if (!d.note.empty()) DrawText(b.x + 6, b.y + b.h - LineHeight() - 4, kFace, kNote, d.note);
}

}  // namespace

WindowDialogHost& Dialog_WindowHost()
{
    static WindowDialogHost host;
    return host;
}

// With no frame function set, RunModal answers at once instead of waiting.
void DialogWindow_SetModalFrame(bool (*frame)()) { State().modalFrame = frame; }

DialogAnswer WindowDialogHost::RunModal(const DialogRequest& request)
{
    WindowState& s = State();
    s.modals.push_back(Build(request, -1));
    WindowDialog* d = s.modals.back().get();
    // Without frames a message counts as read and any other dialog as refused; waiting would never
    // end.
    if (!s.modalFrame) {
        // Nobody can answer in a window that is not being drawn.
        MainConsole.Output("%s\n", request.prompt.c_str());
        d->answer = DialogAnswer{};
        d->answer.ok = request.kind == DialogKind::Message;
        d->done = true;
    }
    // The answer comes from inside the frame: input handled there reaches Press, and Finish sets
    // `done`.
    while (!d->done) {
        // False from the frame gives up the wait with a default answer, whatever was typed.
        if (!s.modalFrame()) {
            d->answer = DialogAnswer{};
            break;
        }
    }
    // Copied before pop_back destroys the dialog.
    const DialogAnswer answer = d->answer;
    // The frame may have run a nested modal dialog; this one is the top again.
    s.modals.pop_back();
    return answer;
}

// A dialog still in the slot is replaced without an answer being posted for it.
void WindowDialogHost::ShowAsync(int id, const DialogRequest& request) { State().async = Build(request, id); }

bool DialogWindow_Shown() { return Top() != nullptr; }

bool DialogWindow_OnKey(int vk, bool down)
{
    WindowState& s = State();
    if (vk < 0 || vk > 255) return false;
    if (!down) {
        // A release follows its press: Enter that closed the dialog has its release taken too,
        // while a key held since before the dialog opened is released to the game.
        const bool taken = s.keysTaken[vk];
        s.keysTaken[vk] = false;
        return taken;
    }
    WindowDialog* d = Top();
    if (!d) return false;
    s.keysTaken[vk] = true;
    switch (vk) {
    case 13: Press(*d, Action::Ok); break;
    case 27: Press(*d, Action::Cancel); break;
    case 9:
        if (d->edits > 1) d->focus = 1 - d->focus;
        break;
    default: break;
    }
    // While a dialog is up, keys it has no use for are taken as well.
    return true;
}

bool DialogWindow_OnChar(uint32_t unit)
{
    WindowDialog* d = Top();
    if (!d) return false;
    Type(*d, unit);
    return true;
}

bool DialogWindow_OnMouseDown(int button, int x, int y)
{
    WindowState& s = State();
    WindowDialog* d = Top();
    if (!d) return false;
    int tw = 0, th = 0;
    Sizes(&tw, &th);
    // Clicks come in window pixels; the dialog lies in target pixels.
    const int px = s.windowW > 0 ? int(std::floor(double(x) * tw / s.windowW)) : x;
    // Floor matters left of and above the window: with a 480 target in a 960 window, y = -1 gives
    // -0.5 and so -1, outside; cutting toward zero would give 0.
    const int py = s.windowH > 0 ? int(std::floor(double(y) * th / s.windowH)) : y;
    Layout(*d);
    const bool modal = d->id < 0;
    // Clicks beside an asynchronous dialog go on to the game; a modal one takes them all.
    if (!d->box.Contains(px, py) && !modal) return false;
    if (button >= 0 && button < 8) s.buttonsTaken[button] = true;
    if (button != 1) return true;
    for (size_t i = 0; i < d->controls.size(); ++i) {
        if (d->rects[i].Contains(px, py)) {
            // Press may destroy an asynchronous dialog, so the loop must end here without looking
            // at `d` again.
            Press(*d, d->controls[i].action);
            break;
        }
    }
    return true;
}

bool DialogWindow_OnMouseUp(int button)
{
    WindowState& s = State();
    // Asks who took the press, not whether a dialog is still open, since the click may have closed
    // it.
    if (button < 0 || button >= 8 || !s.buttonsTaken[button]) return false;
    s.buttonsTaken[button] = false;
    return true;
}

void DialogWindow_Draw(int width, int height, int windowWidth, int windowHeight)
{
    WindowState& s = State();
    // Stored before drawing, because Layout and the mouse conversion read them.
    s.targetW = width, s.targetH = height;
    s.windowW = windowWidth, s.windowH = windowHeight;
    WindowDialog* top = Top();
    if (s.async) DrawDialog(*s.async, s.async.get() == top);
    // Oldest first, so the newest modal lies on top, and all modals lie over the asynchronous
    // dialog.
    for (auto& m : s.modals) DrawDialog(*m, m.get() == top);
}

// Gives target pixels, not window pixels, for "box" or a control's label; on false the outputs are
// left untouched.
bool DialogWindow_ControlRect(const char* name, int* x, int* y, int* width, int* height)
{
    WindowDialog* d = Top();
    if (!d || !name) return false;
    Layout(*d);
    if (std::string(name) == "box") {
        *x = d->box.x, *y = d->box.y, *width = d->box.w, *height = d->box.h;
        return true;
    }
    for (size_t i = 0; i < d->controls.size(); ++i) {
        if (!d->controls[i].label || std::string(d->controls[i].label) != name) continue;
        const Rect& r = d->rects[i];
        *x = r.x, *y = r.y, *width = r.w, *height = r.h;
        return true;
    }
    return false;
}

std::string DialogWindow_FieldText(int n)
{
    const WindowDialog* d = Top();
    // The real text even for a masked field; DialogWindow_ShownFieldText gives the asterisks.
    return d && (n == 0 || n == 1) ? d->fields[n] : "";
}

std::string DialogWindow_ShownFieldText(int n)
{
    const WindowDialog* d = Top();
    return d && (n == 0 || n == 1) ? Shown(*d, n) : "";
}

int DialogWindow_PromptLines(const std::string& prompt, int widthPixels)
{
    // No limit, so the fitted height is set; an empty prompt gives 0 + 1 + 1 = 2.
    return WrapPrompt(prompt, widthPixels, std::numeric_limits<size_t>::max()).fitted;
}

std::vector<std::string> DialogWindow_PromptShown()
{
    WindowDialog* d = Top();
    if (!d || !HasPrompt(*d)) return {};
    // Wraps the prompt now if no frame has been drawn since the dialog opened.
    Layout(*d);
    return d->shown;
}

void DialogWindow_Reset()
{
    // Drops the dialogs without posting answers and keeps the frame function and sizes. Not for
    // use inside a modal frame: RunModal still holds a pointer to its dialog.
    WindowState& s = State();
    s.async.reset();
    s.modals.clear();
    std::fill(std::begin(s.keysTaken), std::end(s.keysTaken), false);
    std::fill(std::begin(s.buttonsTaken), std::end(s.buttonsTaken), false);
}
