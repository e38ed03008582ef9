#include "tests/windows_window/native_menu.h"

#include <windows.h>
#include <wx/menu.h>

#include <iterator>
#include <string_view>

namespace quillpost::test {
namespace {

std::vector<NativeMenuItem> ItemsOf(HMENU menu) {
    std::vector<NativeMenuItem> items;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        wchar_t text[512] = {};
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = static_cast<UINT>(std::size(text) - 1);
        if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) continue;
        NativeMenuItem item;
        item.separator = (info.fType & MFT_SEPARATOR) != 0;
        item.id = static_cast<int>(info.wID);
        if (!item.separator) item.text = PlainMenuText(wxString(text).utf8_string(), '&');
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace

std::vector<NativeMenuItem> NativeMenuItems(wxMenu& menu) { return ItemsOf(menu.GetHMenu()); }

std::string ShownPopupRectangle() {
    HWND popup = FindWindowW(L"#32768", nullptr);
    RECT rect;
    if (!popup || !IsWindowVisible(popup) || !GetWindowRect(popup, &rect)) return {};
    return std::to_string(rect.left) + " " + std::to_string(rect.top) + " " + std::to_string(rect.right - rect.left) +
           " " + std::to_string(rect.bottom - rect.top);
}

bool TooltipShown() {
    bool shown = false;
    EnumWindows(
        [](HWND window, LPARAM found) -> BOOL {
            wchar_t name[64] = {};
            GetClassNameW(window, name, static_cast<int>(std::size(name)));
            if (std::wstring_view(name) == L"tooltips_class32" && IsWindowVisible(window)) {
                *reinterpret_cast<bool*>(found) = true;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&shown));
    return shown;
}

}  // namespace quillpost::test
