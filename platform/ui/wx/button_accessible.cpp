#include "platform/ui/wx/button_accessible.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>
#include <wx/control.h>

#include <string>

#include "platform/ui/detail/window_registry.h"
#include "platform/ui/wx/model_input.h"
#include "platform/ui/wx/widget_accessible.h"

namespace ui::wx {
namespace {

struct PellorinPushButton {
  GtkWidgetAccessible parent;
  HWND hwnd;
  gchar* name;        // the text without its mnemonic mark, as last read
  gchar* keybinding;  // the mnemonic and the dialog's key, as last read
};
struct PellorinPushButtonClass {
  GtkWidgetAccessibleClass parent_class;
};

PellorinPushButton* AsButton(gpointer object) { return static_cast<PellorinPushButton*>(object); }

// The dialog's key that stands for the button: Escape, with which the dialog manager cancels
// (CDialog::IsDialogMessage), for the cancel button, and for a dialog's only push button, the one
// way out Escape can stand for (the monitor's QUIT, which cancels it). Empty for none.
std::string DialogKeyOf(const WindowState& button) REQUIRES(WindowMutex()) {
  if (button.id == IDCANCEL) return "Escape";
  const WindowState* dialog = FindWindowState(button.parent);
  if (!dialog || dialog->kind != WindowKind::kDialog) return "";
  for (HWND child : dialog->children) {
    const WindowState* other = FindWindowState(child);
    if (other && other != &button && other->kind == WindowKind::kButton) return "";
  }
  return "Escape";
}

// Reads the button's text from the model into its name, and its key binding as ATK writes one:
// "MNEMONIC;;ACCELERATOR" ("<Alt>q;;Escape"), either part empty when it has none.
void ReadText(PellorinPushButton* button) {
  std::string text, dialog_key;
  {
    MutexLock lock(WindowMutex());
    if (const WindowState* w = FindWindowState(button->hwnd)) {
      text = w->text;
      dialog_key = DialogKeyOf(*w);
    }
  }
  wxString label;
  const int mnemonic = wxControl::FindAccelIndex(wxString::FromUTF8(text), &label);
  g_free(button->name);
  button->name = g_strdup(label.utf8_str());
  const wxString mnemonic_key = mnemonic >= 0 ? "<Alt>" + label.Mid(mnemonic, 1).Lower() : "";
  g_free(button->keybinding);
  button->keybinding =
      mnemonic_key.empty() && dialog_key.empty()
          ? nullptr
          : g_strdup((mnemonic_key + ";;" + wxString::FromUTF8(dialog_key)).utf8_str());
}

void InitActionInterface(AtkActionIface* action) {
  action->get_n_actions = [](AtkAction*) -> gint { return 1; };
  action->get_name = [](AtkAction*, gint i) -> const gchar* { return i == 0 ? "click" : nullptr; };
  action->do_action = [](AtkAction* object, gint i) -> gboolean {
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(object));
    if (i != 0 || !widget || !gtk_widget_is_sensitive(widget)) return FALSE;
    PostButtonClick(AsButton(object)->hwnd);
    return TRUE;
  };
  action->get_keybinding = [](AtkAction* object, gint i) -> const gchar* {
    if (i != 0) return nullptr;
    ReadText(AsButton(object));
    return AsButton(object)->keybinding;
  };
}

G_DEFINE_TYPE_WITH_CODE(PellorinPushButton, pellorin_push_button, GTK_TYPE_WIDGET_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, InitActionInterface))

void pellorin_push_button_init(PellorinPushButton* button) {
  button->hwnd = nullptr;
  button->name = nullptr;
  button->keybinding = nullptr;
}

void pellorin_push_button_class_init(PellorinPushButtonClass* button_class) {
  auto* atk_class = ATK_OBJECT_CLASS(button_class);
  atk_class->initialize = [](AtkObject* object, gpointer widget) {
    ATK_OBJECT_CLASS(pellorin_push_button_parent_class)->initialize(object, widget);
    object->role = ATK_ROLE_PUSH_BUTTON;
  };
  // A name a tool gave the button comes first, as with GTK's own.
  atk_class->get_name = [](AtkObject* object) -> const gchar* {
    if (object->name) return object->name;
    ReadText(AsButton(object));
    return AsButton(object)->name;
  };
  G_OBJECT_CLASS(button_class)->finalize = [](GObject* object) {
    g_free(AsButton(object)->name);
    g_free(AsButton(object)->keybinding);
    G_OBJECT_CLASS(pellorin_push_button_parent_class)->finalize(object);
  };
}

}  // namespace

void ExposeAsPushButton(wxWindow& button, HWND hwnd) {
  SetAccessibleMaker(button, [hwnd](GtkWidget* widget) {
    AtkObject* object = NewWidgetAccessible(pellorin_push_button_get_type(), widget);
    AsButton(object)->hwnd = hwnd;
    return object;
  });
}

}  // namespace ui::wx
