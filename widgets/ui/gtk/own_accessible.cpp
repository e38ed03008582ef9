/*
 * Gives single widgets their own accessible object by replacing get_accessible in their class. The
 * object is stored on the widget under a quark; the replaced function is kept in a process-wide
 * map for widgets of that class without one.
 */
#include "widgets/ui/gtk/own_accessible.h"

#include <gtk/gtk.h>

#include <unordered_map>

namespace quillpost {

namespace {

GQuark OwnAccessibleKey() {
    static const GQuark key = g_quark_from_static_string("quillpost-own-accessible");
    return key;
}

using GetAccessible = AtkObject* (*)(GtkWidget*);

// The get_accessible each wrapped class had before, by class.
std::unordered_map<GtkWidgetClass*, GetAccessible>& ClassAccessibles() {
    static std::unordered_map<GtkWidgetClass*, GetAccessible> originals;
    return originals;
}

AtkObject* OwnAccessibleOrClassOne(GtkWidget* widget) {
    if (auto* own = static_cast<AtkObject*>(g_object_get_qdata(G_OBJECT(widget), OwnAccessibleKey()))) return own;
    // A subclass that inherited the wrapper finds the original under the class that was wrapped.
    for (auto* type = GTK_WIDGET_GET_CLASS(widget); type;
         type = static_cast<GtkWidgetClass*>(g_type_class_peek_parent(type))) {
        const auto found = ClassAccessibles().find(type);
        if (found != ClassAccessibles().end()) return found->second(widget);
        // Stops at GtkWidget's class: its parent class is no widget class and must not be cast to
        // one.
        if (!GTK_IS_WIDGET_CLASS(g_type_class_peek_parent(type))) break;
    }
    return nullptr;
}

}  // namespace

void AttachOwnAccessible(GtkWidget* widget, AtkObject* accessible) {
    // Takes over the caller's reference; it is dropped when the widget goes or another object is
    // attached.
    g_object_set_qdata_full(G_OBJECT(widget), OwnAccessibleKey(), accessible, g_object_unref);
    auto* type = GTK_WIDGET_GET_CLASS(widget);
    // Wrapping twice would record the wrapper as its own original and make it call itself without
    // end.
    if (type->get_accessible != OwnAccessibleOrClassOne) {
        ClassAccessibles()[type] = type->get_accessible;
        type->get_accessible = OwnAccessibleOrClassOne;
    }
}

}  // namespace quillpost
