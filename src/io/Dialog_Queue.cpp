// The dialogs and the queue of asynchronous ones (see Dialog_Queue.h).
#include "io/Dialog_Queue.h"

#include <cstdlib>
#include <list>
#include <mutex>

#include "file/Async_Request.h"
#include "host/Console.h"
#include "host/Debug_Log.h"
#include "io/IO_Main.h"
#include "io/Input_Maps.h"

namespace {

// A queued asynchronous dialog: a request record of the async request list,
// so it takes its id from the shared counter and is handed out as its
// event by the per-frame hand-out once answered.
class DIALOG_REQ_CONTEXT : public HTTP_REQ_CONTEXT {
public:
    // Registers Dialog_OnDone as the record's completion, which is how the hand-out gets back to
    // the code that knows the dialog's kind. The request is moved in, so the record keeps its own
    // copy of the texts.
    explicit DIALOG_REQ_CONTEXT(DialogRequest request)
        : HTTP_REQ_CONTEXT(nullptr, 0, Dialog_OnDone, nullptr, nullptr, true), dialog(std::move(request))
    {
    }
    static int32_t Dialog_OnDone(HTTP_REQ_CONTEXT* record, void* user, int32_t* map);

    DialogRequest dialog;
    // The answer: the text (the user name of a login) and the password.
    int status = 0;
    std::string text;
    std::string second;
};

// One request at a time is on screen. ProcessQueue claims the screen for the oldest, a host posts
// its answer, and Dialog_OnDone releases the screen and shows the next.
struct QueueState {
    // Oldest first; guarded by HttpMutex like the records themselves.
    std::list<DIALOG_REQ_CONTEXT*> requests;
    // The id of the request being shown, or -1 for none; ProcessQueue treats any value from 0 up
    // as occupied.
    int onScreen = -1;
    // Set when the first request is shown and cleared only by Dialog_FreePending. While it is
    // false, posted answers are dropped.
    bool asyncMode = false;
    std::string caption = "Made with Dravon";
};

QueueState& TheQueue()
{
    static QueueState queue;
    return queue;
}

// The caption is copied now, so a later Dialog_SetCaption does not change requests already made.
// Only the default text is cut to length; the prompt is kept whole.
DialogRequest Make(DialogKind kind, const std::string& prompt, const std::string& text, bool modal)
{
    DialogRequest r;
    r.kind = kind;
    r.caption = TheQueue().caption;
    r.prompt = prompt;
    r.text = Dialog_CutText(text);
    r.modal = modal;
    return r;
}

// Shows the oldest queued request when none is on screen.
void ProcessQueue()
{
    QueueState& q = TheQueue();
    DialogRequest show;
    int id = -1;
    {
        std::lock_guard<std::recursive_mutex> lock(HttpMutex());
        if (q.onScreen >= 0 || q.requests.empty()) return;
        DIALOG_REQ_CONTEXT* oldest = q.requests.front();
        // The screen is claimed before the host is called, because a host may answer inside
        // ShowAsync and the post needs asyncMode set. With 5 on screen, queueing 6 returns early
        // above, and 6 is shown once 5 completes.
        q.onScreen = id = oldest->id;
        q.asyncMode = true;
        // The host gets a copy, so it does not depend on the record or on this lock while it shows
        // the dialog.
        show = oldest->dialog;
    }
    Dialog_Host()->ShowAsync(id, show);
}

// Returns the id under which the event will arrive. Even when the host answers at once, the post
// only marks the record finished; the event waits for the hand-out, so the caller has the id
// first.
int QueueRequest(DialogRequest dialog)
{
    QueueState& q = TheQueue();
    int id;
    {
        std::lock_guard<std::recursive_mutex> lock(HttpMutex());
        dialog.modal = false;
        auto* record = new DIALOG_REQ_CONTEXT(std::move(dialog));
        id = record->id;
        q.requests.push_back(record);
    }
    ProcessQueue();
    return id;
}

// The caller holds HttpMutex.
DIALOG_REQ_CONTEXT* Find(int id)
{
    // A record stays here until its completion runs, answered or not. Null therefore means the id
    // was never queued, has been delivered or was dropped by Dialog_FreePending.
    for (DIALOG_REQ_CONTEXT* r : TheQueue().requests) {
        if (r->id == id) return r;
    }
    return nullptr;
}

// Completion, on the main thread from the hand-out (which holds HttpMutex
// and unlinks and deletes the record after the event): the kind's map, the
// request off the queue, the next one shown.
int32_t DIALOG_REQ_CONTEXT::Dialog_OnDone(HTTP_REQ_CONTEXT* record, void*, int32_t* out)
{
    auto* done = static_cast<DIALOG_REQ_CONTEXT*>(record);
    QueueState& q = TheQueue();
    // Off the queue before ProcessQueue runs, or the same request would be the front again and be
    // shown twice. The record itself stays readable until this function returns.
    q.requests.remove(done);
    if (q.onScreen == done->id) q.onScreen = -1;
    const int32_t map = InputMap_Create();
    InputMap_AddReal(map, "id", done->id);
    switch (done->dialog.kind) {
    case DialogKind::Input:
        InputMap_AddString(map, "result", done->text.c_str());
        // atof reads a leading number and gives 0 when there is none: "12abc" becomes 12 and "abc"
        // becomes 0.
        InputMap_AddReal(map, "value", std::atof(done->text.c_str()));
        InputMap_AddReal(map, "status", done->status);
        break;
    case DialogKind::Question:
        // The status alone decides a question; whatever text the host posted is not used.
        InputMap_AddString(map, "result", done->status ? "1" : "");
        InputMap_AddReal(map, "value", done->status ? 1 : 0);
        InputMap_AddReal(map, "status", done->status);
        break;
    case DialogKind::Login:
        InputMap_AddString(map, "username", done->text.c_str());
        InputMap_AddString(map, "password", done->second.c_str());
        InputMap_AddReal(map, "status", done->status);
        break;
    default:
        InputMap_AddReal(map, "status", 1);
        break;
    }
    // This locks HttpMutex again while the hand-out already holds it, which works only because the
    // mutex is recursive.
    ProcessQueue();
    *out = map;
    return kAsyncDialogEvent;
}

}  // namespace

