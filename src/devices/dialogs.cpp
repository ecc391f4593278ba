#include "devices/dialogs.h"

#include <cstdlib>
#include <deque>
#include <vector>

#include "data/ds_map.h"
#include "platform/dialogs.h"
#include "platform/zenity.h"
#include "runtime/console.h"
#include "world/step_handlers.h"

namespace {

std::string s_caption = "Made with Zanther";

struct PendingDialog {
    int32_t id;
    AsyncDialogKind kind;
    std::string first, second, defaultText;
};
std::deque<PendingDialog> s_pending;
int32_t s_nextId = 0;

void LogMissing() {
    g_DebugConsole->Output("dialog: zenity is not installed; the dialog is answered as cancelled\n");
}

// Runs zenity; a missing program is a cancel with one log line.
bool RunZenity(const std::vector<std::string>& arguments, std::string* out) {
    const ZenityResult result = Zenity_Run(arguments, out);
    if (result == ZenityResult::Missing) LogMissing();
    return result == ZenityResult::Ok;
}

void SystemMessage(const char* caption, const char* text) {
    Dialog_MessageBox(caption, text);
}

bool SystemQuestion(const char* caption, const char* text) {
    const DialogButton buttons[] = {{1, "Yes", true}, {0, "No", false}};
    return Dialog_ButtonBox(caption, text, buttons, 2, 0) == 1;
}

bool SystemInput(const char* caption, const char* prompt, const char* defaultText, std::string* answer) {
    return RunZenity({"--entry", std::string("--title=") + caption, std::string("--text=") + prompt,
                      std::string("--entry-text=") + defaultText},
                     answer);
}

bool SystemLogin(const char* user, const char* password, std::string* userOut, std::string* passwordOut) {
    std::string out;
    // The forms dialog answers the two fields joined by the separator.
    if (!RunZenity({"--forms", "--title=Login", "--separator=\x1f", std::string("--add-entry=Username ") + user,
                    std::string("--add-password=Password ") + password},
                   &out))
        return false;
    const size_t split = out.find('\x1f');
    *userOut = out.substr(0, split);
    *passwordOut = split == std::string::npos ? std::string() : out.substr(split + 1);
    return true;
}

// "Text|*.txt|All|*.*" gives --file-filter=Text | *.txt and --file-filter=All | *.*.
void AddFilters(std::vector<std::string>* arguments, const char* filter) {
    if (!filter || !*filter) return;
    std::vector<std::string> parts;
    std::string part;
    for (const char* p = filter;; ++p) {
        if (*p == '|' || *p == 0) {
            parts.push_back(part);
            part.clear();
            if (*p == 0) break;
        } else {
            part += *p;
        }
    }
    for (size_t k = 0; k + 1 < parts.size(); k += 2) {
        std::string patterns = parts[k + 1];
        for (char& c : patterns)
            if (c == ';') c = ' ';
        arguments->push_back("--file-filter=" + parts[k] + " | " + patterns);
    }
}

bool SystemFileName(bool save, const char* filter, const char* defaultName, const char* folder, const char* title,
                    std::string* path) {
    std::vector<std::string> arguments = {"--file-selection"};
    if (save) arguments.push_back("--save");
    if (title && *title) arguments.push_back(std::string("--title=") + title);
    std::string start = folder && *folder ? std::string(folder) + "/" : std::string();
    start += defaultName ? defaultName : "";
    if (!start.empty()) arguments.push_back("--filename=" + start);
    AddFilters(&arguments, filter);
    return RunZenity(arguments, path);
}

const DialogBackend kSystem = {SystemMessage, SystemQuestion, SystemInput, SystemLogin, SystemFileName};
const DialogBackend* s_backend = &kSystem;

DialogHooks s_dialogHooks;

// While a dialog blocks the main thread: the debugger's modal upcall around it.
class ModalDialog {
public:
    ModalDialog() : taken_(s_dialogHooks.modalBegin && s_dialogHooks.modalBegin()) {}
    ~ModalDialog() {
        if (taken_ && s_dialogHooks.modalEnd) s_dialogHooks.modalEnd();
    }
    ModalDialog(const ModalDialog&) = delete;
    ModalDialog& operator=(const ModalDialog&) = delete;

private:
    bool taken_;
};

int32_t AnswerMap(const PendingDialog& d) {
    const double id = d.id;
    switch (d.kind) {
        case AsyncDialogKind::Input:
        case AsyncDialogKind::Question: {
            std::string answer;
            bool ok;
            if (d.kind == AsyncDialogKind::Input) {
                ok = Dialogs_InputQuery(d.first.c_str(), d.second.c_str(), d.defaultText.c_str(), &answer);
                if (!ok) answer.clear();
            } else {
                ok = Dialogs_Question(d.first.c_str(), d.second.c_str());
                answer.assign(ok ? 1 : 0, '1');  // "1" for Yes, empty for No
            }
            return DsMap_CreateWithPairs(4, "id", id, nullptr, "result", 0.0, answer.c_str(), "value",
                                         std::atof(answer.c_str()), nullptr, "status", ok ? 1.0 : 0.0, nullptr);
        }
        case AsyncDialogKind::Message:
            Dialogs_Message(d.first.c_str(), d.second.c_str());
            return DsMap_CreateWithPairs(2, "id", id, nullptr, "status", 1.0, nullptr);
        case AsyncDialogKind::Login: {
            std::string user, password;
            const bool ok = Dialogs_Login(d.first.c_str(), d.second.c_str(), &user, &password);
            if (!ok) user.clear(), password.clear();
            const double status = ok && !user.empty() ? static_cast<double>(user.size() + 1) : 0.0;
            return DsMap_CreateWithPairs(4, "id", id, nullptr, "username", 0.0, user.c_str(), "password", 0.0,
                                         password.c_str(), "status", status, nullptr);
        }
    }
    return -1;
}

}  // namespace

