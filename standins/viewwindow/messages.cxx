// Texts shown by the module and its message windows. A text stays until its
// kind is cleared; nothing here runs a timer.
#include <algorithm>

#include "standins/support/library_exports.hxx"
#include "standins/viewwindow/viewwindow_state.hxx"

namespace viewwindow {

namespace {

void clear_code(std::vector<Message>& texts, MSG_TYPE_ENUM code) {
    texts.erase(std::remove_if(texts.begin(), texts.end(), [code](const Message& m) { return m.code == code; }),
                texts.end());
}

// Adds the text unless the library's intercept takes it; logs the outcome.
BOOL display(const std::string& who, std::vector<Message>& texts, const char* text, MSG_TYPE_ENUM code,
             DWORD duration, DWORD flag) {
    const char* outcome = "shown";
    if (!text)
        outcome = "refused";
    else if (intercepted(text, code, duration, flag))
        outcome = "intercepted";
    else
        texts.push_back(Message{text, code, duration, flag});
    call_log().addf("%s(%s, %lu, %lu, %lu) %s", who.c_str(), text ? text : "null", static_cast<unsigned long>(code),
                    static_cast<unsigned long>(duration), static_cast<unsigned long>(flag), outcome);
    return text != nullptr;
}

class MessageWindow : public CMessageWindow {
public:
    MessageWindow(std::string title, const MSG_WIN_DEFAULTS& defaults) : title_(std::move(title)), defaults_(defaults) {}
    BOOL STDMETHODCALLTYPE Show(const char* text, MSG_TYPE_ENUM code, DWORD duration, BYTE flag) override {
        return display("message_window(" + title_ + ").Show", texts, text, code, duration, flag);
    }
    void STDMETHODCALLTYPE Clear(MSG_TYPE_ENUM code) override {
        clear_code(texts, code);
        call_log().addf("message_window(%s).Clear(%lu)", title_.c_str(), static_cast<unsigned long>(code));
    }
    std::vector<Message> texts;

private:
    std::string title_;
    MSG_WIN_DEFAULTS defaults_;
};

std::vector<std::unique_ptr<MessageWindow>>& message_windows() {
    static std::vector<std::unique_ptr<MessageWindow>> windows;
    return windows;
}

using InterceptProc = DWORD(__stdcall*)(const char* text, MSG_TYPE_ENUM code, DWORD duration, DWORD flag);

}  // namespace

bool intercepted(const char* text, MSG_TYPE_ENUM code, DWORD duration, DWORD flag) {
    auto intercept = standin::library_function<InterceptProc>("VelaLink_ShowMessageIntercept", 16);
    return intercept && intercept(text, code, duration, flag) != 0;
}

std::vector<Message>* message_window_texts(const CMessageWindow* window) {
    if (!window) return &state().messages;
    for (auto& known : message_windows()) {
        if (known.get() == window) return &known->texts;
    }
    return nullptr;
}

void release_message_windows() { message_windows().clear(); }

}  // namespace viewwindow

using namespace viewwindow;

VIEWWINDOW_FUNCTION BOOL VIEWWINDOW_CALL show_message(const char* text, MSG_TYPE_ENUM code, DWORD duration_18ths,
                                                      DWORD flag) {
    return display("show_message", state().messages, text, code, duration_18ths, flag);
}

VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL clear_messages(MSG_TYPE_ENUM code) {
    clear_code(state().messages, code);
    call_log().addf("clear_messages(%lu)", static_cast<unsigned long>(code));
}

VIEWWINDOW_FUNCTION CMessageWindow* VIEWWINDOW_CALL create_message_window(const char* title,
                                                                          const MSG_WIN_DEFAULTS* defaults) {
    MessageWindow* window = nullptr;
    if (title && defaults) {
        message_windows().push_back(std::make_unique<MessageWindow>(title, *defaults));
        window = message_windows().back().get();
    }
    call_log().addf("create_message_window(%s) = %s", title ? title : "null", window ? "window" : "null");
    return window;
}

VIEWWINDOW_FUNCTION void VIEWWINDOW_CALL destroy_message_window(CMessageWindow* window) {
    auto& windows = message_windows();
    auto found = std::find_if(windows.begin(), windows.end(), [window](auto& w) { return w.get() == window; });
    bool known = found != windows.end();
    if (known) windows.erase(found);
    call_log().addf("destroy_message_window(%s)", known ? "window" : "unknown");
}
