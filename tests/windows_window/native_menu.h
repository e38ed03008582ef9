#pragma once

#include <string>
#include <vector>

class wxMenu;

namespace quillpost::test {

// One item of a menu as the toolkit's own menu holds it: what a user sees,
// whatever wxWidgets' list of the items says.
struct NativeMenuItem {
    bool separator = false;
    int id = 0;
    std::string text;  // without its mnemonic mark and its key name
};

std::vector<NativeMenuItem> NativeMenuItems(wxMenu& menu);

// The screen rectangle of the popup menu on the screen, as "X Y W H"; empty
// when none shows or the toolkit does not tell.
std::string ShownPopupRectangle();

// Whether a tooltip shows on the screen (false where the toolkit does not tell).
bool TooltipShown();

// Drops the mnemonic mark (mark) and whatever follows a tab (the key's name).
std::string PlainMenuText(const std::string& text, char mark);

}  // namespace quillpost::test
