#include "shell/ui/desktop_launch.h"

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <optional>
#include <string>
#include <string_view>

#include <wx/bookctrl.h>
#include <wx/toplevel.h>

#include "platform/path.h"
#include "platform/win32/registry.h"
#include "platform/win32/wide.h"
#include "shell/command_line.h"

namespace quillpost {
namespace {

int ShowCommandOf(ShowMode mode) { return mode == ShowMode::Maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL; }

int ShellOpen(const std::wstring& file, const wchar_t* parameters, int show) {
    const auto result = ShellExecuteW(nullptr, L"open", file.c_str(), parameters, nullptr, show);
    return static_cast<int>(reinterpret_cast<INT_PTR>(result));
}

// The default value of a key under HKEY_CLASSES_ROOT, as text.
std::optional<std::string> ClassesRootText(std::string_view key) {
    return RegistryKey::Open(HKEY_CLASSES_ROOT, key, KEY_QUERY_VALUE).QueryText("");
}

// What starting a program came to, numbered as the shell numbers it.
int ShellResultOfLastError() {
    switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND: return kShellFileNotFound;
        case ERROR_PATH_NOT_FOUND: return kShellPathNotFound;
        case ERROR_ACCESS_DENIED: return kShellAccessDenied;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return kShellOutOfMemory;
        case ERROR_BAD_EXE_FORMAT: return kShellBadProgram;
        case ERROR_SHARING_VIOLATION: return kShellSharingViolation;
        default: return kShellOutOfResources;
    }
}

// When the shell cannot open the target itself, the open command of the web
// page class is started with the target as its one added argument. Without
// that command the direct attempt's result stands.
int OpenWithHtmlClass(const std::string& target, int show, int directResult) {
    const auto pageClass = ClassesRootText(".htm");
    if (!pageClass || pageClass->empty()) return directResult;
    const auto command = ClassesRootText(*pageClass + "\\shell\\open\\command");
    if (!command || command->empty()) return directResult;
    std::wstring line = Widen(OpenCommandWithTarget(*command, target));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(show);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return ShellResultOfLastError();
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return kShellStarted;
}

}  // namespace

int OpenOnDesktop(const std::string& target, ShowMode mode) {
    const int show = ShowCommandOf(mode);
    const int direct = ShellOpen(Widen(target), nullptr, show);
    return ShellStarted(direct) ? direct : OpenWithHtmlClass(target, show, direct);
}

void ShowInFileManager(const std::string& path) {
    if (const auto parameters = ExplorerSelectParameters(path)) {
        if (ShellStarted(ShellOpen(L"explorer.exe", Widen(*parameters).c_str(), SW_SHOWNORMAL))) return;
    }
    if (const auto folder = DirectoryPart(path)) ShellOpen(Widen(*folder), nullptr, SW_SHOWNORMAL);
}

// The caller raises its own window again where that matters.
void SetTakesFocusWhenShown(wxTopLevelWindow&, bool) {}

wxRect PlacedFrame(const wxTopLevelWindow& window) { return window.GetScreenRect(); }

bool CanPlaceWindows() { return true; }

int TabsWidth(wxBookCtrlBase& book) {
    const auto tabs = static_cast<HWND>(book.GetHandle());
    const int count = tabs ? TabCtrl_GetItemCount(tabs) : 0;
    RECT last{};
    if (count == 0 || !TabCtrl_GetItemRect(tabs, count - 1, &last)) return 0;
    // The tab row's end, with the control's own border on both sides.
    return last.right + 2 * GetSystemMetrics(SM_CXEDGE);
}

}  // namespace quillpost
