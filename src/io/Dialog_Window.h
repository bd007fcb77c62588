// The dialogs drawn in the game window: the host for text input, login and
// file dialogs when a person can see the window, and for every dialog in a
// test that answers by typing and clicking. The asynchronous dialog on
// screen and a modal one above it are laid out from the dialog templates
// (dialog units of 1.5 x 1.625 pixels), drawn in the debug overlay's screen
// pass after the GUI layer in the built-in font, and take the keyboard,
// typed text and clicks inside them before the game sees them: Enter is
// the default button, Escape Cancel (No), Tab the next field. Texts are
// owned strings (an edit field holds at most 4096 UTF-16 units); the login
// password is drawn masked. A modal dialog runs its own loop through the
// modal-frame hook the window layer installs; without one it answers
// Cancel at once.
//
// Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "io/Dialog_Host.h"

class WindowDialogHost : public DialogHost {
public:
    DialogAnswer RunModal(const DialogRequest& request) override;
    void ShowAsync(int id, const DialogRequest& request) override;
};

// The one in-window host.
WindowDialogHost& Dialog_WindowHost();

// Runs one frame of a modal dialog's loop (messages, a drawn frame);
// false when the game is ending, which cancels the dialog.
void DialogWindow_SetModalFrame(bool (*frame)());

// Whether a dialog is on screen in the window.
bool DialogWindow_Shown();
// Input from the window procedure; true when a dialog took it. Clicks are
// window pixels; keys are virtual keys; text is UTF-16 units (8 Backspace).
bool DialogWindow_OnKey(int vk, bool down);
bool DialogWindow_OnChar(uint32_t unit);
bool DialogWindow_OnMouseDown(int button, int x, int y);
// The release of a button whose press a dialog took.
bool DialogWindow_OnMouseUp(int button);

// Lays the dialogs out in a target of width x height pixels (the window
// is windowWidth x windowHeight, for mapping clicks) and draws them with
// the debug text services.
void DialogWindow_Draw(int width, int height, int windowWidth, int windowHeight);

// Where a control of the top dialog lies in target pixels, by its label
// ("OK", "Cancel", "Yes", "No", "Abort", "Ignore", "Copy", "Clear") or
// "edit0"/"edit1", or the whole dialog ("box"); false when it has none.
// Tests click through this.
bool DialogWindow_ControlRect(const char* name, int* x, int* y, int* width, int* height);
// The text of the top dialog's edit field n, and the text as drawn
// (masked for a password); tests read what is shown.
std::string DialogWindow_FieldText(int n);
std::string DialogWindow_ShownFieldText(int n);
// The prompt's height in lines after fitting (Dialog_FitText): a piece
// that ends in a line break one line, the last piece the lines it wraps
// into plus one, and never fewer than the lines the text is drawn in (a
// piece that wraps before a line break would otherwise run past the
// prompt). Lines wrap at spaces; a word wider than the prompt breaks
// between characters.
int DialogWindow_PromptLines(const std::string& prompt, int widthPixels);
// The top dialog's prompt as drawn, line by line, after fitting it to the
// target: a prompt taller than the target leaves room for is cut after the
// last line that fits, which then ends in "...".
std::vector<std::string> DialogWindow_PromptShown();
// Drops every dialog on screen (shutdown, tests).
void DialogWindow_Reset();
