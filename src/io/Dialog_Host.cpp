// The dialog hosts (see Dialog_Host.h).
#include "io/Dialog_Host.h"

#include <SDL.h>

#include "host/Console.h"
#include "io/Dialog_Queue.h"
#include "io/Dialog_Window.h"

namespace {

// Chooses which host shows a dialog and implements three of them: one that answers without a
// person, one using SDL boxes, and one that answers from a script. A caller takes the host from
// Dialog_Host and either gets the answer back from RunModal or hands ShowAsync an id, whose answer
// comes back through Dialog_PostResult or Dialog_PostLoginResult. The scripted host holds delayed
// answers in m_due, and Pump has to run for them to be posted.
constexpr size_t kTextCut = 8193;

const char* KindName(DialogKind kind)
{
    switch (kind) {
    case DialogKind::Input: return "input";
    case DialogKind::Question: return "question";
    case DialogKind::Message: return "message";
    case DialogKind::Login: return "login";
    case DialogKind::OpenFile: return "open file";
    case DialogKind::SaveFile: return "save file";
    case DialogKind::Error: return "error";
    }
    return "dialog";
}

// Without a person to answer, nothing blocks: the text goes to the console
// and the dialog answers Cancel (a message OK, the error report Ignore; its
// text is on the console already, from the report's own line).
class ConsoleHost : public DialogHost {
public:
    DialogAnswer RunModal(const DialogRequest& request) override
    {
        if (request.kind != DialogKind::Error)
            MainConsole.Output("%s: %s\n", KindName(request.kind), request.prompt.c_str());
        DialogAnswer answer;
        answer.ok = request.kind == DialogKind::Message;
        return answer;
    }
    void ShowAsync(int id, const DialogRequest& request) override
    {
        // The answer is posted before ShowAsync returns, so the request must be findable by its id
        // before this call. An empty user name makes a login count as cancelled.
        const DialogAnswer answer = RunModal(request);
        if (request.kind == DialogKind::Login) Dialog_PostLoginResult(id, "", "");
        else Dialog_PostResult(id, answer.ok ? 1 : 0, answer.ok ? "OK" : "");
    }
};

// With a display: SDL's message boxes for modal messages, questions and the
// error report (Copy puts the report on the clipboard and shows the box
// again); the text, login and file dialogs and every asynchronous one are
// drawn in the game window.
class MessageBoxHost : public DialogHost {
public:
    DialogAnswer RunModal(const DialogRequest& request) override
    {
        DialogAnswer answer;
        switch (request.kind) {
        case DialogKind::Message:
            SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, request.caption.c_str(), request.prompt.c_str(),
                                     nullptr);
            answer.ok = true;
            return answer;
        case DialogKind::Question:
        case DialogKind::Error: {
            const bool error = request.kind == DialogKind::Error;
            // For an error report, a non-empty second is the flag that Ignore is allowed;
            // ShowErrorDialog sets it.
            const bool ignore = error && !request.second.empty();
            SDL_MessageBoxButtonData buttons[3];
            int count = 0;
            // The numbers 1, 0 and 2 are the button ids that come back in pressed. A question gets
            // Yes and No; an error gets Abort and Copy, with Ignore between them when allowed, so
            // three entries are the maximum.
            buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, error ? "Abort" : "Yes"};
            if (!error || ignore)
                buttons[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, error ? "Ignore" : "No"};
            if (error) buttons[count++] = {0, 2, "Copy"};
            SDL_MessageBoxData data{};
            data.flags = error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
            data.title = request.caption.c_str();
            data.message = request.prompt.c_str();
            data.numbuttons = count;
            data.buttons = buttons;
            while (true) {
                // A box that cannot be shown counts as Ignore (No).
                int pressed = 0;
                // Without an Ignore button the fallback is 1, Abort, so a failed box cannot let a
                // fatal error pass.
                if (SDL_ShowMessageBox(&data, &pressed) != 0) pressed = error && !ignore ? 1 : 0;
                if (pressed == 2) {
                    SDL_SetClipboardText(request.prompt.c_str());
                    continue;
                }
                // Only button 1 gives ok. SDL reports -1 for a box closed without a button, which
                // therefore reads as No or Ignore.
                answer.ok = pressed == 1;
                return answer;
            }
        }
        default: return Dialog_WindowHost().RunModal(request);
        }
    }
    void ShowAsync(int id, const DialogRequest& request) override { Dialog_WindowHost().ShowAsync(id, request); }
};

