// The snapshot file: its format and escapes, written once per burst of changes by atomic
// replacement through a file nobody could have prepared, with the mode the umask allows, and an
// unwritable path reported once without stopping anything.
#include "platform/ui/snapshot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ui/detail/window_registry.h"
#include "platform/ui/display.h"
#include "platform/ui/list_ctrl.h"
#include "platform/ui/replace_file.h"
#include "platform/ui/window.h"

namespace {

// Reads the whole file in binary so that tabs and newlines compare byte for byte. A missing file
// gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class SnapshotTest : public ::testing::Test {
 protected:
  // Builds, in this order, a dialog whose text holds a tab to exercise escaping, a list view that
  // is its child, and a second top-level dialog. Rendering follows creation order, so the list
  // appears under Main and Second comes last.
  SnapshotTest() {
    ui::WindowState dialog;
    dialog.kind = ui::WindowKind::kDialog;
    dialog.text = "Main\tWindow";
    main_ = ui::CreateWindowState(std::move(dialog));
    ui::WindowState list;
    list.kind = ui::WindowKind::kListView;
    list.parent = main_;
    // Tying list_ to the new handle lets the tests fill the list through CListCtrl calls.
    list.wnd = &list_;
    list_.m_hWnd = ui::CreateWindowState(std::move(list));
    ui::WindowState other;
    other.kind = ui::WindowKind::kDialog;
    other.text = "Second";
    second_ = ui::CreateWindowState(std::move(other));
  }
  ~SnapshotTest() override {
    // The snapshot is stopped before its windows are destroyed and before its directory is
    // removed.
    ui::StopSnapshot();
    DestroyWindow(main_);
    DestroyWindow(second_);
    std::filesystem::remove_all(dir_);
  }
  HWND main_, second_;
  CListCtrl list_;
  // A name per process keeps test processes running side by side out of each other's files.
  std::string dir_ = std::filesystem::temp_directory_path() / ("snap" + std::to_string(getpid()));
};

TEST_F(SnapshotTest, ShowsWindowsListsAndRowsInCreationOrder) {
  ShowWindow(main_, SW_SHOW);
  list_.InsertColumn(0, "#A", LVCFMT_LEFT, 30);
  list_.InsertColumn(1, "Name", LVCFMT_LEFT, 100);
  list_.InsertItem(0, "00");
  list_.SetItemText(0, 1, "BIRCH\\1");
  list_.InsertItem(1, "0A");
  // A window line holds its text and then shown or hidden. A tab in the text becomes backslash-t
  // and a backslash is doubled. A row has one field per column, so an unset sub-item gives an
  // empty field after the tab. A blank line separates Main's block from Second's.
  EXPECT_EQ(ui::RenderSnapshot(),
            "window\tMain\\tWindow\tshown\n"
            "columns\t#A\tName\n"
            "row\t00\tBIRCH\\\\1\n"
            "row\t0A\t\n"
            "\n"
            "window\tSecond\thidden\n");
}

TEST_F(SnapshotTest, AListWithoutColumnsGivesABareColumnsLine) {
  // A list without columns still gets its columns line, with no tab after the word.
  EXPECT_EQ(ui::RenderSnapshot(),
            "window\tMain\\tWindow\thidden\ncolumns\n\nwindow\tSecond\thidden\n");
}

TEST_F(SnapshotTest, IsRewrittenWhenTheThreadGoesIdleAndLeavesNoTemporaryFile) {
  std::filesystem::create_directories(dir_);
  std::string path = dir_ + "/snap";
  // StartSnapshot writes the file at once, before any hook has run.
  ui::StartSnapshot(path);
  EXPECT_EQ(ReadFile(path), ui::RenderSnapshot());
  SetWindowText(second_, "Renamed");
  // The renamed window reaches the file only through the before-wait hook.
  ui::RunBeforeWaitHooks();
  EXPECT_NE(ReadFile(path).find("window\tRenamed\thidden"), std::string::npos);
  // A single entry in the directory shows that the temporary file was renamed onto the target
  // rather than left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(SnapshotTest, TheFileIsReadableByAllLessWhatTheUmaskTakes) {
  std::filesystem::create_directories(dir_);
  // The base mode is 0644. A umask of 0 or 002 leaves it unchanged, so no write bits are added,
  // while 027 and 077 take read bits away.
  const struct {
    mode_t umask, mode;
  } cases[] = {{022, 0644}, {0, 0644}, {002, 0644}, {027, 0640}, {077, 0600}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.umask);
    std::string path = dir_ + "/snap" + std::to_string(c.umask);
    // The umask is process-wide, so it is put back as soon as the file exists.
    mode_t old = umask(c.umask);
    ui::StartSnapshot(path);
    umask(old);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
  }
}

TEST_F(SnapshotTest, AnUnwritablePathIsOneLineOnStandardError) {
  testing::internal::CaptureStderr();
  ui::StartSnapshot("/nonexistent-dir/snap");
  SetWindowText(second_, "Again");
  // The failed start and the failed rewrite after the rename together produce one line, and that
  // line names the path.
  ui::RunBeforeWaitHooks();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("/nonexistent-dir/snap"), std::string::npos);
}

// Whatever another user plants where the new text is first written stays as it was, and so
// does whatever it points to; the text takes the next name and reaches the target.
TEST(ReplaceFile, WritesThroughNothingPlantedAtTheTemporaryName) {
  namespace fs = std::filesystem;
  enum class Plant { kLinkToFile, kLinkToNothing, kHardLink };
  const struct {
    Plant plant;
    const char* what;
  } cases[] = {
      {Plant::kLinkToFile, "a symbolic link to a file"},
      {Plant::kLinkToNothing, "a symbolic link to a file not there yet"},
      {Plant::kHardLink, "a hard link to a file"},
  };
  // A directory per process, emptied and rebuilt for each case.
  const fs::path dir = fs::temp_directory_path() / ("replace" + std::to_string(getpid()));
  const fs::path victim = dir / "victim", target = dir / "snap", planted = dir / "planted";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir);
    fs::create_directories(dir);
    // For kLinkToNothing the victim is left absent, so writing through the dangling link would
    // create it.
    if (c.plant != Plant::kLinkToNothing) std::ofstream(victim) << "precious";
    if (c.plant == Plant::kHardLink)
      fs::create_hard_link(victim, planted);
    else
      fs::create_symlink(victim, planted);
    int calls = 0;
    // The first name offered is the planted one. ReplaceFile has to refuse it and ask again, and
    // then gets dir/fresh.
    auto names = [&](const std::string&) {
      return (++calls == 1 ? planted : dir / "fresh").string();
    };

    EXPECT_EQ(ui::ReplaceFile(target, "new text", names), 0);
    EXPECT_EQ(ReadFile(target), "new text");
    if (c.plant == Plant::kLinkToNothing)
      EXPECT_FALSE(fs::exists(victim));
    else
      EXPECT_EQ(ReadFile(victim), "precious");
    // symlink_status checks the planted entry itself, not what it points to, so this shows that
    // the entry was not removed.
    EXPECT_TRUE(fs::exists(fs::symlink_status(planted)));
    // The fresh temporary file was renamed onto the target, so nothing is left under its own name.
    EXPECT_FALSE(fs::exists(dir / "fresh"));
  }
  fs::remove_all(dir);
}

}  // namespace
