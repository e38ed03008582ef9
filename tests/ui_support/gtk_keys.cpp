/*
 * Builds GDK events by hand and passes them straight to GTK's dispatcher. One focus event comes
 * first, then a press and a release for each key value, in the order given.
 */
#include "tests/ui_support/gtk_keys.h"

namespace quillpost::test {

void SimulateKeys(wxWindow* control, std::initializer_list<guint> keyvals, GdkModifierType modifiers) {
    // The control only leads to its toplevel, which must already be realized. GTK passes the keys
    // on to the widget with the focus there, so the control should have it before the call.
    GtkWidget* toplevel = gtk_widget_get_toplevel(static_cast<GtkWidget*>(control->GetHandle()));
    GdkWindow* window = gtk_widget_get_window(toplevel);
    GdkDisplay* display = gdk_window_get_display(window);
    GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
    // The window is told it has the keyboard, as a window manager would.
    GdkEvent* focus = gdk_event_new(GDK_FOCUS_CHANGE);
    // gdk_event_free drops a reference to the window, so each event takes one of its own.
    focus->focus_change.window = GDK_WINDOW(g_object_ref(window));
    focus->focus_change.send_event = TRUE;
    focus->focus_change.in = TRUE;
    gdk_event_set_device(focus, keyboard);
    gtk_main_do_event(focus);
    gdk_event_free(focus);
    for (const guint keyval : keyvals) {
        GdkKeymapKey* keys = nullptr;
        gint count = 0;
        // Looks up the keys that produce this value; the first is used. With none found, the key
        // code is 0 and keyval alone tells the key.
        gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count);
        for (const GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
            GdkEvent* event = gdk_event_new(type);
            event->key.window = GDK_WINDOW(g_object_ref(window));
            event->key.send_event = TRUE;
            event->key.time = GDK_CURRENT_TIME;
            event->key.keyval = keyval;
            event->key.state = modifiers;
            event->key.hardware_keycode = count > 0 ? keys[0].keycode : 0;
            event->key.group = count > 0 ? keys[0].group : 0;
            gdk_event_set_device(event, keyboard);
            gtk_main_do_event(event);
            gdk_event_free(event);
        }
        g_free(keys);
    }
}

}  // namespace quillpost::test
