// An owner-drawn push button as assistive technology reads it: a push button named by the
// model's text, whose one action clicks it; the action's keys are the mnemonic, when the text
// marks one, and the dialog's key that does what a click does (Escape for a cancel button or a
// dialog's only push button).
#pragma once

#include "platform/ui/win_types.h"

class wxWindow;

namespace ui::wx {

// From now on `button`, which draws the model's button `hwnd`, reads as that push button.
void ExposeAsPushButton(wxWindow& button, HWND hwnd);

}  // namespace ui::wx
