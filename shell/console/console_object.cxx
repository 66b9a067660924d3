// The console object: output lines, the command history with its navigation
// cursor, and the listeners that present both. No lock: callers keep to one
// thread at a time; only the reference count is interlocked.
#include <algorithm>
#include <cstddef>
#include <new>

#include "modules/utility.h"
#include "shell/console/console.hxx"

static_assert(sizeof(_SIMCONSOLECOMMAND) == 16);
static_assert(offsetof(_SIMCONSOLECOMMAND, argv) == 4);
static_assert(offsetof(_SIMCONSOLECOMMAND, argc) == 8);
static_assert(offsetof(_SIMCONSOLECOMMAND, reserved) == 12);
static_assert(sizeof(_SIMCOMMANDCONSOLEOBJECTINFO) == 8);
static_assert(offsetof(_SIMCOMMANDCONSOLEOBJECTINFO, capacity) == 4);

namespace shell {
namespace {

HRESULT copy_ansi(const char* text, WCHAR** out) {
    HRESULT status = AllocMultiByteToWideChar(text, out);
    return SUCCEEDED(status) && !*out ? E_FAIL : status;
}

HRESULT copy_wide(const WCHAR* text, WCHAR** out) {
    HRESULT status = AllocAndCopyStringW(text, out);
    return SUCCEEDED(status) && !*out ? E_FAIL : status;
}

void free_line(CONSOLE_LINE* line) {
    FreeStringW(&line->text);
    delete line;
}

}  // namespace

template <typename Listen>
void CommandConsole::notify(Listen listen) {
    // By index: a listener may remove itself while it is called.
    for (int i = 0; i < listeners_.count(); ++i) listen(listeners_[i]);
}

HRESULT CommandConsole::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ICommandConsole) ||
        IsEqualIID(iid, IID_ICommandConsoleExecute)) {
        *out = static_cast<ICommandConsole*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG CommandConsole::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&references_)); }

ULONG CommandConsole::Release() {
    LONG left = InterlockedDecrement(&references_);
    if (left == 0) {
        Clear(CONSOLE_CLEAR_OUTPUT | CONSOLE_CLEAR_HISTORY);
        delete this;
    }
    return static_cast<ULONG>(left);
}

HRESULT CommandConsole::AddListener(ICommandConsoleListener* listener) {
    if (listeners_.find(listener) >= 0) return S_OK;
    return listeners_.append(listener) < 0 ? E_OUTOFMEMORY : S_OK;
}

HRESULT CommandConsole::RemoveListener(ICommandConsoleListener* listener) {
    int index = listeners_.find(listener);
    if (index < 0) return S_FALSE;
    listeners_.remove_at(index);
    return S_OK;
}

bool CommandConsole::append_line(int type, WCHAR* text) {
    if (output_.count() > CONSOLE_MAX_LINES - 1) {
        CONSOLE_LINE* oldest = output_[0];
        WCHAR* copy = nullptr;
        AllocAndCopyStringW(oldest->text, &copy);  // the listeners' copy; the line itself goes first
        int oldest_type = oldest->type;
        output_.remove_at(0);
        free_line(oldest);
        notify([&](ICommandConsoleListener* l) { l->OnOutputLineRemoved(this, 0, oldest_type, copy); });
        FreeStringW(&copy);
    }
    CONSOLE_LINE* line = new (std::nothrow) CONSOLE_LINE{type, text};
    int index = line ? output_.append(line) : -1;
    if (index < 0) {
        if (line) free_line(line);
        else FreeStringW(&text);
        return false;
    }
    notify([&](ICommandConsoleListener* l) { l->OnOutputLineAdded(this, index, type, text); });
    return true;
}

HRESULT CommandConsole::Print(int type, const char* text) {
    WCHAR* copy = nullptr;
    HRESULT status = copy_ansi(text, &copy);
    if (FAILED(status)) return status;
    return append_line(type, copy) ? status : E_OUTOFMEMORY;
}

HRESULT CommandConsole::PrintW(int type, const WCHAR* text) {
    WCHAR* copy = nullptr;
    HRESULT status = copy_wide(text, &copy);
    if (FAILED(status)) return status;
    return append_line(type, copy) ? status : E_OUTOFMEMORY;
}

HRESULT CommandConsole::PrintA(int type, const char* text) { return Print(type, text); }

