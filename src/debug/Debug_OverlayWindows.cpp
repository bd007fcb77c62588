// The debug overlay's windows (Debug_OverlayHost.h, Debug_OverlayWindows.h):
// the console, the frame statistics and the audio window.
#include "debug/Debug_OverlayWindows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/Debug_Overlay.h"
#include "host/Debug_Profiler.h"
#include "platform/Platform_Device.h"
#include "sound/VXOpenAL.h"

namespace {

// The console window: scrolled to the end of the text at its first draw.
struct LogWindow : DebugOverlayWindow {
    // Cleared by the first draw that shows the contents, so the user's own scrolling isn't
    // overridden afterwards; MakeLog sets it again.
    bool scrollToBottom = true;
};

// The callback DebugOverlay_ReadLog is given. The text is bounded by its two ends, so it needs no
// NUL; the context pointer isn't used.
void ShowText(const char* begin, const char* end, void*)
{
    // Never a format: the console carries whatever the game printed.
    ImGui::TextUnformatted(begin, end);
}

// The cast holds because MakeLog, which works on a LogWindow, is what installs this function.
void DrawLog(DebugOverlayWindow& base)
{
    auto& window = static_cast<LogWindow&>(base);
    // Applies when Dear ImGui has no remembered size for the window; a size the user chose is
    // kept.
    ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_FirstUseEver);
    // The contents are skipped when the window is collapsed or clipped, but End below must be
    // called either way. Passing the open field gives the window its close button.
    if (ImGui::Begin("console", &window.open, 0)) {
        // Runs before the text is read below, so the cleared log already shows empty in this
        // frame.
        if (ImGui::Button("Clear", ImVec2(0, 0))) DebugOverlay_ClearLog();
        ImGui::SameLine(0, -1);
        // The click is just remembered here: capturing from this point would put more than the
        // log's own text on the clipboard.
        const bool copy = ImGui::Button("Copy", ImVec2(0, 0));
        ImGui::Separator();
        ImGui::BeginChild("scrolling", ImVec2(0, 0), false, 0);
        // One pixel between lines keeps the text dense. The push needs its matching pop before the
        // child ends.
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 1));
        // The capture ends, and the text goes to the clipboard, with the
        // window.
        if (copy) ImGui::LogToClipboard(-1);
        DebugOverlay_ReadLog(ShowText, nullptr);
        // The cursor stands behind the last line now, and 1.0 puts that place at the bottom edge
        // of the view.
        if (window.scrollToBottom) ImGui::SetScrollHereY(1.0f);
        window.scrollToBottom = false;
        ImGui::PopStyleVar(1);
        ImGui::EndChild();
    }
    ImGui::End();
}

}  // namespace

namespace {

// The windows as made: each one's identity and nothing drawn yet.
void MakeLog(LogWindow* w)
{
    *w = LogWindow{};
    // No flag mask is set, so the window's open state isn't tied to the overlay's flag word.
    w->name = "Log";
    w->draw = DrawLog;
}

LogWindow* Log()
{
    // Made at the first call and kept for the run. The address never changes, which the host's
    // window list relies on, also when the window is reset in place.
    static LogWindow* window = [] {
        auto* w = new LogWindow;
        MakeLog(w);
        return w;
    }();
    return window;
}

}  // namespace

DebugOverlayWindow* DebugOverlay_LogWindow() { return Log(); }

// ---- Plots drawn with the draw list -------------------------------------

