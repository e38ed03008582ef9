#include "platform/shortcut.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>

#include "platform/path.h"
#include "platform/text.h"
#include "platform/win32/wide.h"

namespace quillpost {
namespace {

// COM for this thread, for as long as a shortcut is read; the window thread
// has it already, and then this only counts up and down again.
class ComForThread {
public:
    ComForThread() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComForThread() {
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    ComForThread(const ComForThread&) = delete;
    ComForThread& operator=(const ComForThread&) = delete;

private:
    HRESULT result_;
};

// Releases the interface it holds, in every case.
template <typename Interface>
class Held {
public:
    Held() = default;
    ~Held() {
        if (pointer_) pointer_->Release();
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    Interface* operator->() const { return pointer_; }
    void** Out() { return reinterpret_cast<void**>(&pointer_); }

private:
    Interface* pointer_ = nullptr;
};

std::wstring Expanded(const std::wstring& text) {
    if (text.find(L'%') == std::wstring::npos) return text;
    const DWORD size = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    if (size == 0) return text;
    std::wstring expanded(size, L'\0');
    if (ExpandEnvironmentStringsW(text.c_str(), expanded.data(), size) != size) return text;
    expanded.resize(size - 1);
    return expanded;
}

}  // namespace

bool IsShortcut(const std::string& path) {
    const auto extension = FileExtension(path);
    return extension && EqualsIgnoringCase(*extension, ".lnk") && FileExists(path) && !IsDirectory(path);
}

std::optional<std::string> ShortcutTarget(const std::string& path) {
    ComForThread com;
    Held<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.Out()))) {
        return std::nullopt;
    }
    Held<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, file.Out()))) return std::nullopt;
    if (FAILED(file->Load(Widen(path).c_str(), STGM_READ))) return std::nullopt;
    if (FAILED(link->Resolve(nullptr, SLR_UPDATE))) return std::nullopt;
    wchar_t target[MAX_PATH] = {};
    if (link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH) != S_OK || target[0] == L'\0') return std::nullopt;
    // The raw path keeps variables such as %USERPROFILE%, which no file name holds.
    return Narrow(Expanded(target));
}

}  // namespace quillpost
