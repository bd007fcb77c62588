// System dialogs behind one interface. A host shows a dialog and answers
// it: modal dialogs at once to their caller, asynchronous ones later
// through Dialog_PostResult. Hosts:
// - the scripted host (tests): answers from a list of expected dialogs and
//   records what was asked; a dialog nobody scripted is a failure;
// - the console host (no display, or offscreen): prints the text and
//   answers Cancel (a message OK) without blocking;
// - the message-box host (a display): SDL message boxes for modal
//   messages, questions and the error report; the other dialogs drawn in
//   the game window (Dialog_Window.h).
//
// Main thread only.
#pragma once
#include <string>
#include <vector>

enum class DialogKind : int { Input = 0, Question = 1, Message = 2, Login = 3, OpenFile = 4, SaveFile = 5, Error = 6 };

struct DialogRequest {
    DialogKind kind = DialogKind::Message;
    std::string caption;
    std::string prompt;
    // The default text; the user name of a login; the file name of a file
    // dialog.
    std::string text;
    // The password of a login; the filter of a file dialog.
    std::string second;
    // The initial folder and title of a file dialog.
    std::string folder;
    std::string title;
    bool modal = true;
    // A text-entry dialog whose typed text is shown masked (a password).
    bool masked = false;
};

struct DialogAnswer {
    bool ok = false;  // OK or Yes; for the error report Abort
    std::string text;    // the typed text, user name or path
    std::string second;  // the password
};

class DialogHost {
public:
    virtual ~DialogHost() = default;
    // Shows a modal dialog and returns its answer.
    virtual DialogAnswer RunModal(const DialogRequest& request) = 0;
    // Shows an asynchronous dialog for request id; the answer is posted
    // with Dialog_PostResult or Dialog_PostLoginResult, now or later.
    virtual void ShowAsync(int id, const DialogRequest& request) = 0;
    // Once per frame, before the answered dialogs are delivered.
    virtual void Pump() {}
};

// The host in force: the one set, else the message-box host with a display
// and the console host without.
DialogHost* Dialog_Host();
void Dialog_SetHost(DialogHost* host);
// Whether a person can see dialogs (set by the window layer).
void Dialog_SetDisplayAvailable(bool available);

// One expected dialog of the scripted host.
struct ScriptedDialog {
    DialogKind kind{};
    std::string promptMatch{};  // a part of the prompt; empty matches any
    bool ok = true;
    std::string text{};
    std::string second{};
    int delayFrames = 0;  // asynchronous: frames before the answer
};

class ScriptedDialogHost : public DialogHost {
public:
    void Expect(const ScriptedDialog& dialog) { m_script.push_back(dialog); }
    DialogAnswer RunModal(const DialogRequest& request) override;
    void ShowAsync(int id, const DialogRequest& request) override;
    void Pump() override;

    // What was asked, in order.
    std::vector<DialogRequest> asked;
    // Dialogs that no script entry matched (their prompts).
    std::vector<std::string> unscripted;
    size_t Remaining() const { return m_script.size(); }

private:
    bool Take(const DialogRequest& request, ScriptedDialog* out);
    struct Due {
        int id;
        DialogKind kind;
        ScriptedDialog answer;
        int frames;
    };
    std::vector<ScriptedDialog> m_script;
    std::vector<Due> m_due;
};

// Cuts a default or login text at 8193 bytes, at a character boundary.
std::string Dialog_CutText(const std::string& text);