namespace {

// The default palette's first colours (0xAABBGGRR): lines that no
// palette of their own colours.
constexpr uint32_t kDefaultLineColours[] = {0xFFB0724Cu, 0xFF5284DDu, 0xFF6BA855u, 0xFF4E4EC4u, 0xFFB27281u,
                                            0xFF5B7093u, 0xFFC089DAu, 0xFF8C8C8Cu, 0xFF74B5CCu, 0xFFD0B564u};
constexpr int kDefaultLineCount = int(sizeof kDefaultLineColours / sizeof kDefaultLineColours[0]);

// A plot: a child region of the given size whose inner rectangle maps the
// axes limits, with a legend along its top right.
class Plot {
public:
    Plot(const char* id, ImVec2 size, double x0, double x1, double y0, double y1)
    {
        // A child that is clipped away reports false. draw_ then stays null, so callers must ask
        // Visible() before drawing.
        visible_ = ImGui::BeginChild(id, size, false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
        if (!visible_) return;
        draw_ = ImGui::GetWindowDrawList();
        const ImVec2 origin = ImGui::GetCursorScreenPos();
        const ImVec2 avail = ImGui::GetContentRegionAvail();
        draw_->AddRectFilled(origin, ImVec2(origin.x + avail.x, origin.y + avail.y),
                             ImGui::GetColorU32(ImGuiCol_FrameBg));
        // The margin is taken off on all four sides, so lines at the limits don't touch the edge
        // of the background.
        const float pad = 4.0f;
        min_ = ImVec2(origin.x + pad, origin.y + pad);
        max_ = ImVec2(origin.x + avail.x - pad, origin.y + avail.y - pad);
        x0_ = x0;
        // An empty or reversed range is widened to 1, here and for y, so Map never divides by
        // zero: limits 0 and 0 become 0 and 1.
        x1_ = x1 > x0 ? x1 : x0 + 1.0;
        y0_ = y0;
        y1_ = y1 > y0 ? y1 : y0 + 1.0;
        legendRight_ = max_.x;
        // Points outside the limits still map to screen positions; this rectangle cuts them off.
        draw_->PushClipRect(min_, max_, true);
    }
    ~Plot()
    {
        // The clip rectangle was pushed only for a visible plot, but EndChild has to match
        // BeginChild whatever that returned.
        if (visible_) draw_->PopClipRect();
        ImGui::EndChild();
    }
    // A copy's destructor would end the child region a second time.
    Plot(const Plot&) = delete;
    Plot& operator=(const Plot&) = delete;

    bool Visible() const { return visible_; }
    // Linear in both axes, with y turned over because screen coordinates grow downward: y0 lands
    // on the bottom edge. With x limits 0 to 10 and an inner rectangle from 100 to 300, x = 5
    // gives 200.
    ImVec2 Map(double x, double y) const
    {
        return ImVec2(float(min_.x + (x - x0_) / (x1_ - x0_) * (max_.x - min_.x)),
                      float(max_.y - (y - y0_) / (y1_ - y0_) * (max_.y - min_.y)));
    }
    ImDrawList* Draw() const { return draw_; }
    // Legend entries are laid out right to left in the order given: the
    // caller adds them last to first so that they read left to right.
    void LegendEntry(const char* label, uint32_t colour)
    {
        const float square = ImGui::GetTextLineHeight() * 0.6f;
        const float textWidth = ImGui::CalcTextSize(label).x;
        // Each entry is placed against the left end of the one before. With the right end at 300,
        // a text of 40 and a square of 8, this one starts at 248 and the next ends at 240.
        const float right = legendRight_;
        const float left = right - textWidth - square - 4.0f;
        const ImVec2 top(left, min_.y);
        draw_->AddRectFilled(ImVec2(left, top.y + 3.0f), ImVec2(left + square, top.y + 3.0f + square), colour);
        draw_->AddText(ImVec2(left + square + 3.0f, top.y), ImGui::GetColorU32(ImGuiCol_Text), label);
        legendRight_ = left - 8.0f;
    }
    // A line through the points of a ring read from `offset` on.
    void Line(const ImVec2* points, int count, int offset, uint32_t colour)
    {
        // Also keeps the modulo below from dividing by zero.
        if (count <= 0) return;
        for (int k = 0; k < count; ++k) {
            // Starts at the oldest point and wraps: 4 points with offset 3 are read as 3, 0, 1, 2,
            // so the line runs forward in time.
            const ImVec2& p = points[(offset + k) % count];
            draw_->PathLineTo(Map(p.x, p.y));
        }
        // A stroke needs at least two points, so a lone one is added twice.
        if (count == 1) draw_->PathLineTo(Map(points[0].x, points[0].y));
        draw_->PathStroke(colour, 0, 1.0f);
    }
    void Bar(double x0, double x1, uint32_t colour)
    {
        // The bar fills the middle 60 percent of the plot's height; the y limits play no part in
        // it.
        const float middle = (min_.y + max_.y) * 0.5f, half = (max_.y - min_.y) * 0.3f;
        const ImVec2 a = Map(x0, 0), b = Map(x1, 0);
        draw_->AddRectFilled(ImVec2(a.x, middle - half), ImVec2(b.x, middle + half), colour);
    }

private:
    bool visible_ = false;
    ImDrawList* draw_ = nullptr;
    ImVec2 min_, max_;
    double x0_ = 0, x1_ = 1, y0_ = 0, y1_ = 1;
    float legendRight_ = 0;
};

// Seconds of a section; one still open when the frame ended counts 0.
double Seconds(const DebugProfilerSection& s) { return s.end > s.start ? double(s.end - s.start) / 1000000.0 : 0.0; }

// The palettes of the first rebuilt frame of n sections: key 0 white, key
// i (0 < i < n - 1) section i's colour, key max(n - 1, 1) white; keys past
// it repeat the palette from key 1. The bar palette is the same list one
// key on.
void MakeColours(DebugFpsWindow& w, const DebugProfiler& p, int n)
{
    // The key that closes the palette. For n = 5 it is 4: keys 1 to 3 take sections 1 to 3, key 4
    // is white, and key 5 becomes 1 + 4 % 4 = 1 again. Fewer than two sections leave just the two
    // white keys.
    const int last = n >= 2 ? n - 1 : 1;
    auto key = [&](int k) -> uint32_t {
        if (k > last) k = 1 + (k - 1) % last;
        if (k == 0 || k == last) return 0xFFFFFFFFu;
        // k is below n - 1 here, so the section exists. Its colour has red and blue the other way
        // round from what Dear ImGui draws with.
        return DebugFps_SwapRedBlue(p.sections[k].colour);
    };
    for (int k = 0; k < kFpsColormapKeys; ++k) {
        w.fpsColours[k] = key(k);
        w.barColours[k] = key(k + 1);
    }
    // Keeps DebugFps_Record from making the palettes again when the number of sections changes
    // later, so colours hold steady.
    w.coloursMade = true;
}

// Halves the top byte and leaves the colour bytes alone: an alpha of 0xFF becomes 0x7F.
uint32_t HalfAlpha(uint32_t colour) { return (colour & 0x00FFFFFFu) | (((colour >> 24) / 2) << 24); }

void DrawFps(DebugOverlayWindow& base)
{
    auto& w = static_cast<DebugFpsWindow&>(base);
    const DebugProfiler& p = DebugProfiler_State();
    // The history is fed from the draw itself, so this call adds no points while the window is
    // closed. During the first skipped frames nothing is shown either.
    if (!DebugFps_Record(w, p, ImGui::GetIO().DeltaTime)) return;
    const int n = w.historyCount;
    int width = 0, height = 0;
    Device_BackBufferSize(&width, &height);
    ImGui::SetNextWindowSize(ImVec2(0.8f * float(width), -1.0f), ImGuiCond_Once);
    char title[256];
    DebugFps_Title(w, p, title);
    if (ImGui::Begin(title, &w.open, 0)) {
        ImGui::BeginGroup();
        ImGui::Checkbox("Stacked", &w.stacked);
        ImGui::SameLine(0, -1);
        ImGui::TextUnformatted("       ");
        ImGui::SameLine(0, -1);
        ImGui::SliderFloat("History", &w.historySeconds, 1.0f, 30.0f, "%.1f s", 0);
        ImGui::EndGroup();
        // Both plots share these: itemOf gives for each section its place in items, where sections
        // of the same name meet. DebugFps_Items clears and refills them on each call.
        std::vector<DebugFpsItem> items;
        std::vector<int> itemOf;
        {
            // The x axis ends at the present and reaches back as far as the slider says, so the
            // lines move left as time grows and older points are clipped.
            Plot plot("##Scrolling", ImVec2(-1, 200), w.time - w.historySeconds, w.time, 0.0, w.yMax);
            if (plot.Visible()) {
                const uint32_t totalColour = kDefaultLineColours[0];
                if (w.stacked) {
                    // The key offset of 1 passes over the palette's white key 0. The bar palette
                    // below is already shifted by one and takes 0, so the same place in either
                    // list gets the same colour.
                    DebugFps_Items(p, std::min(n, p.sectionCount), w.fpsColours, 1, &w.lineItems, &items, &itemOf);
                    // Section 0 stands for the whole frame and is drawn separately as the total.
                    // The histories of the others hold running sums, so drawing them as they are
                    // makes a stack.
                    for (int i = 1; i < int(itemOf.size()); ++i) {
                        const ScrollingBuffer& line = w.history[size_t(i)];
                        plot.Line(line.data.Data, line.data.Size, line.offset, items[size_t(itemOf[size_t(i)])].colour);
                    }
                }
                const ScrollingBuffer& total = w.history[0];
                plot.Line(total.data.Data, total.data.Size, total.offset, totalColour);
                // Added first and so placed at the far right; the stacked items then line up to
                // its left.
                plot.LegendEntry("FPS", totalColour);
                if (w.stacked)
                    for (size_t k = items.size(); k-- > 0;) plot.LegendEntry(items[k].name, items[k].colour);
            }
        }
        {
            // One horizontal bar of the frame's sections side by side, the
            // first at half its colour's alpha.
            Plot bars("##BarGraph", ImVec2(-1, 50), 0.0, 0.0334, -0.5, 0.5);
            if (bars.Visible()) {
                DebugFps_Items(p, std::min(n, p.sectionCount), w.barColours, 0, &w.barItems, &items, &itemOf);
                double at = 0.0;
                for (int i = 1; i < int(itemOf.size()); ++i) {
                    // Each bar begins where the last one ended: sections of 0.004 and 0.006
                    // seconds cover 0 to 0.004 and 0.004 to 0.010. A section of no length moves
                    // nothing.
                    const double d = Seconds(p.sections[i]);
                    const uint32_t colour = items[size_t(itemOf[size_t(i)])].colour;
                    bars.Bar(at, at + d, i == 1 ? HalfAlpha(colour) : colour);
                    at += d;
                }
                for (size_t k = items.size(); k-- > 0;) bars.LegendEntry(items[k].name, items[k].colour);
            }
        }
    }
    ImGui::End();
}

// Red sits in the lowest byte and alpha in the highest: 0xFF0000FF becomes (1, 0, 0, 1), opaque
// red.
ImVec4 Unpack(uint32_t colour)
{
    return ImVec4(float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                  float((colour >> 16) & 0xFF) / 255.0f, float(colour >> 24) / 255.0f);
}

void DrawAudio(DebugOverlayWindow& base)
{
    auto& w = static_cast<DebugAudioWindow&>(base);
    ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_Once);
    if (ImGui::Begin("Audio", &w.open, 0)) {
        ImGui::BeginChild("##Audio", ImVec2(0, 0), false, 0);
        // Refills the window's list of blocks before anything is plotted; the vector lives in the
        // window and is used again from draw to draw.
        Audio_DebugMixBlocks(w.blocks);
        std::vector<ImVec2> points;
        for (size_t i = 0; i < w.blocks.size(); ++i) {
            const AudioDebugBlock& block = w.blocks[i];
            // An empty block is passed over, but the labels use the index in the list, so the
            // others keep their numbers.
            if (block.samples.empty() || block.channels <= 0) continue;
            char label[32];
            std::snprintf(label, sizeof label, "mix%d", int(i));
            // A folded header skips the rest of the block, its samples included, so they don't
            // widen the plot range.
            if (!ImGui::CollapsingHeader(label, nullptr, ImGuiTreeNodeFlags_DefaultOpen)) continue;
            char id[32];
            std::snprintf(id, sizeof id, "##mix%d", int(i));
            // The range is taken before this draw's samples widen it.
            Plot plot(id, ImVec2(-1, 200), 0.0, double(block.frames > 1 ? block.frames - 1 : 1), w.plotMin, w.plotMax);
            for (int c = 0; c < block.channels; ++c) {
                // Every frame of the block, one line per channel.
                points.resize(size_t(block.frames));
                // Reading a sample through DebugAudio_MixPoint also widens the window's plot
                // range, which the next plot made will use.
                for (int k = 0; k < block.frames; ++k)
                    points[size_t(k)] = ImVec2(float(k), DebugAudio_MixPoint(w, block, k, c));
                // Tested after the samples were read, so a plot scrolled out of view still counts
                // towards the range.
                if (!plot.Visible()) continue;
                plot.Line(points.data(), int(points.size()), 0, kDefaultLineColours[c % kDefaultLineCount]);
            }
            if (plot.Visible())
                for (int c = block.channels - 1; c >= 0; --c) {
                    char channel[32];
                    std::snprintf(channel, sizeof channel, "ch%d", c);
                    plot.LegendEntry(channel, kDefaultLineColours[c % kDefaultLineCount]);
                }
        }
        if (ImGui::BeginTable("##AudioTable", 8, 0, ImVec2(0, 0), 0)) {
            const struct {
                const char* label;
                float width;
            } columns[] = {{"source", 50}, {"buffer", 50}, {"numProcessed", 50}, {"numQueued", 50},
                           {"gain", 50},   {"name", 0},    {"pos", 100}};
            // A width of 0 leaves the column to fit its contents.
            for (const auto& c : columns) ImGui::TableSetupColumn(c.label, ImGuiTableColumnFlags_WidthFixed, c.width, 0);
            ImGui::TableHeadersRow();
            Audio_DebugSources(w.sources);
            DebugAudioRow row;
            for (const AudioDebugSource& source : w.sources) {
                // A source that isn't playing, paused or stopped gets no row. The row record is
                // reused, so it must not be shown when this returns false.
                if (!DebugAudio_Row(source, row)) continue;
                const ImVec4 colour = Unpack(row.colour);
                ImGui::TableNextRow(0, 0);
                for (const std::string& cell : row.cells) {
                    ImGui::TableNextColumn();
                    // The cell goes in as an argument because the name in it may hold percent
                    // signs.
                    ImGui::TextColored(colour, "%s", cell.c_str());
                }
                ImGui::TableNextColumn();
            }
            // Unlike End and EndChild, this may be called only when BeginTable returned true.
            ImGui::EndTable();
        }
        ImGui::EndChild();
    }
    ImGui::End();
}

}  // namespace

