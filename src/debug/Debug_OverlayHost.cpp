// The on-screen debug overlay's host (Debug_OverlayHost.h).
#include "debug/Debug_OverlayHost.h"
#include "debug/Debug_OverlayWindows.h"

#include <imgui.h>

#include <cstdio>

#include "data/GameFile_Image.h"
#include "data/Game_File.h"
#include "draw/Debug_OverlayPass.h"
#include "file/Options.h"
#include "graphics/D3DTexture.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Frame.h"
#include "host/Console.h"
#include "host/Debug_Overlay.h"
#include "host/Debug_Profiler.h"
#include "instance/Builtin_Variable_Values.h"
#include "io/IO_WindowInput.h"
#include "platform/Platform_Device.h"
#include "sprite/Texture_Device.h"

namespace {

// Runs one Dear ImGui frame inside each engine frame and draws the result through the engine's
// vertex batches. DebugOverlay_Init makes the context, lists the windows and hooks NewFrame and
// OverlayPass into the frame profiler: the first feeds size, time and input and opens a frame, the
// second draws the menu and windows, renders and closes it. imguiFrameOpen carries the pairing
// between the two. A window's open state and the overlay's flag word are copied into each other
// around the drawing, so either side can open or close a window. DebugOverlay_Shutdown undoes the
// set-up, after which Init can run again.
struct Host {
    bool imguiReady = false;
    bool imguiFrameOpen = false;
    DebugOverlayWindow* windowList = nullptr;
    D3DTexture* fontTexture = nullptr;  // owned; outlives the texture table
};
// The one state record of the overlay, set back to Host{} at shutdown. The list links windows
// owned elsewhere, so dropping the record frees none of them.
Host g_host;

// The built-in 24-byte vertex.
struct BuiltinVertex {
    // The order of the fields is the layout handed to the batch: 8 bytes of texture position, 4 of
    // colour, 12 of position, 24 in all. DebugOverlay_RenderDrawData fills it by position and
    // passes 24 as the stride, so a changed field has to be changed there too.
    float u, v;
    uint32_t colour;
    float x, y, z;
};

// Dear ImGui refuses a time step of 0 after its first frame; the engine's
// first step, and steps driven by hand, measure none.
constexpr float kSmallestStep = 1e-6f;

// Dear ImGui's font atlas as a device texture of its own, in no slot of the
// texture table (the game's textures and what the debugger lists keep
// their ids); tried again each frame until one is made.
void MakeFontTexture(ImGuiIO& io)
{
    // Asking for the pixels also builds the atlas, which Dear ImGui needs before its first frame
    // can begin. This is why NewFrame calls here ahead of ImGui::NewFrame.
    if (!g_host.fontTexture) {
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        const TextureDevice& device = Texture_Device();
        // Four bytes a pixel, widened before the product: an atlas of 512 by 64 gives 131072.
        const int64_t length = int64_t(width) * height * 4;
        if (pixels && width > 0 && height > 0 && device.create) {
            D3DTexture* texture = device.create(width, height, 0, kTexFormatRGBA8);
            // A texture whose fill failed is given back and counted as none, so the next frame
            // starts over instead of drawing text from an unfilled one.
            if (texture && device.fill && !device.fill(texture, pixels, length, width, height, kTexFormatRGBA8)) {
                if (device.destroy) device.destroy(texture);
                texture = nullptr;
            }
            g_host.fontTexture = texture;
        }
    }
    // Set on each call, also to null while there is no texture, so that Dear ImGui's font draws
    // name the present texture.
    io.Fonts->SetTexID(static_cast<ImTextureID>(g_host.fontTexture));
}

// The frame begin's share: input, display and time step for a new Dear
// ImGui frame. A frame begun while the overlay is off stays open (and no
// input is fed) until an end with the overlay on renders it.
void NewFrame()
{
    // An open frame must be rendered before another begins, so a second begin in a row changes
    // nothing.
    if (!g_host.imguiReady || g_host.imguiFrameOpen) return;
    ImGuiIO& io = ImGui::GetIO();
    int width = 0, height = 0;
    Device_BackBufferSize(&width, &height);
    io.DisplaySize = ImVec2(float(width), float(height));
    const auto stepDelta = BuiltinVar_FrameSource().stepDelta;
    // The step is counted in microseconds and Dear ImGui wants seconds: 16667 becomes about
    // 0.0167. With no step source it is 0, which the next line raises to the smallest step.
    const float step = float(double(stepDelta ? stepDelta() : 0) / 1000000.0);
    io.DeltaTime = step > kSmallestStep ? step : kSmallestStep;
    io.MousePos = ImVec2(float(IO_DeviceMouseRawX(0)), float(IO_DeviceMouseRawY(0)));
    // Dear ImGui's slots 0, 1 and 2 are the left, right and middle buttons; the engine's numbers
    // for the three start at 1.
    io.MouseDown[0] = IO_MouseButtonDown(1, 0);
    io.MouseDown[1] = IO_MouseButtonDown(2, 0);
    io.MouseDown[2] = IO_MouseButtonDown(3, 0);
    // The key state is polled whole each frame, so releases need no event of their own. Codes
    // without a mapping are passed over, or they would all write to slot 0.
    for (uint32_t k = 0; k < 256; ++k) {
        const OverlayKey key = DebugOverlay_VirtualKeyToImGuiKey(k);
        if (key != OverlayKey::None) io.KeysDown[int(key)] = IO_KeyDown(int(k));
    }
    MakeFontTexture(io);
    ImGui::NewFrame();
    g_host.imguiFrameOpen = true;
}

// The frame end's share while the overlay is on: the menu bar, the open
// windows, and the drawing; the windows' open states go back to the word.
void OverlayPass()
{
    // With the flag word at 0 the frame is left open on purpose: imguiFrameOpen stays true and
    // NewFrame waits until a pass renders it.
    if (!g_host.imguiReady || !g_host.imguiFrameOpen || DebugOverlay_Flags() == 0) return;
    // The word is read into the windows before the menu is built, so a bit changed elsewhere shows
    // in this frame. The overlay bit is masked out, otherwise turning the overlay on would open
    // each window whose mask carries it. Windows without a mask keep their own state.
    for (DebugOverlayWindow* w = g_host.windowList; w; w = w->next)
        if (w->flagMask) w->open = (w->flagMask & DebugOverlay_Flags() & ~kOverlayOn) != 0;
    if (ImGui::BeginMainMenuBar()) {
        if (ImGui::BeginMenu("Debug", true)) {
            // The menu item flips the window's open field directly. The drawing loop comes later,
            // so a window picked here appears in the same frame.
            for (DebugOverlayWindow* w = g_host.windowList; w; w = w->next) ImGui::MenuItem(w->name, nullptr, &w->open);
            ImGui::EndMenu();
        }
        // The captions start 400 pixels from the bar's right end, whatever the menu's width.
        ImGui::SameLine(ImGui::GetWindowWidth() - 400, -1);
        ImGui::TextUnformatted(DebugOverlay_RunnerCaption().c_str());
        if (g_GameFile.header.record) {
            ImGui::SameLine(0, -1);
            ImGui::TextUnformatted(DebugOverlay_GameCaption().c_str());
        }
        ImGui::EndMainMenuBar();
    }
    // A window's own close button may clear its open field during this loop; the copy back to the
    // flag word below has to follow it.
    for (DebugOverlayWindow* w = g_host.windowList; w; w = w->next)
        if (w->open && w->draw) w->draw(*w);
    // Render ends the frame and makes the draw data, which stays valid until the next
    // ImGui::NewFrame; it is drawn at once.
    ImGui::Render();
    DebugOverlay_RenderDrawData(ImGui::GetDrawData());
    g_host.imguiFrameOpen = false;
    // Read afresh after the windows have drawn, so bits changed meanwhile that belong to no listed
    // window are kept.
    uint32_t flags = DebugOverlay_Flags();
    for (DebugOverlayWindow* w = g_host.windowList; w; w = w->next) {
        if (!w->flagMask) continue;
        // An open window sets its whole mask, a closed one clears its mask without the overlay
        // bit. Closing the statistics window thus leaves the menu bar on the screen.
        flags = w->open ? flags | w->flagMask : flags & ~(w->flagMask & ~kOverlayOn);
    }
    DebugOverlay_SetFlags(flags);
}

}  // namespace

