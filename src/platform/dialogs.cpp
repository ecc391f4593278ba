// Message boxes and clipboard through SDL; standard error and a private clipboard when there is
// no video system.
#include "platform/dialogs.h"

#include <SDL.h>

#include <cstdio>
#include <vector>

#include "platform/dialog_child.h"
#include "platform/window.h"

namespace {

// Null means the real box. A set hook answers before video is started, so a hooked call needs no
// display.
MessageBoxHook s_hook = nullptr;
ButtonBoxHook s_buttonHook = nullptr;
std::string s_privateClipboard;

// The clipboard lives in the video system: start it once and keep it for the process.
bool ClipboardReady() {
    // The one attempt's result is kept, so a failed start is not retried and the clipboard
    // functions stay on the private text for the rest of the process. No quit is paired with this
    // start.
    static const bool ready = Platform_VideoInit(nullptr);
    return ready;
}

}  // namespace

void Dialog_SetMessageBoxHook(MessageBoxHook hook) { s_hook = hook; }

int Dialog_MessageBox(const char* caption, const char* text) {
    if (!caption) caption = "";
    if (!text) text = "";
    if (s_hook) return s_hook(caption, text);
    // Each successful start here is matched by the quit below; a failed one must not be.
    const bool video = Platform_VideoInit(nullptr);
    bool shown = false;
    if (video && !Platform_VideoIsHeadless()) {
        // The guard's block ends before the quit and the fallback text, so a signal that closed
        // the dialog is raised again as the block is left.
        const DialogChildGuard guard;  // SDL shows the box from a child process on X11
        shown = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption, text, nullptr) == 0;
    }
    if (video) Platform_VideoQuit();
    if (!shown) {
        std::fprintf(stderr, "%s: %s\n", caption, text);
        std::fflush(stderr);
    }
    return 1;
}

void Dialog_SetButtonBoxHook(ButtonBoxHook hook) { s_buttonHook = hook; }

int Dialog_ButtonBox(const char* caption, const char* text, const DialogButton* buttons, int count, int fallback) {
    if (!caption) caption = "";
    if (!text) text = "";
    if (!buttons || count < 0) count = 0;
    if (s_buttonHook) return s_buttonHook(caption, text, buttons, count);

    // These entries borrow the caller's strings, which must stay alive until the box returns.
    std::vector<SDL_MessageBoxButtonData> data;
    for (int i = 0; i < count; ++i) {
        SDL_MessageBoxButtonData b{};
        b.flags = buttons[i].returnKey ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0;
        b.buttonid = buttons[i].id;
        b.text = buttons[i].text ? buttons[i].text : "";
        data.push_back(b);
    }
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_ERROR | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    box.title = caption;
    box.message = text;
    box.numbuttons = static_cast<int>(data.size());
    // Taken after the last push_back, since growing the vector would move its storage.
    box.buttons = data.data();

    // Stays -1 when the box closes without a button, so a button whose own id is -1 could not be
    // told from that.
    int pressed = -1;
    const bool video = Platform_VideoInit(nullptr);
    bool shown = false;
    if (video && !Platform_VideoIsHeadless()) {
        const DialogChildGuard guard;
        shown = SDL_ShowMessageBox(&box, &pressed) == 0;
    }
    if (video) Platform_VideoQuit();
    if (!shown) {
        std::fprintf(stderr, "%s: %s\n", caption, text);
        std::fflush(stderr);
        return fallback;
    }
    return pressed;
}

bool Clipboard_HasText() {
    if (!ClipboardReady()) return !s_privateClipboard.empty();
    return SDL_HasClipboardText() == SDL_TRUE;
}

std::string Clipboard_GetText() {
    if (!ClipboardReady()) return s_privateClipboard;
    // SDL hands over ownership of this text: it is copied first, then released with SDL_free.
    char* text = SDL_GetClipboardText();  // "" (never null) when there is none
    std::string result = text ? text : "";
    SDL_free(text);
    return result;
}

bool Clipboard_SetText(const char* text) {
    if (!text) text = "";
    if (!ClipboardReady()) {
        s_privateClipboard = text;
        return true;
    }
    return SDL_SetClipboardText(text) == 0;
}
