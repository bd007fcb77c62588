// The profiler's output: the text report file. (Its serialised collection
// for the remote debugger is written beside the debugger link.)
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "host/Console.h"
#include "host/Profiler.h"
#include "host/Profiler_State.h"
#include "platform/Platform_System.h"

namespace {

// Writes the profile as text: Dump opens the file, fills the code-name cache if needed, prints the
// frame totals, then one row for each entry Merge returns. Merge folds the call tree by key,
// EntryName turns a key into a printable name, and Line formats each row. Apart from that cache,
// the shared state is only read.
struct MergedEntry {
    uint32_t key;
    uint64_t calls;
    uint64_t totalTime;
};

void MakeCodeNames(ProfilerState& p)
{
    // The flag is set even when no source is installed, so later dumps reuse the empty list and
    // code sections print as "<?>".
    p.codeNames.clear();
    if (const auto codeNames = Profiler_Sources().codeNames) codeNames(&p.codeNames);
    p.codeNamesMade = true;
}

std::string EntryName(const ProfilerState& p, uint32_t key)
{
    // The kind sits in the top 4 bits: key 0x10000005 splits into kind 1 and id 5, the code entry
    // at index 5.
    const int kind = int(key >> 28);
    const int id = int(key & 0x0FFFFFFFu);
    if (kind == Profiler::kKindRunner) {
        const char* name = Profiler::SectionName(id);
        return name ? "[" + std::string(name) + "]" : "<?>";
    }
    if (kind == Profiler::kKindCode) {
        // The names are a snapshot, so an id past its end is possible and must not index the
        // vector.
        if (id >= int(p.codeNames.size()) || p.codeNames[size_t(id)].empty()) return "<?>";
        return p.codeNames[size_t(id)];
    }
    if (kind == Profiler::kKindBuiltin && id < p.builtinCount && Profiler_Sources().builtinName) {
        const char* name = Profiler_Sources().builtinName(id);
        if (name && *name) return name;
    }
    return "<?>";
}

// Nodes with the same key anywhere in the tree become one entry (the root
// excepted), largest total time first.
std::vector<MergedEntry> Merge(const ProfilerState& p)
{
    std::vector<MergedEntry> merged;
    // Starts past the root: its key 0 equals that of builtin 0 and would be merged with it.
    for (size_t i = 1; i < p.nodes.size(); ++i) {
        const ProfilerNode& node = p.nodes[i];
        auto at = std::find_if(merged.begin(), merged.end(), [&](const MergedEntry& e) { return e.key == node.key; });
        if (at == merged.end()) {
            merged.push_back(MergedEntry{node.key, node.calls, node.totalTime});
        } else {
            // A section under two parents with 3 calls in 600 us and 1 call in 200 us becomes one
            // entry of 4 calls and 800 us.
            at->calls += node.calls;
            at->totalTime += node.totalTime;
        }
    }
    // Being stable, the sort leaves entries of equal time in the order the tree first showed them.
    std::stable_sort(merged.begin(), merged.end(),
                     [](const MergedEntry& a, const MergedEntry& b) { return a.totalTime > b.totalTime; });
    return merged;
}

// One report line: formatted into a 1022-byte buffer, then a newline.
void Line(FILE* file, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Line(FILE* file, const char* fmt, ...)
{
    char text[1022];
    va_list args;
    va_start(args, fmt);
    // Longer text is cut to 1021 characters; the newline is written separately, so a cut row still
    // ends.
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    std::fputs(text, file);
    std::fputc('\n', file);
}

// Averages over no frames or no calls are 0, not a division by zero.
double Per(double amount, double count) { return count > 0.0 ? amount / count : 0.0; }

}  // namespace

void Profiler::Dump()
{
    ProfilerState& p = Profiler_State();
    DebugConsole.Output("Dumping profile data to %s\n", p.dumpFile.c_str());
    // Mode "w" empties an existing file, so each dump replaces the previous report.
    FILE* file = std::fopen(p.dumpFile.c_str(), "w");
    if (!file) {
        DebugConsole.Output("...FAILED to open file\n");
        return;
    }
    if (!p.codeNamesMade) MakeCodeNames(p);

    const double frames = double(p.frameCount);
    const char* gameFile = Profiler_Sources().gameFile ? Profiler_Sources().gameFile() : "";
    // The format's own newline plus Line's leaves a blank row under the title.
    Line(file, "%s (%s)\n", gameFile, Platform_OSName().c_str());
    Line(file, "%-30s %d", "Frame Count:", p.frameCount);
    Line(file, "%-30s %d", "Frame total ms:", int(p.totalFrameTime / 1000));
    Line(file, "%-30s %.2f", "Average frame time(ms):", Per(double(p.totalFrameTime) / 1000.0, frames));
    Line(file, "%-30s %.2f", "Average step time(ms):", Per(double(p.totalStepTime) / 1000.0, frames));
    Line(file, "%s", "");
    Line(file, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    for (const MergedEntry& e : Merge(p)) {
        // Times are held in microseconds, hence the 0.001. With 6000 us and 3 calls over 2 frames
        // the row reads 3.000 ms per frame, 2.000 ms per call and 1.500 calls per frame.
        Line(file, "%-50s %-12.3f %-12.3f %.3f", EntryName(p, e.key).c_str(),
             Per(double(e.totalTime), frames) * 0.001, Per(double(e.totalTime), double(e.calls)) * 0.001,
             Per(double(e.calls), frames));
    }
    std::fclose(file);
}