void DebugOverlay_Init()
{
    // The guard makes a repeated call do nothing, so the windows and hooks are set up once until a
    // shutdown.
    if (!g_host.imguiReady) {
        // Compares the sizes of Dear ImGui's structures in the header used here with those the
        // library was built with.
        IMGUI_CHECKVERSION();
        ImGui::CreateContext(nullptr);
        ImGui::StyleColorsDark(nullptr);
        ImGuiIO& io = ImGui::GetIO();
        // Dear ImGui keeps its window places in its own settings file,
        // "imgui.ini" in the working folder.
        io.BackendPlatformName = "imgui_impl_DV";
        io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
        io.BackendRendererName = "imgui_impl_dv_gfx";
        // A promise that the renderer adds each command's VtxOffset to its indices, as
        // DebugOverlay_RenderDrawData does. Dear ImGui may then put more than 65536 vertices in
        // one list although its indices have 16 bits by default.
        io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        // The keys this version of Dear ImGui asks for by name.
        const struct {
            ImGuiKey imgui;
            OverlayKey key;
        } named[] = {
            {ImGuiKey_Tab, OverlayKey::Tab},           {ImGuiKey_LeftArrow, OverlayKey::LeftArrow},
            {ImGuiKey_RightArrow, OverlayKey::RightArrow}, {ImGuiKey_UpArrow, OverlayKey::UpArrow},
            {ImGuiKey_DownArrow, OverlayKey::DownArrow}, {ImGuiKey_PageUp, OverlayKey::PageUp},
            {ImGuiKey_PageDown, OverlayKey::PageDown},   {ImGuiKey_Home, OverlayKey::Home},
            {ImGuiKey_End, OverlayKey::End},             {ImGuiKey_Insert, OverlayKey::Insert},
            {ImGuiKey_Delete, OverlayKey::Delete},       {ImGuiKey_Backspace, OverlayKey::Backspace},
            {ImGuiKey_Space, OverlayKey::Space},         {ImGuiKey_Enter, OverlayKey::Enter},
            {ImGuiKey_Escape, OverlayKey::Escape},       {ImGuiKey_A, OverlayKey::A},
            {ImGuiKey_C, OverlayKey::C},                 {ImGuiKey_V, OverlayKey::V},
            {ImGuiKey_X, OverlayKey::X},                 {ImGuiKey_Y, OverlayKey::Y},
            {ImGuiKey_Z, OverlayKey::Z},
        };
        // KeyMap tells Dear ImGui which slot of KeysDown holds each key it knows by name. NewFrame
        // writes the slots by the same OverlayKey values, so the two must stay in step.
        for (const auto& n : named) io.KeyMap[n.imgui] = int(n.key);
        g_host.imguiReady = true;
        Console_Settings().overlayLogHook = DebugOverlay_AppendLog;
        DebugOverlay_AddWindow(DebugOverlay_FpsWindow());
        DebugOverlay_AddWindow(DebugOverlay_LogWindow());
        DebugOverlay_AddWindow(DebugOverlay_AudioWindow());
        // The frame hooks go in once the context and the windows exist, since both functions use
        // them.
        DebugProfiler_SetOverlayHooks(NewFrame, OverlayPass);
        IO_SetCharObserver(DebugOverlay_AddInputCharacter);
    }
}