// Grows until maxSize points are held, then overwrites the oldest and moves offset on to the next
// oldest. With maxSize 3 the fourth point replaces slot 0 and offset becomes 1, so reading from
// there gives points 2, 3, 4.
void ScrollingBuffer::AddPoint(float x, float y)
{
    if (data.Size < maxSize) {
        data.push_back(ImVec2(x, y));
        return;
    }
    data[offset] = ImVec2(x, y);
    offset = (offset + 1) % maxSize;
}

// Merges sections of equal name into one item and picks its colour by the name's place in `known`.
// That list outlives the call and only grows, so a name keeps its colour when other sections come
// and go. Section 0 is left out. The items hold the sections' own name pointers, not copies, so
// they serve for the current draw.
void DebugFps_Items(const DebugProfiler& p, int n, const uint32_t* palette, int keyOffset,
                    std::vector<std::string>* known, std::vector<DebugFpsItem>* items, std::vector<int>* itemOf)
{
    items->clear();
    // At least one element even for n = 0, so callers can loop from 1 to the size without a
    // special case.
    itemOf->assign(size_t(std::max(n, 1)), 0);
    for (int i = 1; i < n; ++i) {
        const char* name = p.sections[i].name ? p.sections[i].name : "";
        size_t k = 0;
        // The names are the callers' constant texts: most repeats are the
        // same pointer.
        while (k < items->size() && (*items)[k].name != name && std::strcmp((*items)[k].name, name) != 0) ++k;
        if (k == items->size()) {
            size_t key = 0;
            while (key < known->size() && (*known)[key] != name) ++key;
            if (key == known->size()) known->emplace_back(name);
            // Names beyond the palette's size wrap round and share colours with earlier ones.
            items->push_back({name, palette[(key + size_t(keyOffset)) % kFpsColormapKeys]});
        }
        (*itemOf)[size_t(i)] = int(k);
    }
}

