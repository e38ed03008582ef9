#pragma once

typedef struct _AtkObject AtkObject;
typedef struct _GtkWidget GtkWidget;

namespace quillpost {

// Makes `accessible` what GTK gives assistive technology for `widget`. GTK 3
// lets a widget's class, not the widget, choose its accessible object: the
// class's get_accessible is wrapped once so that it returns the widget's own
// object where one is attached and the class's otherwise. The widget keeps a
// reference to the object and drops it when it goes.
void AttachOwnAccessible(GtkWidget* widget, AtkObject* accessible);

}  // namespace quillpost
