#include "platform/ui/wx/images.h"

#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/vector.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace ui::wx {
namespace {

// Whole-pixel enlargements offered beside the original.
constexpr int kScales[] = {1, 2, 3};

wxVector<wxBitmap> Enlargements(const wxImage& image) {
  wxVector<wxBitmap> bitmaps;
  if (!image.IsOk()) return bitmaps;
  for (int scale : kScales) {
    wxImage scaled =
        image.Scale(image.GetWidth() * scale, image.GetHeight() * scale, wxIMAGE_QUALITY_NEAREST);
    bitmaps.push_back(wxBitmap(scaled, -1, static_cast<double>(scale)));
  }
  return bitmaps;
}

// The XPM with each colour line that names a symbol set to the colour `recolour` gives it.
wxImage Recoloured(const char* const* xpm, const SymbolColour& recolour) {
  int width = 0, height = 0, colours = 0, chars = 0;
  if (std::sscanf(xpm[0], "%d %d %d %d", &width, &height, &colours, &chars) != 4) return wxImage();
  std::vector<std::string> lines(xpm, xpm + 1 + colours + height);
  for (int i = 1; i <= colours; ++i) {
    std::string& line = lines[static_cast<std::size_t>(i)];
    std::string key = line.substr(0, static_cast<std::size_t>(chars));
    // The rest is pairs of a key (c, s, m, g, g4) and its value.
    std::istringstream fields(line.substr(key.size()));
    std::string field, symbol, drawn;
    while (fields >> field) {
      std::string value;
      fields >> value;
      if (field == "s") symbol = value;
      if (field == "c") drawn = value;
    }
    if (symbol.empty()) continue;
    wxColour colour = recolour(symbol, wxColour(drawn));
    if (!colour.IsOk()) continue;
    line = key + " s " + symbol + " c " + colour.GetAsString(wxC2S_HTML_SYNTAX).ToStdString();
  }
  std::vector<const char*> text;
  for (const std::string& line : lines) text.push_back(line.c_str());
  return wxImage(text.data());
}

wxImage ImageOf(const ImageResource* resource, const SymbolColour& recolour) {
  if (!resource) return wxImage();
  return recolour ? Recoloured(resource->xpm, recolour) : wxImage(resource->xpm);
}

}  // namespace

wxBitmapBundle BitmapNamed(std::string_view name, const SymbolColour& recolour) {
  wxVector<wxBitmap> bitmaps = Enlargements(ImageOf(FindBitmap(name), recolour));
  return bitmaps.empty() ? wxBitmapBundle() : wxBitmapBundle::FromBitmaps(bitmaps);
}

wxIconBundle IconNamed(std::string_view name) {
  wxIconBundle icons;
  for (const wxBitmap& bitmap : Enlargements(ImageOf(FindIcon(name), nullptr))) {
    // Window managers take icons in plain pixels: the enlargements serve as larger sizes.
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(bitmap.ConvertToImage()));
    icons.AddIcon(icon);
  }
  return icons;
}

}  // namespace ui::wx