// Alpha and green stay in place while the outer two colour bytes change sides: 0xFF112233 becomes
// 0xFF332211.
uint32_t DebugFps_SwapRedBlue(uint32_t colour)
{
    return (colour & 0xFF00FF00u) | ((colour & 0xFFu) << 16) | ((colour >> 16) & 0xFFu);
}

double DebugFps_RaiseAxis(double yMax, double sum)
{
    // Frames of a thirtieth of a second or longer don't move the axis, so a single long stall
    // can't flatten the plot for good. Written as a negation, the test turns away NaN as well.
    if (!(sum < 1.0 / 30.0)) return yMax;
    // Single precision, as the axis is stepped: 0 for a sum of 0.
    const float m = std::pow(10.0f, std::ceil(std::log10(float(sum))));
    // The axis steps up to the next power of ten and never comes down: a sum of 0.004 has a
    // logarithm of about -2.4, rounded up to -2, which gives 0.01; a sum of 0.02 gives 0.1.
    return double(m) > yMax ? double(m) : yMax;
}

bool DebugFps_Record(DebugFpsWindow& w, const DebugProfiler& p, float step)
{
    // The first calls are just counted down and record nothing; the false result keeps DrawFps
    // from showing the window.
    if (w.skipFrames > 0) {
        --w.skipFrames;
        return false;
    }
    const int n = std::clamp(p.sectionCount, 0, kDebugProfilerSections);
    // One history per section, matched by index. When the count changes the indices may mean other
    // sections, so all the lines start anew.
    if (!w.hasHistory || w.historyCount != n) {
        w.history.clear();
        w.history.resize(size_t(n));
        w.historyCount = n;
        w.hasHistory = true;
        if (!w.coloursMade) MakeColours(w, p, n);
    }
    w.time += step;
    if (n > 0) w.history[0].AddPoint(w.time, float(Seconds(p.sections[0])));
    double sum = 0.0;
    // Stores the running sum, not the section's own time: sections of 0.002 and 0.003 seconds are
    // recorded as 0.002 and 0.005. Section 0 is kept out of the sum, as it has its own line.
    for (int i = 1; i < n; ++i) {
        sum += Seconds(p.sections[i]);
        w.history[size_t(i)].AddPoint(w.time, float(sum));
    }
    w.yMax = DebugFps_RaiseAxis(w.yMax, sum);
    return true;
}

