// The debug overlay's switch word and its text services. Subsystems at any
// layer draw their diagnostic pages with these calls; the drawing itself
// belongs to the draw layer, which installs it at start-up. Until then
// the calls draw nothing. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint32_t {
    kOverlayFrameStats = 0x02,         // the frame-statistics window
    kOverlayAudio = 0x10,              // the audio window
    kOverlayAudioSyncGroups = 0x20,    // the audio sync-group page
    kOverlayTextureGroups = 0x80,      // the texture-group page
    kOverlayOn = 0x40000000,           // set with every bit a script sets
};

uint32_t DebugOverlay_Flags();
void DebugOverlay_SetFlags(uint32_t flags);

// The overlay's console text: every console message once the overlay is
// set up (the consoles' hook), from any thread; only Clear empties it.
// The reader sees the whole text under the buffer's lock.
// The log keeps at most this many bytes, dropping its oldest lines.
inline constexpr size_t kDebugOverlayLogCap = size_t(1) << 20;
void DebugOverlay_AppendLog(const char* text);
void DebugOverlay_ReadLog(void (*read)(const char* begin, const char* end, void* user), void* user);
void DebugOverlay_ClearLog();

// What the draw layer provides: text in the debug font (at most max
// characters, scaled; returns the width drawn), a filled rectangle, the
// width of a text, and the row spacing.
struct DebugTextDrawer {
    int32_t (*drawText)(float x, float y, float xscale, float yscale, uint32_t colour, const char* text,
                        int32_t max) = nullptr;
    void (*drawRect)(float x, float y, float width, float height, uint32_t colour) = nullptr;
    int32_t (*textWidth)(const char* text, int32_t max) = nullptr;
    float lineHeight = 14.0f;
};
void Debug_SetTextDrawer(const DebugTextDrawer& drawer);

// printf-formatted text with a one-pixel outline (four copies offset
// diagonally, then the text on top); colours 0xAABBGGRR. Returns the
// text's width plus 2; 0 and nothing drawn for a null format.
int32_t Debug_DrawTextf(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void Debug_DrawRect(float x, float y, float width, float height, uint32_t colour);
int32_t Debug_TextWidth(const char* text, int32_t max);
// The debug font's row spacing (14 until the drawer is installed).
float Debug_LineHeight();
