#include "widgets/ui/native_controls.h"

#include <glib-object.h>
#include <gtk/gtk.h>
#include <wx/bitmap.h>
#include <wx/menu.h>
#include <wx/menuitem.h>
#include <wx/window.h>

namespace quillpost {
namespace {

AtkObject* AccessibleOf(wxWindow& window) {
    auto* widget = static_cast<GtkWidget*>(window.GetHandle());
    return widget ? gtk_widget_get_accessible(widget) : nullptr;
}

}  // namespace

void SetAccessibleName(wxWindow& control, const std::string& name) {
    if (AtkObject* accessible = AccessibleOf(control)) atk_object_set_name(accessible, name.c_str());
}

void RelateLabelToField(wxWindow& label, wxWindow& field) {
    AtkObject* fieldAccessible = AccessibleOf(field);
    AtkObject* labelAccessible = AccessibleOf(label);
    if (!fieldAccessible || !labelAccessible) return;
    atk_object_add_relationship(fieldAccessible, ATK_RELATION_LABELLED_BY, labelAccessible);
    atk_object_add_relationship(labelAccessible, ATK_RELATION_LABEL_FOR, fieldAccessible);
}

// GTK takes an item's image only when the item is added, so the item is put back
// with it; GTK 3 shows menu images only where the desktop asks for them.
void SetMenuItemImage(wxMenu& menu, wxMenuItem& item, const wxBitmap& image) {
    size_t position = 0;
    if (!menu.FindChildItem(item.GetId(), &position)) return;
    menu.Remove(&item);
    item.SetBitmap(image);
    menu.Insert(position, &item);
    auto* widget = reinterpret_cast<GObject*>(item.GetMenuItem());
    if (widget && g_object_class_find_property(G_OBJECT_GET_CLASS(widget), "always-show-image")) {
        g_object_set(widget, "always-show-image", TRUE, nullptr);
    }
}

// GTK's icon theme answers to those names itself.
void ProvideDesktopIconNames() {}

}  // namespace quillpost