void DebugFps_Title(const DebugFpsWindow& w, const DebugProfiler& p, char (&out)[256])
{
    // A rate past the integers (a frame of no measured length) shows 0.
    const float rate = p.frameRate;
    // Converting a float outside int's range is undefined, so it is tested first; NaN fails both
    // comparisons and shows 0 too.
    const int fps = rate > -2147483648.0f && rate < 2147483648.0f ? int(rate) : 0;
    // Dear ImGui identifies a window by the part from "###" on. The figures in front can change
    // each frame while the window keeps its place and size.
    std::snprintf(out, sizeof out, "FPS - tswaps=%d, vbatches=%d, %dfps###%s", int(p.tswaps), int(p.vbatches), fps,
                  w.name);
}

float DebugAudio_MixPoint(DebugAudioWindow& w, const AudioDebugBlock& block, int index, int channel)
{
    float y = 0.0f;
    // Samples are interleaved by channel: frame 10, channel 1 of a stereo block with 2 bytes a
    // sample starts at (10 * 2 + 1) * 2 = 42. A negative index would wrap here, so the test below
    // comes before the offset is used.
    const size_t at = (size_t(index) * size_t(block.channels) + size_t(channel)) * size_t(block.bytesPerSample);
    if (index >= 0 && channel >= 0 && at + size_t(block.bytesPerSample) <= block.samples.size()) {
        if (block.bytesPerSample == 2) {
            int16_t v;
            // Copied out bytewise because the block is plain bytes with no promise of alignment.
            std::memcpy(&v, &block.samples[at], 2);
            // Brings 16-bit samples to the range of the 4-byte ones, which are floats already:
            // -32768 becomes -1 and 16384 becomes 0.5. Other sample sizes plot as 0.
            y = float(v) * (1.0f / 32768.0f);
        } else if (block.bytesPerSample == 4) {
            std::memcpy(&y, &block.samples[at], 4);
        }
    }
    // The range only ever widens, and a NaN sample fails both comparisons and leaves it alone.
    if (double(y) < double(w.plotMin)) w.plotMin = y;
    if (double(y) > double(w.plotMax)) w.plotMax = y;
    return y;
}