template <typename Char, typename Copy>
HRESULT CommandConsole::print_lines(int type, const Char* const* texts, DWORD count, Copy copy,
                                    bool zero_when_all) {
    if (!texts || count == 0) return E_INVALIDARG;
    HRESULT last = S_OK;
    bool all = true;
    for (DWORD i = 0; i < count; ++i) {
        WCHAR* line = nullptr;
        last = copy(texts[i], &line);
        if (FAILED(last) || !append_line(type, line)) all = false;
    }
    if (!all) return E_OUTOFMEMORY;
    return zero_when_all ? S_OK : last;
}

HRESULT CommandConsole::PrintLines(int type, const char* const* texts, DWORD count) {
    return print_lines(type, texts, count, copy_ansi, false);
}

HRESULT CommandConsole::PrintLinesW(int type, const WCHAR* const* texts, DWORD count) {
    return print_lines(type, texts, count, copy_wide, false);
}

HRESULT CommandConsole::PrintLinesA(int type, const char* const* texts, DWORD count) {
    return print_lines(type, texts, count, copy_ansi, true);
}

int CommandConsole::GetOutputCount() { return output_.count(); }

HRESULT CommandConsole::GetOutputLine(int index, const WCHAR** text, int* type) {
    if (!text || !type) return E_POINTER;
    *text = nullptr;
    *type = 0;
    if (index < 0 || index >= output_.count()) return E_INVALIDARG;
    *text = output_[index]->text;
    *type = output_[index]->type;
    return S_OK;
}

int CommandConsole::GetHistoryCount() { return history_.count(); }

HRESULT CommandConsole::GetHistoryEntry(int index, const WCHAR** text) {
    if (!text) return E_POINTER;
    *text = nullptr;
    if (index < 0 || index >= history_.count()) return E_INVALIDARG;
    *text = history_[index];
    return S_OK;
}

const WCHAR* CommandConsole::history_text(int index) {
    return index >= 0 && index < history_.count() ? history_[index] : nullptr;
}

void CommandConsole::record_history(WCHAR* entry) {
    if (history_.count() > CONSOLE_MAX_LINES - 1) {
        notify([&](ICommandConsoleListener* l) { l->OnHistoryEntryRemoved(this, 0, history_[0]); });
        delete[] history_[0];
        history_.remove_at(0);
    }
    int index = navigating_ ? -1 : history_.append(entry);
    if (index < 0) {
        delete[] entry;  // recalled from the history, or no room
        return;
    }
    notify([&](ICommandConsoleListener* l) { l->OnHistoryEntryAdded(this, index, entry); });
    cursor_ = index;
}

int CommandConsole::NavigateHistory(int direction) {
    if (!navigating_) {
        const WCHAR* text = history_text(cursor_);
        notify([&](ICommandConsoleListener* l) { l->OnHistoryNavigation(this, 0, cursor_, text); });
    }
    navigating_ = TRUE;
    const int count = history_.count();
    int target;
    if (direction < 0)
        target = step_sum_ == 0 ? cursor_ : std::max(std::min(cursor_, count), 0) - 1;  // first step: the newest
    else
        target = std::max(std::min(cursor_, count - 1), -1) + 1;
    if (target >= 0 && target < count) {
        step_sum_ += direction;
        cursor_ = target;
    } else {
        cursor_ = direction < 0 ? -1 : count;
    }
    notify([&](ICommandConsoleListener* l) { l->OnHistoryNavigation(this, 1, cursor_, nullptr); });
    return cursor_;
}

void CommandConsole::ResetHistoryNavigation() {
    navigating_ = FALSE;
    step_sum_ = 0;
    notify([&](ICommandConsoleListener* l) { l->OnHistoryNavigation(this, 2, cursor_, nullptr); });
}

HRESULT CommandConsole::Clear(DWORD flags) {
    if (flags & CONSOLE_CLEAR_OUTPUT) {
        for (CONSOLE_LINE* line : output_) free_line(line);
        output_.clear();
        notify([&](ICommandConsoleListener* l) { l->OnOutputCleared(this); });
    }
    if (flags & CONSOLE_CLEAR_HISTORY) {
        for (WCHAR* entry : history_) delete[] entry;
        history_.clear();
        ResetHistoryNavigation();  // its kind-2 call carries the old cursor
        cursor_ = -1;
        notify([&](ICommandConsoleListener* l) { l->OnHistoryCleared(this); });
    }
    return S_OK;
}

}  // namespace shell
