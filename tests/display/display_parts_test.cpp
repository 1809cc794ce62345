// The parts of the wx display that need no screen: how cell bytes are drawn, the dialog-unit
// and column geometry, the font size a dialog takes to fit the screen, the theme's colours for
// button art, the merging of model changes for the display thread, and which rows of a list
// a change redraws.
#include <gtest/gtest.h>

#include <cctype>

#include "platform/ui/resources.h"
#include "platform/ui/wx/cell_text.h"
#include "platform/ui/wx/dialog_units.h"
#include "platform/ui/wx/images.h"
#include "platform/ui/wx/pending_changes.h"
#include "platform/ui/wx/screen_fit.h"
#include "platform/ui/wx/shown_rows.h"
#include "platform/ui/wx/themed_art.h"

namespace ui::wx {
namespace {

TEST(VisibleCellTextTest, ShowsEveryByteVisibly) {
  struct Case {
    std::string bytes;
    std::string shown;
  };
  const Case cases[] = {
      {"ALDER", "ALDER"},
      {"", ""},
      {std::string("A\0B", 3), "A\\x00B"},
      {"TAB\tEND\x7F", "TAB\\x09END\\x7F"},
      {"SK\xC3\x85NE", "SK\xC3\x85NE"},           // UTF-8 stays as it is
      {"CAF\xC9", "CAF\xC3\x89"},                 // a lone Latin-1 byte
      {"\xC3", "\xC3\x83"},                       // a cut UTF-8 sequence: Latin-1
      {"\xE2\x82", "\xC3\xA2\\x82"},              // ... whose second byte is a control
      {"\x85 NEL", "\\x85 NEL"},                  // C1 control, one byte
      {"\xC2\x85 NEL", "\\xC2\\x85 NEL"},         // C1 control, in UTF-8
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\\x80"},  // a surrogate is no UTF-8
      {"\xC0\xAF", "\xC3\x80\xC2\xAF"},           // nor is an overlong form
  };
  for (const Case& c : cases) EXPECT_EQ(VisibleCellText(c.bytes), c.shown) << c.bytes;
}

// A font whose every character is `width` pixels wide, capitals and digits `wide` pixels.
TextWidth FixedFont(int width, int wide) {
  return [=](std::string_view text) {
    int total = 0;
    for (unsigned char c : text) total += (std::isupper(c) || std::isdigit(c)) ? wide : width;
    return total;
  };
}

TEST(DialogUnitsTest, BaseUnitsFollowTheAverageLetterAndTheCharacterHeight) {
  // 26 capitals of 9 px and 26 small letters of 7 px: 416 px, average 8.
  DialogBaseUnits units = MeasureBaseUnits(FixedFont(7, 9), 17);
  EXPECT_EQ(units.x, 8);
  EXPECT_EQ(units.y, 17);
  EXPECT_EQ(units.ToPixelsX(279), 558);
  EXPECT_EQ(units.ToPixelsY(226), 480);
  // The original 8-point font: 6 x 13.
  DialogBaseUnits original{6, 13};
  EXPECT_EQ(original.ToPixelsX(41), 62);  // 61.5 rounds up
  EXPECT_EQ(original.ToPixelsY(22), 36);  // 35.75
}

TEST(DialogUnitsTest, ColumnsScaleWithTheCellCharactersAndWidenForTheirHeaders) {
  std::vector<ListColumn> columns = {{"#A", 30, 0}, {"Name", 100, 0}, {"Minutes Running", 50, 0}};
  // Average character 6 px, as the original font: widths stay, but the long header needs
  // 15 * 6 + 16 = 106 px.
  EXPECT_EQ(ColumnPixelWidths(columns, FixedFont(6, 6)), (std::vector<int>{30, 100, 106}));
  // Capitals and digits of 9 px scale the columns by 9 / 6; the header now needs
  // 2 * 9 + 13 * 6 + 16 = 112 px.
  EXPECT_EQ(ColumnPixelWidths(columns, FixedFont(6, 9)), (std::vector<int>{45, 150, 112}));
}

TEST(DialogUnitsTest, DialogWidensOnlyWhenTheColumnsDoNotFit) {
  EXPECT_EQ(StretchToFitColumns(520, 20, 500), 1.0);
  EXPECT_EQ(StretchToFitColumns(520, 20, 480), 1.0);
  EXPECT_DOUBLE_EQ(StretchToFitColumns(520, 20, 604), 624.0 / 520);
}

TEST(FontFitTest, TakesTheLargestFontThatFitsInHalfPoints) {
  // A layout 60 x 40 pixels per point, as the template at 8 px per point would be.
  auto layout = [](double points) {
    return wxSize(static_cast<int>(60 * points), static_cast<int>(40 * points));
  };
  struct Case {
    const char* name;
    double desktop;
    wxSize room;
    double chosen;
  };
  const Case cases[] = {
      {"fits as it is", 10, wxSize(800, 600), 10},
      {"fits exactly", 10, wxSize(600, 400), 10},
      {"too tall", 10, wxSize(1000, 380), 9.5},
      {"too wide", 10, wxSize(500, 1000), 8},
      {"a fractional desktop size", 10.25, wxSize(600, 400), 9.75},
      {"nothing fits", 10, wxSize(100, 100), 4},
      {"a desktop font below the smallest", 3, wxSize(100, 100), 3},
  };
  for (const Case& c : cases) {
    double last = 0;
    double chosen = FittingPointSize(c.desktop, c.room, [&](double points) {
      last = points;
      return layout(points);
    });
    EXPECT_DOUBLE_EQ(chosen, c.chosen) << c.name;
    EXPECT_DOUBLE_EQ(last, chosen) << c.name << ": the layout last made is the one chosen";
  }
}

TEST(ThemedArtTest, ContrastRatioFollowsRelativeLuminance) {
  EXPECT_DOUBLE_EQ(ContrastRatio(*wxBLACK, *wxWHITE), 21);
  EXPECT_DOUBLE_EQ(ContrastRatio(*wxWHITE, *wxBLACK), 21);
  EXPECT_DOUBLE_EQ(ContrastRatio(wxColour(0x77, 0x77, 0x77), wxColour(0x77, 0x77, 0x77)), 1);
  // Mid grey #777777 on white is the usual example of just about 4.5.
  EXPECT_NEAR(ContrastRatio(wxColour(0x77, 0x77, 0x77), *wxWHITE), 4.48, 0.01);
}

TEST(ThemedArtTest, ButtonArtReadsOnLightAndDarkThemes) {
  const wxColour classic_ink(0xA0, 0x00, 0x00);
  struct Theme {
    const char* name;
    ButtonColours colours;
  };
  const Theme themes[] = {
      {"light", {wxColour(0xF1, 0xF0, 0xEE), wxColour(0x2E, 0x34, 0x36)}},
      {"dark", {wxColour(0x33, 0x33, 0x33), wxColour(0xEE, 0xEE, 0xEC)}},
      {"classic grey", {wxColour(0xC0, 0xC0, 0xC0), *wxBLACK}},
  };
  for (const Theme& t : themes) {
    SCOPED_TRACE(t.name);
    auto colour = [&](std::string_view symbol, const wxColour& drawn = *wxRED) {
      return ThemedArtColour(symbol, drawn, t.colours);
    };
    EXPECT_EQ(colour("face"), t.colours.face);
    EXPECT_EQ(colour("text"), t.colours.text);
    // The bevel is lit from the top left: light above the face, shadow and outline below it.
    EXPECT_GT(ContrastRatio(colour("light"), *wxBLACK), ContrastRatio(t.colours.face, *wxBLACK));
    EXPECT_LT(ContrastRatio(colour("shadow"), *wxBLACK), ContrastRatio(t.colours.face, *wxBLACK));
    EXPECT_LT(ContrastRatio(colour("dark"), *wxBLACK), ContrastRatio(colour("shadow"), *wxBLACK));
    EXPECT_GE(ContrastRatio(colour("ink", classic_ink), t.colours.face), 4.5);
    EXPECT_EQ(colour("logo", classic_ink), classic_ink) << "a colour without a role stays";
  }
  // Where the red reads it stays red.
  EXPECT_EQ(ThemedArtColour("ink", classic_ink, themes[0].colours), classic_ink);
}

// A 3 x 1 image: a face, an ink and a colour without a symbol.
const char* const kButtonXpm[] = {"3 1 3 1", "f s face c #C0C0C0", "r s ink c #A00000",
                                  "x c #00FF00", "frx"};

TEST(ImagesTest, SymbolicColoursTakeTheColourGivenAndOthersStay) {
  ResourceTable table;
  table.bitmaps = {{"BUTTON", kButtonXpm}};
  SetResources(&table);
  wxBitmapBundle themed = BitmapNamed("BUTTON", [](std::string_view symbol, const wxColour& drawn) {
    return symbol == "face" ? wxColour(0x33, 0x33, 0x33) : drawn;
  });
  SetResources(nullptr);
  ASSERT_TRUE(themed.IsOk());
  wxImage image = themed.GetBitmap(wxSize(3, 1)).ConvertToImage();
  auto rgb = [&](int x) {
    return wxColour(image.GetRed(x, 0), image.GetGreen(x, 0), image.GetBlue(x, 0));
  };
  EXPECT_EQ(rgb(0), wxColour(0x33, 0x33, 0x33));
  EXPECT_EQ(rgb(1), wxColour(0xA0, 0x00, 0x00));
  EXPECT_EQ(rgb(2), wxColour(0x00, 0xFF, 0x00));
}

TEST(PendingChangesTest, MergesChangesPerWindowWakesOncePerBatchAndTellsCellWrites) {
  PendingChanges pending;
  auto a = reinterpret_cast<HWND>(0x10001);
  auto b = reinterpret_cast<HWND>(0x10002);
  EXPECT_TRUE(pending.Add(b, Change::kCells));
  EXPECT_FALSE(pending.Add(b, Change::kCells));
  EXPECT_TRUE(pending.CellsOnly()) << "cell writes may be gathered";
  EXPECT_FALSE(pending.Add(a, Change::kCreated));
  EXPECT_FALSE(pending.CellsOnly()) << "a new window must not wait behind cell writes";
  EXPECT_FALSE(pending.SetWaitCursor(true));
  EXPECT_FALSE(pending.Add(b, Change::kText));
  ChangeBatch batch = pending.Take();
  ASSERT_EQ(batch.windows.size(), 2u);
  EXPECT_EQ(batch.windows.begin()->first, a) << "older windows first";
  EXPECT_EQ(batch.windows[a], ChangeBit(Change::kCreated));
  EXPECT_EQ(batch.windows[b], ChangeBit(Change::kCells) | ChangeBit(Change::kText));
  EXPECT_EQ(batch.wait_cursor, true);
  EXPECT_TRUE(pending.Take().windows.empty());
  EXPECT_TRUE(pending.Add(a, Change::kText)) << "a new batch wakes the display again";
  EXPECT_FALSE(pending.CellsOnly());
  pending.Take();
  pending.SetWaitCursor(false);
  EXPECT_FALSE(pending.CellsOnly()) << "the cursor must not wait behind cell writes";
}

// `count` rows of a list from row `first` on, each with its name and `status`.
std::vector<RowCells> Rows(std::size_t first, std::size_t count, const std::string& status) {
  std::vector<RowCells> rows;
  for (std::size_t i = first; i < first + count; ++i)
    rows.push_back({"STATION" + std::to_string(i), status});
  return rows;
}

TEST(ShownRowsTest, RedrawsOnlyTheCellsOnScreenWhoseTextChanged) {
  using Cells = std::vector<ChangedCells>;
  constexpr std::size_t kEnd = ChangedCells::kRowEnd;
  ShownRows shown;
  // Nothing known yet: every row on screen is drawn whole.
  Cells all;
  for (std::size_t row = 0; row < 10; ++row) all.push_back({row, 0, kEnd});
  EXPECT_EQ(shown.Update(0, Rows(0, 10, "Active")), all);
  // The same text again, however often it was written: nothing to draw.
  EXPECT_TRUE(shown.Update(0, Rows(0, 10, "Active")).empty());
  // Changed cells, row by row; the others stay. A row whose first and last cells changed
  // spans both; a row that gained a cell has that cell drawn.
  std::vector<RowCells> rows = Rows(0, 10, "Active");
  rows[2][1] = rows[3][1] = "Inactive";
  rows[5] = {"RENAMED", "Inactive"};
  rows[7].push_back("3%");
  EXPECT_EQ(shown.Update(0, rows), (Cells{{2, 1, 1}, {3, 1, 1}, {5, 0, 1}, {7, 2, 2}}));
  ASSERT_NE(shown.Find(2), nullptr);
  EXPECT_EQ((*shown.Find(2))[1], "Inactive") << "a paint draws the text taken in";
  // A cell lost counts as changed.
  rows[7].pop_back();
  EXPECT_EQ(shown.Update(0, rows), (Cells{{7, 2, 2}}));
  // Scrolled by five: the rows that stay on screen and did not change are not drawn again, and
  // those that left the screen are forgotten.
  rows = Rows(5, 10, "Active");
  rows[0] = {"RENAMED", "Inactive"};  // row 5, as shown
  EXPECT_EQ(shown.Update(5, rows),
            (Cells{{10, 0, kEnd}, {11, 0, kEnd}, {12, 0, kEnd}, {13, 0, kEnd}, {14, 0, kEnd}}));
  EXPECT_EQ(shown.Find(4), nullptr);
}

TEST(ShownRowsTest, ARowThatChangedAndChangedBackBeforeItsRedrawIsNotStale) {
  ShownRows shown;
  shown.Update(0, Rows(0, 3, "Active"));
  // The row a paint drew last is what the screen shows, whatever the model said between.
  std::vector<RowCells> rows = Rows(0, 3, "Active");
  rows[1][1] = "Inactive";
  EXPECT_EQ(shown.Update(0, rows), (std::vector<ChangedCells>{{1, 1, 1}}));
  EXPECT_EQ(shown.Update(0, Rows(0, 3, "Active")), (std::vector<ChangedCells>{{1, 1, 1}}));
  // A row painted before the model was first read keeps what the paint drew.
  shown.Forget();
  shown.Show(0, {"STATION0", "Inactive"});
  EXPECT_EQ(shown.Update(0, Rows(0, 3, "Active")),
            (std::vector<ChangedCells>{
                {0, 1, 1}, {1, 0, ChangedCells::kRowEnd}, {2, 0, ChangedCells::kRowEnd}}));
}

}  // namespace
}  // namespace ui::wx