bool DebugAudio_Row(const AudioDebugSource& s, DebugAudioRow& row)
{
    // The colours have red in the low byte: white for playing, yellow for paused, red for stopped.
    // In other states the row is left as it was and false is returned.
    switch (s.state) {
    case AL_PLAYING: row.colour = 0xFFFFFFFFu; break;
    case AL_PAUSED: row.colour = 0xFF00FFFFu; break;
    case AL_STOPPED: row.colour = 0xFF0000FFu; break;
    default: return false;
    }
    char text[64];
    // One buffer serves all the numeric cells, since each text is copied into its cell before the
    // next is formatted.
    auto cell = [&](int i, const char* format, auto value) {
        std::snprintf(text, sizeof text, format, value);
        row.cells[i] = text;
    };
    cell(0, "%d", int(s.id));
    // -1 stands for no buffer, also when the voice is idle and the source still has one attached.
    cell(1, "%d", s.voiceActive && s.hasBuffer ? int(s.bufferId) : -1);
    cell(2, "%d", int(s.buffersProcessed));
    cell(3, "%d", int(s.buffersQueued));
    // Truncated toward zero; a gain past the integers shows 0.
    const double gain = double(s.appliedGain) * 65536.0;
    cell(4, "%d", gain > -2147483648.0 && gain < 2147483648.0 ? int(gain) : 0);
    // The name is the game's: padded, never read as a format.
    std::string name = s.voiceActive && s.hasName ? s.bufferName : std::string("none");
    // Short names are filled with blanks to 10 characters, "none" getting six; longer ones stay
    // whole.
    if (name.size() < 10) name.append(10 - name.size(), ' ');
    row.cells[5] = std::move(name);
    // Eight hexadecimal digits: an offset of 4096 shows as 00001000.
    cell(6, "%08x", unsigned(s.sampleOffset));
    return true;
}

