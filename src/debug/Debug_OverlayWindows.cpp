// The debug overlay's windows (Debug_OverlayHost.h).
#include <imgui.h>

#include "debug/Debug_OverlayHost.h"
#include "host/Debug_Overlay.h"

namespace {

// The console window: scrolled to the end of the text at its first draw.
struct LogWindow : DebugOverlayWindow {
    bool scrollToBottom = true;
};

void ShowText(const char* begin, const char* end, void*)
{
    // Never a format: the console carries whatever the game printed.
    ImGui::TextUnformatted(begin, end);
}

void DrawLog(DebugOverlayWindow& base)
{
    auto& window = static_cast<LogWindow&>(base);
    ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("console", &window.open, 0)) {
        if (ImGui::Button("Clear", ImVec2(0, 0))) DebugOverlay_ClearLog();
        ImGui::SameLine(0, -1);
        const bool copy = ImGui::Button("Copy", ImVec2(0, 0));
        ImGui::Separator();
        ImGui::BeginChild("scrolling", ImVec2(0, 0), false, 0);
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 1));
        // The capture ends, and the text goes to the clipboard, with the
        // window.
        if (copy) ImGui::LogToClipboard(-1);
        DebugOverlay_ReadLog(ShowText, nullptr);
        if (window.scrollToBottom) ImGui::SetScrollHereY(1.0f);
        window.scrollToBottom = false;
        ImGui::PopStyleVar(1);
        ImGui::EndChild();
    }
    ImGui::End();
}

}  // namespace

DebugOverlayWindow* DebugOverlay_LogWindow()
{
    static LogWindow* window = [] {
        auto* w = new LogWindow;
        w->name = "Log";
        w->draw = DrawLog;
        return w;
    }();
    return window;
}
