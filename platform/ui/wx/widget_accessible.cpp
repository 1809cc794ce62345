/*
 * Replaces the get_accessible function of a widget's GTK class with MadeOrOwnAccessible, and
 * remembers the class's previous function by GType. A widget that carries a maker in its object
 * data then returns the object that maker built, while every other widget of the class keeps its
 * old behaviour. SetAccessibleMaker installs the hook and stores the maker. The first query builds
 * the object and caches it under a second key, which is released when the widget is destroyed.
 * Describe and its two callers set the role, name and description of a window's accessible object
 * from a model snapshot.
 */
#include "platform/ui/wx/widget_accessible.h"

#include <gtk/gtk.h>
#include <wx/window.h>

#include <map>
#include <string>

namespace ui::wx {
namespace {

// Object data keys on the widget: the maker, and the object it built.
constexpr char kMaker[] = "pellorin-accessible-maker";
constexpr char kMade[] = "pellorin-accessible";

using GetAccessible = AtkObject* (*)(GtkWidget*);

// The class's own get_accessible, for widget classes whose get_accessible is ours.
std::map<GType, GetAccessible>& ClassGetAccessible() {
  // Entries are added only when a class is first hooked, so a stored function is never
  // MadeOrOwnAccessible itself.
  static std::map<GType, GetAccessible> originals;
  return originals;
}

// Data destructor for the made object: it detaches the object from its widget, then drops the
// reference held under kMade.
void DropAccessible(gpointer accessible) {
  gtk_accessible_set_widget(GTK_ACCESSIBLE(accessible), nullptr);
  g_object_unref(accessible);
}

// A widget with a maker gives the object the maker built; any other widget of the class, the
// class's own.
AtkObject* MadeOrOwnAccessible(GtkWidget* widget) {
  // The cached object comes first, so the maker runs at most once per widget until the destroy
  // handler clears the data.
  if (auto* made = static_cast<AtkObject*>(g_object_get_data(G_OBJECT(widget), kMade))) return made;
  if (auto* make = static_cast<AccessibleMaker*>(g_object_get_data(G_OBJECT(widget), kMaker))) {
    AtkObject* made = (*make)(widget);
    g_object_set_data_full(G_OBJECT(widget), kMade, made, DropAccessible);
    return made;
  }
  // Walks from the widget's type up through its parents. A subclass set up after its parent was
  // hooked inherits the hook without an entry of its own, and finds the parent's original function
  // here.
  for (GType type = G_OBJECT_TYPE(widget); type; type = g_type_parent(type)) {
    auto it = ClassGetAccessible().find(type);
    if (it != ClassGetAccessible().end()) return it->second(widget);
  }
  return nullptr;
}

// The texts of the window's static controls, one a line.
std::string StaticTexts(const WindowSnapshot& snapshot) {
  std::string texts;
  for (const WindowSnapshot& child : snapshot.children) {
    if (child.state.kind != WindowKind::kStatic || child.state.text.empty()) continue;
    // A separator goes only between texts, so a single text gives no newline, and empty texts are
    // skipped.
    if (!texts.empty()) texts += '\n';
    texts += child.state.text;
  }
  return texts;
}

void Describe(wxWindow& window, AtkRole role, const std::string& name,
              const std::string& description) {
  // The query goes through the hook, so a window with a maker has its made object described.
  AtkObject* accessible = gtk_widget_get_accessible(window.m_widget);
  atk_object_set_role(accessible, role);
  if (!name.empty()) atk_object_set_name(accessible, name.c_str());
  if (!description.empty()) atk_object_set_description(accessible, description.c_str());
}

}  // namespace

GtkWidget* FocusWidgetOf(wxWindow& window) {
  // Uses m_wxwindow when the window has one, else the outer m_widget.
  return window.m_wxwindow ? window.m_wxwindow : window.m_widget;
}

void SetAccessibleMaker(wxWindow& window, AccessibleMaker make) {
  GtkWidget* widget = FocusWidgetOf(window);
  if (!widget) return;
  auto* widget_class = GTK_WIDGET_GET_CLASS(widget);
  GType type = G_TYPE_FROM_CLASS(widget_class);
  // Each class is hooked once; a later call on a widget of the same class only stores the maker.
  if (widget_class->get_accessible != MadeOrOwnAccessible) {
    ClassGetAccessible().emplace(type, widget_class->get_accessible);
    widget_class->get_accessible = MadeOrOwnAccessible;
  }
  // Replacing an earlier maker frees it through this destructor, but an object it already built
  // stays cached under kMade.
  g_object_set_data_full(G_OBJECT(widget), kMaker, new AccessibleMaker(std::move(make)),
                         [](gpointer maker) { delete static_cast<AccessibleMaker*>(maker); });
  // As GTK does with its own: the object is let go when the widget is destroyed.
  g_signal_connect(widget, "destroy", G_CALLBACK(+[](GtkWidget* destroyed, gpointer) {
                     // Clearing the data runs DropAccessible, which detaches and unrefs the object
                     // as the widget goes.
                     g_object_set_data(G_OBJECT(destroyed), kMade, nullptr);
                   }),
                   nullptr);
}

AtkObject* NewWidgetAccessible(GType type, GtkWidget* widget) {
  // The widget property is set at construction and then atk_object_initialize runs, in the same
  // order GTK uses.
  auto* accessible = ATK_OBJECT(g_object_new(type, "widget", widget, nullptr));
  atk_object_initialize(accessible, widget);
  return accessible;
}

void DescribeSplash(wxWindow& window, const WindowSnapshot& snapshot) {
  // No description is set; the texts serve as the name.
  Describe(window, ATK_ROLE_WINDOW, StaticTexts(snapshot), "");
}

void DescribeMessageBox(wxWindow& window, const WindowSnapshot& snapshot) {
  Describe(window, ATK_ROLE_ALERT, snapshot.state.text, StaticTexts(snapshot));
}

}  // namespace ui::wx