namespace {

void MakeFps(DebugFpsWindow* w)
{
    *w = DebugFpsWindow{};
    // The name also forms the fixed part of the window's title in DebugFps_Title, by which Dear
    // ImGui knows the window.
    w->name = "FPS";
    // The mask carries the overlay bit beside the window's own, so writing back an open window
    // keeps the overlay on. The host ignores the shared bit when it decides whether the window is
    // open.
    w->flagMask = kOverlayOn | kOverlayFrameStats;
    w->draw = DrawFps;
}

void MakeAudio(DebugAudioWindow* w)
{
    *w = DebugAudioWindow{};
    w->name = "Audio";
    w->flagMask = kOverlayOn | kOverlayAudio;
    w->draw = DrawAudio;
}

}  // namespace

DebugFpsWindow* DebugOverlay_FpsWindow()
{
    // Built on the first call and never freed; later calls hand out the same window with its
    // history.
    static DebugFpsWindow* window = [] {
        auto* w = new DebugFpsWindow;
        MakeFps(w);
        return w;
    }();
    return window;
}

DebugAudioWindow* DebugOverlay_AudioWindow()
{
    // Kept for the run like the other windows, so its plot range lasts from one draw to the next
    // until a reset.
    static DebugAudioWindow* window = [] {
        auto* w = new DebugAudioWindow;
        MakeAudio(w);
        return w;
    }();
    return window;
}

// Assigns fresh values in place, so pointers handed out earlier stay good while history, plot
// range and open state go. The next links are cleared too, so a list still holding these windows
// would be cut; DebugOverlay_Shutdown drops its list first.
void DebugOverlay_ResetWindows()
{
    MakeLog(Log());
    MakeFps(DebugOverlay_FpsWindow());
    MakeAudio(DebugOverlay_AudioWindow());
}
