#include "widgets/ui/native_controls.h"

#include <glib-object.h>
#include <gtk/gtk.h>
#include <wx/bmpbndl.h>
#include <wx/menu.h>
#include <wx/menuitem.h>
#include <wx/modalhook.h>
#include <wx/window.h>

namespace quillpost {
namespace {

AtkObject* AccessibleOf(wxWindow& window) {
    auto* widget = static_cast<GtkWidget*>(window.GetHandle());
    return widget ? gtk_widget_get_accessible(widget) : nullptr;
}

// Runs as any widget is realized; gives a message box without a picture the
// one of its kind, through the "image" property that GTK 3 still draws.
gboolean GiveMessageBoxItsIcon(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
    GObject* object = static_cast<GObject*>(g_value_get_object(&params[0]));
    if (!GTK_IS_MESSAGE_DIALOG(object)) return TRUE;
    GtkWidget* image = nullptr;
    GtkMessageType type = GTK_MESSAGE_OTHER;
    g_object_get(object, "image", &image, "message-type", &type, nullptr);
    if (image) {
        g_object_unref(image);
        return TRUE;
    }
    const char* name = type == GTK_MESSAGE_WARNING    ? "dialog-warning"
                       : type == GTK_MESSAGE_INFO     ? "dialog-information"
                       : type == GTK_MESSAGE_QUESTION ? "dialog-question"
                       : type == GTK_MESSAGE_ERROR    ? "dialog-error"
                                                      : nullptr;
    if (!name) return TRUE;
    GtkWidget* picture = gtk_image_new_from_icon_name(name, GTK_ICON_SIZE_DIALOG);
    gtk_widget_show(picture);
    g_object_set(object, "image", picture, nullptr);
    return TRUE;
}

}  // namespace

std::optional<LinkColours> DesktopLinkColours() {
    // A link button's style, as the theme gives it to every link it draws.
    static GtkWidget* const button = GTK_WIDGET(g_object_ref_sink(gtk_link_button_new("")));
    GtkStyleContext* style = gtk_widget_get_style_context(button);
    const auto colourIn = [style](GtkStateFlags state) {
        gtk_style_context_save(style);
        gtk_style_context_set_state(style, state);
        GdkRGBA colour{};
        gtk_style_context_get_color(style, state, &colour);
        gtk_style_context_restore(style);
        return wxColour(colour);
    };
    LinkColours colours{colourIn(GTK_STATE_FLAG_LINK),
                        colourIn(GtkStateFlags(GTK_STATE_FLAG_LINK | GTK_STATE_FLAG_VISITED))};
    if (!colours.link.IsOk() || !colours.visited.IsOk()) return std::nullopt;
    return colours;
}

void HideTooltipsWhenDialogsOpen() {
    class Hider : public wxModalDialogHook {
    protected:
        int Enter(wxDialog*) override {
            GList* windows = gtk_window_list_toplevels();
            for (GList* window = windows; window; window = window->next) {
                auto* widget = static_cast<GtkWidget*>(window->data);
                if (g_str_equal(G_OBJECT_TYPE_NAME(widget), "GtkTooltipWindow") && gtk_widget_get_visible(widget)) {
                    gtk_widget_hide(widget);
                }
            }
            g_list_free(windows);
            return wxID_NONE;
        }
        void Exit(wxDialog*) override {}
    };
    static Hider hider;
    static const bool registered = (hider.Register(), true);
    (void)registered;
}

void ShowMessageBoxIcons() {
    static const gulong hook = g_signal_add_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), 0,
                                                          GiveMessageBoxItsIcon, nullptr, nullptr);
    (void)hook;
}

void SetAccessibleName(wxWindow& control, const std::string& name) {
    if (AtkObject* accessible = AccessibleOf(control)) atk_object_set_name(accessible, name.c_str());
    // A multi-line text is a text view inside a scrolled window: the view is what takes the focus.
    auto* widget = static_cast<GtkWidget*>(control.GetHandle());
    if (widget && GTK_IS_SCROLLED_WINDOW(widget)) {
        GtkWidget* inner = gtk_bin_get_child(GTK_BIN(widget));
        if (inner && GTK_IS_TEXT_VIEW(inner)) atk_object_set_name(gtk_widget_get_accessible(inner), name.c_str());
    }
}

void RelateLabelToField(wxWindow& label, wxWindow& field) {
    AtkObject* fieldAccessible = AccessibleOf(field);
    AtkObject* labelAccessible = AccessibleOf(label);
    if (!fieldAccessible || !labelAccessible) return;
    atk_object_add_relationship(fieldAccessible, ATK_RELATION_LABELLED_BY, labelAccessible);
    // ATK does not add the opposite relation by itself, so both are stated and a screen reader can
    // go from either control to the other.
    atk_object_add_relationship(labelAccessible, ATK_RELATION_LABEL_FOR, fieldAccessible);
}

// GTK takes an item's image only when the item is added, so the item is put back
// with it; GTK 3 shows menu images only where the desktop asks for them.
void SetMenuItemImage(wxMenu& menu, wxMenuItem& item, const wxBitmapBundle& image) {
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
