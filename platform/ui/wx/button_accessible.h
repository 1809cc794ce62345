// An owner-drawn push button as assistive technology reads it: a push button named by the
// model's text (its mnemonic, when the text marks one, as its key), whose one action clicks it.
#pragma once

#include "platform/ui/win_types.h"

class wxWindow;

namespace ui::wx {

// From now on `button`, which draws the model's button `hwnd`, reads as that push button.
void ExposeAsPushButton(wxWindow& button, HWND hwnd);

}  // namespace ui::wx
