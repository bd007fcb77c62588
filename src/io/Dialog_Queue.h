// Modal and asynchronous system dialogs. Asynchronous requests are records
// of the async request list (file/Async_Request.h) and queue; they are
// shown one at a time, oldest first; an answer is delivered as an
// asynchronous Dialog event (kind 63) whose map holds "id" and the
// answer's keys, and the next request is shown after it. Modal dialogs
// block their caller (never the answer of a queued request).
//
// Main thread only; the posts and the queue take HttpMutex.
#pragma once
#include <cstdint>
#include <string>

#include "io/Dialog_Host.h"

constexpr int kAsyncDialogEvent = 63;

// The caption every dialog shows (the window caption).
void Dialog_SetCaption(const std::string& caption);
const std::string& Dialog_Caption();

// Around the modal dialogs below (message, question and the text and
// number queries), when `active` says so: `begin` before the dialog shows
// and `end` after it closes. The debugger link sets it: while a dialog
// holds the main thread, its own thread serves the debugger.
struct DialogModalBracket {
    bool (*active)() = nullptr;
    void (*begin)() = nullptr;
    void (*end)() = nullptr;
};
void Dialog_SetModalBracket(const DialogModalBracket& bracket);

// Modal dialogs; each clears the input afterwards.
bool InputQuery(const std::string& prompt, const std::string& defaultText, std::string* out);
bool ShowQuestion(const std::string& prompt);
void ShowMessage(const std::string& text);
// A path, or false on Cancel.
bool Dialog_GetOpenFileName(const std::string& filter, const std::string& fileName, const std::string& folder,
                            const std::string& title, std::string* path);
bool Dialog_GetSaveFileName(const std::string& filter, const std::string& fileName, const std::string& folder,
                            const std::string& title, std::string* path);
// The save dialog's default extension: the text after the first "." that
// follows the first "|" of the filter, up to the next separator ("" when
// there is none, or for "*").
std::string Dialog_DefaultExtension(const std::string& filter);
// The runtime error report: true for Abort.
bool ShowErrorDialog(const std::string& report, bool allowIgnore);

// Asynchronous requests: each returns its id.
int Dialog_QueueInput(const std::string& prompt, const std::string& defaultText);
// A text entry whose typed text the dialog shows masked.
int Dialog_QueuePassword(const std::string& prompt, const std::string& defaultText);
int Dialog_QueueQuestion(const std::string& prompt);
int Dialog_QueueMessage(const std::string& text);
int Dialog_QueueLogin(const std::string& userName, const std::string& password);
// Answers of the dialog on screen (a request no longer queued is dropped).
void Dialog_PostResult(int id, int status, const std::string& text);
void Dialog_PostLoginResult(int id, const std::string& userName, const std::string& password);

// Once per frame before the async hand-out: the host may answer now. An
// answered request is handed out by the async request list's hand-out
// (Async_HandOut) as event kind 63 with its map, oldest request first,
// and the next request is shown.
void Dialog_Pump();
// The number of queued requests and the id of the one on screen (-1).
int Dialog_QueuedCount();
int Dialog_OnScreen();

// Shutdown: frees every pending dialog.
void Dialog_FreePending();
// Shutdown (and process start): resets the input-dialog slots.
void Dialog_ResetInputSlots();