void Dialogs_SetBackend(const DialogBackend* backend) {
    s_backend = backend ? backend : &kSystem;
}

const DialogBackend& Dialogs_Backend() {
    return *s_backend;
}

DialogHooks& Dialogs_Hooks() { return s_dialogHooks; }

void Dialogs_Message(const char* caption, const char* text) {
    ModalDialog modal;
    if (s_backend->message) s_backend->message(caption, text);
}

bool Dialogs_Question(const char* caption, const char* text) {
    ModalDialog modal;
    return s_backend->question && s_backend->question(caption, text);
}

bool Dialogs_InputQuery(const char* caption, const char* prompt, const char* defaultText, std::string* answer) {
    ModalDialog modal;
    return s_backend->inputQuery && s_backend->inputQuery(caption, prompt, defaultText, answer);
}

bool Dialogs_Login(const char* user, const char* password, std::string* userOut, std::string* passwordOut) {
    ModalDialog modal;
    return s_backend->login && s_backend->login(user, password, userOut, passwordOut);
}

bool Dialogs_FileName(bool save, const char* filter, const char* defaultName, const char* folder, const char* title,
                      std::string* path) {
    ModalDialog modal;
    return s_backend->fileName && s_backend->fileName(save, filter, defaultName, folder, title, path);
}

void Dialogs_SetCaption(const char* caption) {
    s_caption = caption && *caption ? caption : "Made with Zanther";
}

const char* Dialogs_Caption() {
    return s_caption.c_str();
}

int32_t Dialogs_QueueAsync(AsyncDialogKind kind, const char* first, const char* second, const char* defaultText) {
    const int32_t id = s_nextId++;
    s_pending.push_back({id, kind, first ? first : "", second ? second : "", defaultText ? defaultText : ""});
    return id;
}

void Dialogs_ServiceAsync() {
    if (s_pending.empty()) return;
    const PendingDialog dialog = s_pending.front();
    s_pending.pop_front();
    const int32_t map = AnswerMap(dialog);
    if (map >= 0) Async_PostEvent(ASYNC_DIALOG_EVENT, map);
}

int32_t Dialogs_PendingCount() {
    return static_cast<int32_t>(s_pending.size());
}

void Dialogs_FreePending() {
    s_pending.clear();
}