// The texture goes back through the device's own destroy function, and Dear ImGui's font id is
// cleared with it so that it doesn't keep a pointer to a freed texture.
void DebugOverlay_ReleaseFont()
{
    if (g_host.fontTexture && Texture_Device().destroy) Texture_Device().destroy(g_host.fontTexture);
    g_host.fontTexture = nullptr;
    if (g_host.imguiReady) ImGui::GetIO().Fonts->SetTexID(nullptr);
}

void DebugOverlay_Shutdown()
{
    if (!g_host.imguiReady) return;
    // Must come before the context is destroyed and the ready flag cleared, as it still reaches
    // into the context to clear the font id.
    DebugOverlay_ReleaseFont();
    // The hooks are taken out before the context goes; a frame begun in between would call into a
    // destroyed context.
    DebugProfiler_SetOverlayHooks(nullptr, nullptr);
    IO_SetCharObserver(nullptr);
    // The console hook is cleared only if it is still this overlay's own; one set by somebody else
    // since stays.
    if (Console_Settings().overlayLogHook == DebugOverlay_AppendLog) Console_Settings().overlayLogHook = nullptr;
    ImGui::DestroyContext(nullptr);
    g_host = Host{};
    // Resetting a window also wipes its next link, so it waits until the list has been dropped
    // above.
    DebugOverlay_ResetWindows();
}