ConsoleHost g_console;
MessageBoxHost g_messageBoxes;
// Not owned: a host set here must outlive its use. Null means the choice follows g_display.
DialogHost* g_host = nullptr;
bool g_display = false;

bool Matches(const ScriptedDialog& s, const DialogRequest& r)
{
    return s.kind == r.kind && (s.promptMatch.empty() || r.prompt.find(s.promptMatch) != std::string::npos);
}

}  // namespace

DialogHost* Dialog_Host()
{
    if (g_host) return g_host;
    // The cast gives both branches the common base pointer type, without which the conditional
    // would not compile.
    return g_display ? static_cast<DialogHost*>(&g_messageBoxes) : &g_console;
}

void Dialog_SetHost(DialogHost* host) { g_host = host; }
void Dialog_SetDisplayAvailable(bool available) { g_display = available; }

std::string Dialog_CutText(const std::string& text)
{
    if (text.size() <= kTextCut) return text;
    // The byte at end is the first one dropped. If a three-byte character starts at 8192,
    // text[8193] is a continuation byte, so end moves to 8192 and the whole character goes.
    size_t end = kTextCut;
    // Never end inside a character: step back over continuation bytes.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

bool ScriptedDialogHost::Take(const DialogRequest& request, ScriptedDialog* out)
{
    // Recorded before matching, so asked also holds the dialogs that find no entry.
    asked.push_back(request);
    for (size_t i = 0; i < m_script.size(); ++i) {
        if (!Matches(m_script[i], request)) continue;
        *out = m_script[i];
        // Each entry answers one dialog. The first match wins even when it is not at the front:
        // with a Question and then a Message scripted, a message takes the second and leaves the
        // Question waiting.
        m_script.erase(m_script.begin() + std::ptrdiff_t(i));
        return true;
    }
    unscripted.push_back(request.prompt);
    MainConsole.Output("Unscripted %s dialog: %s\n", KindName(request.kind), request.prompt.c_str());
    return false;
}

DialogAnswer ScriptedDialogHost::RunModal(const DialogRequest& request)
{
    ScriptedDialog s;
    DialogAnswer answer;
    if (!Take(request, &s)) return answer;
    answer.ok = s.ok;
    answer.text = s.text;
    answer.second = s.second;
    return answer;
}

void ScriptedDialogHost::ShowAsync(int id, const DialogRequest& request)
{
    ScriptedDialog s;
    // Nothing is posted for an unscripted dialog, so its request stays on screen in the queue and
    // later ones wait.
    if (!Take(request, &s)) return;
    m_due.push_back({id, request.kind, s, s.delayFrames});
}

void ScriptedDialogHost::Pump()
{
    for (size_t i = 0; i < m_due.size();) {
        Due& d = m_due[i];
        // A delay of 0 is answered by the first Pump; a delay of 2 counts 2, 1, 0 and is answered
        // by the third.
        if (d.frames-- > 0) {
            ++i;
            continue;
        }
        // Copied because the erase invalidates d. The index stays put, since the next entry has
        // moved into its place.
        const Due due = d;
        m_due.erase(m_due.begin() + std::ptrdiff_t(i));
        if (due.kind == DialogKind::Login) {
            if (due.answer.ok) Dialog_PostLoginResult(due.id, due.answer.text, due.answer.second);
            else Dialog_PostLoginResult(due.id, "", "");
        } else if (due.kind == DialogKind::Question) {
            Dialog_PostResult(due.id, due.answer.ok ? 1 : 0, due.answer.ok ? "1" : "");
        } else if (due.kind == DialogKind::Message) {
            Dialog_PostResult(due.id, 1, "OK");
        } else {
            Dialog_PostResult(due.id, due.answer.ok ? 1 : 0, due.answer.ok ? due.answer.text : "");
        }
    }
}
