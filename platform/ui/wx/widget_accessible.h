// Accessible objects of our own making for wx windows. GTK hands assistive technology the object
// a widget gives when first asked (gtk_widget_get_accessible); a wx window's widget gives an
// unnamed panel. Here a window's widget gives the object a maker builds instead, and a top-level
// window of the model is given its role and name.
#pragma once

#include <atk/atk.h>

#include <functional>

#include "platform/ui/wx/model_snapshot.h"

class wxWindow;
typedef struct _GtkWidget GtkWidget;

namespace ui::wx {

// The widget of `window` that takes the keyboard focus: the one assistive technology follows.
GtkWidget* FocusWidgetOf(wxWindow& window);

// From now on the accessible object of `window`'s focus widget is the one `make` builds, once,
// when it is first asked for: a new GtkAccessible for the widget. It lives as long as the widget.
using AccessibleMaker = std::function<AtkObject*(GtkWidget* widget)>;
void SetAccessibleMaker(wxWindow& window, AccessibleMaker make);

// Builds a GtkAccessible of `type` for `widget`, as GTK builds its own.
AtkObject* NewWidgetAccessible(GType type, GtkWidget* widget);

// A splash screen has no title: it reads as a window named by its texts.
void DescribeSplash(wxWindow& window, const WindowSnapshot& snapshot);
// A message box reads as an alert named by its caption, its texts its description.
void DescribeMessageBox(wxWindow& window, const WindowSnapshot& snapshot);

}  // namespace ui::wx