void DebugOverlay_AddWindow(DebugOverlayWindow* window)
{
    if (!window) return;
    // The walk keeps the address of the link rather than of the window, so an empty list and the
    // end of a long one are handled alike. A window already listed is left where it is; linking it
    // twice would turn the list into a ring.
    DebugOverlayWindow** tail = &g_host.windowList;
    while (*tail) {
        if (*tail == window) return;
        tail = &(*tail)->next;
    }
    // A window kept from an earlier list may still carry an old link, which would drag its former
    // neighbours in.
    window->next = nullptr;
    *tail = window;
}

OverlayKey DebugOverlay_VirtualKeyToImGuiKey(uint32_t code)
{
    // The ranges below count on OverlayKey listing digits, letters, keypad digits and function
    // keys in unbroken order. Code 67, for instance, is A + 2, which is C.
    auto from = [](OverlayKey first, uint32_t offset) { return OverlayKey(int32_t(first) + int32_t(offset)); };
    if (code >= 48 && code <= 57) return from(OverlayKey::Key0, code - 48);
    if (code >= 65 && code <= 90) return from(OverlayKey::A, code - 65);
    if (code >= 96 && code <= 105) return from(OverlayKey::Keypad0, code - 96);
    if (code >= 112 && code <= 123) return from(OverlayKey::F1, code - 112);
    // The generic Shift, Ctrl and Alt codes 16 to 18 have no case and give None; the left and
    // right variants, 160 to 165, are mapped instead.
    switch (code) {
    case 8: return OverlayKey::Backspace;
    case 9: return OverlayKey::Tab;
    case 13: return OverlayKey::Enter;
    case 19: return OverlayKey::Pause;
    case 27: return OverlayKey::Escape;
    case 32: return OverlayKey::Space;
    case 33: return OverlayKey::PageUp;
    case 34: return OverlayKey::PageDown;
    case 35: return OverlayKey::End;
    case 36: return OverlayKey::Home;
    case 37: return OverlayKey::LeftArrow;
    case 38: return OverlayKey::UpArrow;
    case 39: return OverlayKey::RightArrow;
    case 40: return OverlayKey::DownArrow;
    case 44: return OverlayKey::PrintScreen;
    case 45: return OverlayKey::Insert;
    case 46: return OverlayKey::Delete;
    case 91: return OverlayKey::LeftSuper;
    case 92: return OverlayKey::RightSuper;
    case 106: return OverlayKey::KeypadMultiply;
    case 107: return OverlayKey::KeypadAdd;
    case 109: return OverlayKey::KeypadSubtract;
    case 110: return OverlayKey::KeypadDecimal;
    case 111: return OverlayKey::KeypadDivide;
    case 160: return OverlayKey::LeftShift;
    case 161: return OverlayKey::RightShift;
    case 162: return OverlayKey::LeftCtrl;
    case 163: return OverlayKey::RightCtrl;
    case 164: return OverlayKey::LeftAlt;
    case 165: return OverlayKey::RightAlt;
    case 186: return OverlayKey::Semicolon;
    case 187: return OverlayKey::Equal;
    case 188: return OverlayKey::Comma;
    case 189: return OverlayKey::Minus;
    case 190: return OverlayKey::Period;
    case 191: return OverlayKey::Slash;
    case 192: return OverlayKey::GraveAccent;
    case 219: return OverlayKey::LeftBracket;
    case 220: return OverlayKey::Backslash;
    case 221: return OverlayKey::RightBracket;
    case 222: return OverlayKey::Apostrophe;
    default: return OverlayKey::None;
    }
}

void DebugOverlay_AddInputCharacter(uint32_t character)
{
    // Typed text arrives here apart from the key states that NewFrame polls. Characters that come
    // before the context exists are dropped.
    if (g_host.imguiReady && ImGui::GetCurrentContext()) ImGui::GetIO().AddInputCharacter(character);
}

std::string DebugOverlay_RunnerCaption()
{
    char text[64];
    std::snprintf(text, sizeof text, "Dravon v%d.%d.%d.%d", 1, 0, 0, 0);
    return text;
}

