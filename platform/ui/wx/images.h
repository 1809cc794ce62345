// The application's XPM images as wx bitmaps and icons. The art is drawn on a pixel grid, so at
// a display scale of 2 or more it is enlarged by whole pixels, never smoothed.
#pragma once

#include <wx/bmpbndl.h>
#include <wx/colour.h>
#include <wx/iconbndl.h>

#include <functional>
#include <string_view>

#include "platform/ui/resources.h"

namespace ui::wx {

// The colour an XPM colour with a symbolic name ("s" key) takes instead of the one it is drawn
// in.
using SymbolColour = std::function<wxColour(std::string_view symbol, const wxColour& drawn)>;

// Empty when there is no image of that name. With `recolour`, colours with a symbolic name take
// the colour it gives.
wxBitmapBundle BitmapNamed(std::string_view name, const SymbolColour& recolour = nullptr);
wxIconBundle IconNamed(std::string_view name);

}  // namespace ui::wx