void Dialog_SetCaption(const std::string& caption) { TheQueue().caption = caption; }
const std::string& Dialog_Caption() { return TheQueue().caption; }

namespace {

DialogModalBracket g_bracket;

DialogAnswer RunBracketed(const DialogRequest& request)
{
    // Asked once and remembered, so end is called exactly when begin was due, even if active
    // changes its answer while the dialog is open.
    const bool bracketed = g_bracket.active && g_bracket.active();
    if (bracketed && g_bracket.begin) g_bracket.begin();
    const DialogAnswer answer = Dialog_Host()->RunModal(request);
    if (bracketed && g_bracket.end) g_bracket.end();
    return answer;
}

// Noted for a connected debugger (the bracket says one is there) before the
// dialog holds the main thread.
void LogModalDialog()
{
    if (g_bracket.active && g_bracket.active()) DebugLog_Add(kDebugLogMessage, "Show modal dialog");
}

}  // namespace

void Dialog_SetModalBracket(const DialogModalBracket& bracket) { g_bracket = bracket; }

namespace {

// The question dialog notes on the console how it was closed.
void NoteQuestionClosed(bool yes)
{
    MainConsole.Output(yes ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
}

}  // namespace

// On Cancel, out is left untouched and the result is false. OK with an empty text still counts as
// an answer and gives true.
bool InputQuery(const std::string& prompt, const std::string& defaultText, std::string* out)
{
    const DialogAnswer a = RunBracketed(Make(DialogKind::Input, prompt, defaultText, true));
    IO_Clear();
    if (!a.ok) return false;
    *out = a.text;
    return true;
}

bool ShowQuestion(const std::string& prompt)
{
    LogModalDialog();
    const DialogAnswer a = RunBracketed(Make(DialogKind::Question, prompt, "", true));
    NoteQuestionClosed(a.ok);
    IO_Clear();
    return a.ok;
}

void ShowMessage(const std::string& text)
{
    LogModalDialog();
    RunBracketed(Make(DialogKind::Message, text, "", true));
    IO_Clear();
}

namespace {

// The title doubles as the prompt, with "Open" or "Save As" when it is empty. An OK without a path
// counts as Cancel, and path is written only when the result is true. The host is called directly,
// without the modal bracket.
bool FileDialog(DialogKind kind, const std::string& filter, const std::string& fileName, const std::string& folder,
                const std::string& title, std::string* path)
{
    DialogRequest r = Make(kind, title.empty() ? (kind == DialogKind::OpenFile ? "Open" : "Save As") : title,
                           fileName, true);
    r.second = filter;
    r.folder = folder;
    r.title = title;
    const DialogAnswer a = Dialog_Host()->RunModal(r);
    IO_Clear();
    if (!a.ok || a.text.empty()) return false;
    *path = a.text;
    return true;
}

}  // namespace

bool Dialog_GetOpenFileName(const std::string& filter, const std::string& fileName, const std::string& folder,
                            const std::string& title, std::string* path)
{
    return FileDialog(DialogKind::OpenFile, filter, fileName, folder, title, path);
}

bool Dialog_GetSaveFileName(const std::string& filter, const std::string& fileName, const std::string& folder,
                            const std::string& title, std::string* path)
{
    return FileDialog(DialogKind::SaveFile, filter, fileName, folder, title, path);
}

// Takes the extension of the first pattern that has a dot after the first bar, so dots in the
// description are skipped. "Text files|*.txt;*.text" gives "txt", and "*.tar.gz" after the bar
// gives "tar.gz". The result is empty when there is no bar, no dot or only a wildcard, as in
// "All|*.*".
std::string Dialog_DefaultExtension(const std::string& filter)
{
    const size_t bar = filter.find('|');
    if (bar == std::string::npos) return "";
    const size_t dot = filter.find('.', bar + 1);
    if (dot == std::string::npos) return "";
    const size_t end = filter.find_first_of("|;", dot + 1);
    const std::string extension = filter.substr(dot + 1, end == std::string::npos ? std::string::npos : end - dot - 1);
    return extension == "*" ? "" : extension;
}

bool ShowErrorDialog(const std::string& report, bool allowIgnore)
{
    DialogRequest r = Make(DialogKind::Error, report, "", true);
    r.caption = "Code Error";
    // Any non-empty text would do; the message-box host only tests for one before it adds the
    // Ignore button.
    if (allowIgnore) r.second = "ignore";
    const DialogAnswer a = Dialog_Host()->RunModal(r);
    IO_Clear();
    // True means the program must stop. When ignoring is not allowed this holds whatever the host
    // answers, including the console host, which never sets ok for an error.
    return a.ok || !allowIgnore;
}

int Dialog_QueueInput(const std::string& prompt, const std::string& defaultText)
{
    return QueueRequest(Make(DialogKind::Input, prompt, defaultText, false));
}

int Dialog_QueuePassword(const std::string& prompt, const std::string& defaultText)
{
    DialogRequest r = Make(DialogKind::Input, prompt, defaultText, false);
    // Masking affects only how the host shows the text; completion treats the request as an
    // ordinary input and puts the typed text in the map.
    r.masked = true;
    return QueueRequest(std::move(r));
}

int Dialog_QueueQuestion(const std::string& prompt) { return QueueRequest(Make(DialogKind::Question, prompt, "", false)); }

int Dialog_QueueMessage(const std::string& text) { return QueueRequest(Make(DialogKind::Message, text, "", false)); }

int Dialog_QueueLogin(const std::string& userName, const std::string& password)
{
    // A login has no prompt: the user name travels as the text and the password as second, both
    // cut to the same length.
    DialogRequest r = Make(DialogKind::Login, "", userName, false);
    r.caption = "Login";
    r.second = Dialog_CutText(password);
    return QueueRequest(std::move(r));
}

void Dialog_PostResult(int id, int status, const std::string& text)
{
    QueueState& q = TheQueue();
    std::lock_guard<std::recursive_mutex> lock(HttpMutex());
    DIALOG_REQ_CONTEXT* r = Find(id);
    // A late answer, for a request already delivered or dropped by Dialog_FreePending, is ignored.
    if (!r || !q.asyncMode) return;
    if (r->dialog.kind == DialogKind::Question) NoteQuestionClosed(status != 0);
    r->status = status;
    r->text = text;
    // Stored last and with release order, so a reader that sees the finished state with acquire
    // order also sees the status and text written above.
    r->state.store(HTTP_REQ_CONTEXT::STATE_FINISHED, std::memory_order_release);
}

void Dialog_PostLoginResult(int id, const std::string& userName, const std::string& password)
{
    QueueState& q = TheQueue();
    std::lock_guard<std::recursive_mutex> lock(HttpMutex());
    DIALOG_REQ_CONTEXT* r = Find(id);
    if (!r || !q.asyncMode) return;
    // The status is the name's length plus one, so "bob" gives 4. An empty name gives 0 even when
    // a password came with it.
    r->status = userName.empty() ? 0 : int(userName.size()) + 1;
    r->text = userName;
    r->second = password;
    r->state.store(HTTP_REQ_CONTEXT::STATE_FINISHED, std::memory_order_release);
}

// Answers a scripted host posts here can be delivered in the same frame only if this runs before
// the hand-out.
void Dialog_Pump() { Dialog_Host()->Pump(); }

int Dialog_QueuedCount()
{
    std::lock_guard<std::recursive_mutex> lock(HttpMutex());
    // Includes the request on screen and those answered but not yet handed out.
    return int(TheQueue().requests.size());
}

int Dialog_OnScreen() { return TheQueue().onScreen; }

// Drops all requests without delivering their events. Clearing asyncMode makes a host's later
// answer for one of them a no-op, and the next request shown sets it again.
void Dialog_FreePending()
{
    QueueState& q = TheQueue();
    std::lock_guard<std::recursive_mutex> lock(HttpMutex());
    // A record the list has dropped already is only deleted.
    for (DIALOG_REQ_CONTEXT* r : q.requests) Http_RemoveRequest(r);
    // The pointers must not be used after the loop, so the list is emptied under the same lock.
    q.requests.clear();
    q.onScreen = -1;
    q.asyncMode = false;
}

void Dialog_ResetInputSlots() {}