std::string DebugOverlay_GameCaption()
{
    const uint8_t* header = g_GameFile.header.record;
    // The name's offset fills bytes 4 to 7, so a record shorter than 8 bytes can't be read.
    if (!header || g_GameFile.header.recordSize < 8) return std::string();
    // The text at the string offset of the header's word 1 (none for 0).
    const char* name = GameFile_String(Image_U32(header + 4));
    const int32_t* v = Options_Get().version;  // major, minor, build, revision
    char text[512];
    std::snprintf(text, sizeof text, " - v%d.%d.%d.%d ", v[0], v[1], v[3], v[2]);
    std::string caption = text;
    // Appended to the string instead of going through the format, so a long name isn't cut at the
    // size of the buffer.
    if (name) caption += name;
    return caption;
}

void DebugOverlay_RenderDrawData(ImDrawData* data)
{
    if (!data) return;
    // The display size times the scale gives pixels. A minimised window has none, and the function
    // then leaves before any state is touched.
    const int fbWidth = int(data->DisplaySize.x * data->FramebufferScale.x);
    const int fbHeight = int(data->DisplaySize.y * data->FramebufferScale.y);
    if (fbWidth == 0 || fbHeight == 0) return;
    // The screen pass's mode: the target in pixels, the caller's states,
    // matrices and viewport saved and put back after the last command.
    DebugOverlay_BeginScreenMode();
    int width = 0, height = 0;
    DebugOverlay_TargetSize(&width, &height);
    const ImVec2 clipOff = data->DisplayPos, clipScale = data->FramebufferScale;
    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList* list = data->CmdLists[n];
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback) {
                // ImDrawCallback_ResetRenderState is a marker value and no real function, so it
                // must be recognised before the call below; it asks for the pass's states to be
                // set up again.
                if (cmd.UserCallback == ImDrawCallback_ResetRenderState)
                    DebugOverlay_SetupRenderState(width, height);
                else
                    cmd.UserCallback(list, &cmd);
                continue;
            }
            // Clip rectangles come in display coordinates and the scissor wants pixels: with the
            // display at 0 and a scale of 2, a clip from 100 to 300 becomes 200 to 600, a width of
            // 400.
            const float minX = (cmd.ClipRect.x - clipOff.x) * clipScale.x;
            const float minY = (cmd.ClipRect.y - clipOff.y) * clipScale.y;
            const float maxX = (cmd.ClipRect.z - clipOff.x) * clipScale.x;
            const float maxY = (cmd.ClipRect.w - clipOff.y) * clipScale.y;
            if (minX >= maxX || minY >= maxY) continue;
            // Vertices batched so far belong to the previous rectangle, so they are sent off
            // before the scissor changes.
            Graphics_Flush();
            Graphics_SetScissor(int(minX), int(minY), int(maxX - minX), int(maxY - minY));
            // The batch takes no indices: it is asked for one vertex per index, and the loop below
            // writes shared vertices out again for each triangle using them.
            auto* out = static_cast<BuiltinVertex*>(Graphics_AllocVerts(
                kPrimTriangleList, static_cast<D3DTexture*>(cmd.TextureId), 24, int(cmd.ElemCount)));
            // With no room in the batch this command is left out and the next one is tried.
            if (!out) continue;
            const int64_t indexCount = list->IdxBuffer.Size, vertexCount = list->VtxBuffer.Size;
            for (unsigned k = 0; k < cmd.ElemCount; ++k) {
                const int64_t at = int64_t(cmd.IdxOffset) + k;
                // IdxOffset finds the command's first index and VtxOffset shifts what the index
                // says: IdxOffset 6 and k 2 read index 8, and a 5 there with VtxOffset 100 means
                // vertex 105. An index position past the buffer is turned into vertexCount, which
                // the next test catches.
                const int64_t i = at < indexCount ? int64_t(list->IdxBuffer[int(at)]) + cmd.VtxOffset : vertexCount;
                if (i >= vertexCount) {
                    // The reserved vertices are all drawn, so an entry without a source is zeroed
                    // rather than left holding old memory.
                    out[k] = BuiltinVertex{};
                    continue;
                }
                const ImDrawVert& s = list->VtxBuffer[int(i)];
                out[k] = BuiltinVertex{s.uv.x, s.uv.y, s.col, s.pos.x, s.pos.y, 0.0f};
            }
        }
    }
    DebugOverlay_EndScreenMode();
    // The scissor is opened to the whole target again, or later drawing would be cut to the last
    // command's rectangle.
    Graphics_SetScissor(0, 0, width, height);
}
