#include "tests/windows_window/native_menu.h"

#include <gtk/gtk.h>
#include <wx/menu.h>

namespace quillpost::test {

std::vector<NativeMenuItem> NativeMenuItems(wxMenu& menu) {
    std::vector<NativeMenuItem> items;
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu.m_menu));
    for (GList* child = children; child; child = child->next) {
        auto* widget = static_cast<GtkWidget*>(child->data);
        if (!gtk_widget_get_visible(widget)) continue;
        NativeMenuItem item;
        item.separator = GTK_IS_SEPARATOR_MENU_ITEM(widget);
        for (wxMenuItem* wxItem : menu.GetMenuItems()) {
            if (wxItem->GetMenuItem() != widget) continue;
            item.id = wxItem->GetId();
        }
        if (!item.separator) {
            // The label widget wxWidgets puts inside the item, with its mnemonic mark.
            GtkWidget* label = gtk_bin_get_child(GTK_BIN(widget));
            const char* text = label && GTK_IS_LABEL(label) ? gtk_label_get_label(GTK_LABEL(label)) : nullptr;
            item.text = PlainMenuText(text ? text : "", '_');
        }
        items.push_back(std::move(item));
    }
    g_list_free(children);
    return items;
}

// The test photographs popups under Windows only.
std::string ShownPopupRectangle() { return {}; }

bool TooltipShown() { return false; }

}  // namespace quillpost::test
