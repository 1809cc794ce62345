#include "platform/ui/wx/themed_art.h"

#include <wx/settings.h>

#include <algorithm>
#include <cmath>

namespace ui::wx {
namespace {

// Lightness of the bevel relative to the face (100: the face, 0: black, 200: white), in about
// the proportions of the classic greys.
constexpr int kLight = 140;
constexpr int kShadow = 67;
constexpr int kDark = 30;
// The contrast that guidelines ask of normal text.
constexpr double kLegible = 4.5;

double Linear(unsigned char channel) {
  double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(const wxColour& c) {
  return 0.2126 * Linear(c.Red()) + 0.7152 * Linear(c.Green()) + 0.0722 * Linear(c.Blue());
}

unsigned char Mix(unsigned char from, unsigned char to, double t) {
  return static_cast<unsigned char>(std::lround(from + (to - from) * t));
}

// The ink, blended toward the text colour in tenths until it stands out from the face.
wxColour LegibleInk(const wxColour& ink, const ButtonColours& theme) {
  wxColour blended = ink;
  for (int tenth = 1; tenth <= 10 && ContrastRatio(blended, theme.face) < kLegible; ++tenth) {
    double t = tenth / 10.0;
    blended = wxColour(Mix(ink.Red(), theme.text.Red(), t), Mix(ink.Green(), theme.text.Green(), t),
                       Mix(ink.Blue(), theme.text.Blue(), t));
  }
  return blended;
}

}  // namespace

ButtonColours ThemeButtonColours() {
  return {wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE),
          wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT)};
}

wxColour ThemedArtColour(std::string_view symbol, const wxColour& drawn,
                         const ButtonColours& theme) {
  if (symbol == "face") return theme.face;
  if (symbol == "light") return theme.face.ChangeLightness(kLight);
  if (symbol == "shadow") return theme.face.ChangeLightness(kShadow);
  if (symbol == "dark") return theme.face.ChangeLightness(kDark);
  if (symbol == "text") return theme.text;
  if (symbol == "ink") return LegibleInk(drawn, theme);
  return drawn;
}

double ContrastRatio(const wxColour& a, const wxColour& b) {
  double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace ui::wx
