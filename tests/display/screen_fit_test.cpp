// The monitor on screens it must fit and on themes it must read on: on a small screen and on a
// scaled one the window, frame included, and its QUIT button lie within the screen, the window
// keeps its fixed size, and a click on QUIT ends the program; on light and dark themes the QUIT
// button takes the dialog's face and its lettering stands out from it. Each case runs its own X
// server with a window manager.
#include <gtest/gtest.h>
#include <wx/colour.h>

#include <algorithm>
#include <map>
#include <string>

#include "platform/ui/wx/themed_art.h"
#include "tests/support/program_run.h"
#include "tests/support/program_windows.h"
#include "tests/support/wait_until.h"

namespace gui_test {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kStartTimeout(10000);
constexpr milliseconds kExitTimeout(5000);

class ScreenFitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTool("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  }

  // A desktop of the given size; the test is skipped when there can be none.
  std::unique_ptr<XSession> StartDesktop(int width, int height) {
    std::string why;
    auto x = XSession::Start(true, &why, width, height);
    if (!x) skip_reason_ = why;
    return x;
  }

  // The monitor once it is shown and the splash has come and gone.
  xcb_window_t SettledMonitor(const XSession& x, const ProgramRun& run) {
    auto monitor = WaitForShownMonitor(x, run.pid(), kStartTimeout);
    EXPECT_TRUE(monitor) << "no monitor window; the program said: " << run.ErrorOutput();
    if (!monitor || !WaitForSplashToComeAndGo(x, run.pid(), kStartTimeout)) return XCB_NONE;
    return *monitor;
  }

  std::string skip_reason_;
};

bool HasAtom(const std::vector<std::uint32_t>& atoms, xcb_atom_t atom) {
  return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

wxColour ColourOf(std::uint32_t rgb) {
  return wxColour(static_cast<unsigned char>(rgb >> 16), static_cast<unsigned char>(rgb >> 8),
                  static_cast<unsigned char>(rgb));
}

TEST_F(ScreenFitTest, WindowAndQuitStayWithinSmallAndScaledScreens) {
  struct Screen {
    const char* name;
    int width, height, scale;
  };
  // At scale 2 the template in the desktop's font would take more than 800 pixels in height.
  const Screen screens[] = {
      {"scale 2 on 1280 x 800", 1280, 800, 2},
      {"scale 1 on 800 x 600", 800, 600, 1},
  };
  for (const Screen& screen : screens) {
    SCOPED_TRACE(screen.name);
    auto x = StartDesktop(screen.width, screen.height);
    if (!x) GTEST_SKIP() << skip_reason_;
    ProgramRun run(3, {"GDK_SCALE=" + std::to_string(screen.scale)});
    std::optional<xcb_window_t> splash;
    ASSERT_TRUE(WaitUntil([&] { return (splash = FindShownSplash(*x, run.pid())).has_value(); },
                          kStartTimeout, milliseconds(2)));
    EXPECT_TRUE(x->Screen().Contains(x->ScreenRect(x->TopAncestor(*splash))))
        << x->ScreenRect(x->TopAncestor(*splash));
    xcb_window_t monitor = SettledMonitor(*x, run);
    ASSERT_NE(monitor, XCB_NONE);

    Rect client = x->ScreenRect(monitor);
    Rect frame = x->ScreenRect(x->TopAncestor(monitor));
    EXPECT_TRUE(x->Screen().Contains(frame)) << frame;
    EXPECT_GT(frame.height, client.height) << "no title bar";
    Rect quit = QuitButtonRect(*x, monitor, screen.scale);
    EXPECT_TRUE(client.Contains(quit)) << quit << " in " << client;

    // Still fixed in size: the size hints pin it (minimum and maximum, fields 5 to 8), and the
    // window manager offers minimising, moving and closing, but neither resizing nor maximising.
    auto hints = x->Cardinals(monitor, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS);
    ASSERT_GE(hints.size(), 9u);
    const std::uint32_t width = static_cast<std::uint32_t>(client.width);
    const std::uint32_t height = static_cast<std::uint32_t>(client.height);
    EXPECT_EQ(std::vector<std::uint32_t>(hints.begin() + 5, hints.begin() + 9),
              (std::vector<std::uint32_t>{width, height, width, height}));
    auto actions = x->Cardinals(monitor, x->Atom("_NET_WM_ALLOWED_ACTIONS"), XCB_ATOM_ATOM);
    for (const char* offered : {"MINIMIZE", "MOVE", "CLOSE"})
      EXPECT_TRUE(HasAtom(actions, x->Atom(std::string("_NET_WM_ACTION_") + offered))) << offered;
    for (const char* refused : {"RESIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT"})
      EXPECT_FALSE(HasAtom(actions, x->Atom(std::string("_NET_WM_ACTION_") + refused))) << refused;

    // In reach: the pointer cannot leave the screen, so a click on QUIT ends the program only
    // where QUIT is on the screen.
    x->Run("xdotool mousemove --sync " + std::to_string(quit.x + quit.width / 2) + " " +
           std::to_string(quit.y + quit.height / 2) + " click 1");
    EXPECT_TRUE(run.WaitForExit(kExitTimeout)) << run.ErrorOutput();
    EXPECT_EQ(run.FaultReports(), "");
  }
}

TEST_F(ScreenFitTest, QuitTakesTheDialogsFaceAndItsLetteringStandsOutOnLightAndDarkThemes) {
  for (const char* theme : {"Adwaita", "Adwaita:dark"}) {
    SCOPED_TRACE(theme);
    auto x = StartDesktop(1280, 1024);
    if (!x) GTEST_SKIP() << skip_reason_;
    ProgramRun run(3, {std::string("GTK_THEME=") + theme});
    xcb_window_t monitor = SettledMonitor(*x, run);
    ASSERT_NE(monitor, XCB_NONE);
    Rect quit = QuitButtonRect(*x, monitor);
    // The lettering fills 45 x 12 pixels from (10, 13) of the bitmap; the box read stays 3 pixels
    // inside it, clear of the focus mark, whatever the rounding of QuitButtonRect.
    std::map<std::uint32_t, int> count;
    for (std::uint32_t pixel : x->Pixels(Rect{quit.x + 13, quit.y + 16, 39, 6})) ++count[pixel];
    ASSERT_GE(count.size(), 2u);
    auto more = [](const auto& a, const auto& b) { return a.second < b.second; };
    auto face = std::max_element(count.begin(), count.end(), more);
    std::uint32_t face_rgb = face->first;
    count.erase(face);
    std::uint32_t ink_rgb = std::max_element(count.begin(), count.end(), more)->first;
    // The dialog's background, left of the button.
    auto beside = x->Pixels(Rect{quit.x - 8, quit.y + quit.height / 2, 1, 1});
    ASSERT_EQ(beside.size(), 1u);
    EXPECT_LT(ui::wx::ContrastRatio(ColourOf(face_rgb), ColourOf(beside[0])), 1.2)
        << std::hex << face_rgb << " on " << beside[0];
    EXPECT_GE(ui::wx::ContrastRatio(ColourOf(ink_rgb), ColourOf(face_rgb)), 4.5)
        << std::hex << ink_rgb << " on " << face_rgb;
  }
}

}  // namespace
}  // namespace gui_test
