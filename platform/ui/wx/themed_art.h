// Button art that follows the desktop's theme. The art names its colours by XPM symbols, in the
// roles of a classic raised button: "face", "light" and "shadow" (the bevel), "dark" (outline
// and deep shadow), "text" (the focus mark) and "ink" (the lettering). Drawn in the classic
// greys, such a button would stay light grey on a dark theme; here the bevel is made from the
// theme's button face, the focus mark takes its button text, and the ink keeps its hue where it
// stands out from the face and is blended toward the text colour where it does not.
#pragma once

#include <wx/colour.h>

#include <string_view>

namespace ui::wx {

struct ButtonColours {
  wxColour face;
  wxColour text;
};

// The theme's colours for push buttons.
ButtonColours ThemeButtonColours();
// The colour the art's `symbol`, drawn as `drawn`, takes on a theme with these button colours;
// `drawn` for a symbol without a role.
wxColour ThemedArtColour(std::string_view symbol, const wxColour& drawn,
                         const ButtonColours& theme);
// The contrast ratio of two colours by their relative luminance, from 1 (same) to 21 (black on
// white), as accessibility guidelines measure legibility.
double ContrastRatio(const wxColour& a, const wxColour& b);

}  // namespace ui::wx
