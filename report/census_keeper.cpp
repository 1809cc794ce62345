/*
 * Drives the census from the keeper's thread's wait loop. A hook registered with the UI layer
 * calls Tick, which refreshes the book and logs a reading when the one-second pace is due. It
 * writes the book's state when the one-minute pace is due. A global pointer and thread id tie the
 * hook to the live keeper; the destructor clears them, then refreshes and saves once more.
 */
#include "report/census_keeper.h"

#include <atomic>
#include <cstring>
#include <ctime>
#include <thread>
#include <utility>

#include "platform/log/log_line.h"
#include "platform/ui/clock.h"
#include "platform/ui/display.h"
#include "report/census_book.h"
#include "report/census_settings.h"
#include "report/census_state_file.h"

namespace {

constexpr std::uint64_t TAKE_EVERY_MS = 1000;
constexpr std::uint64_t SAVE_EVERY_MS = 60000;

// Whole seconds, formatted to the minute in UTC, for the learning notice.
std::string UtcText(std::uint64_t wall_ms) {
  const std::time_t seconds = static_cast<std::time_t>(wall_ms / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &utc);
  return text;
}

// The keeper and its thread. Every thread that waits runs the hook; only the keeper's own thread,
// which also makes and ends it, goes past the thread check, so the keeper is never read elsewhere.
std::atomic<std::thread::id> g_keeperThread;
std::atomic<CCensusKeeper*> g_keeper{nullptr};

void TickOnKeeperThread() {
  if (g_keeperThread.load() != std::this_thread::get_id()) return;
  if (CCensusKeeper* keeper = g_keeper.load()) keeper->Tick(ui::NowMs());
}

}  // namespace

CCensusKeeper::CCensusKeeper(std::string state_path)
    : m_path(std::move(state_path)), m_take{TAKE_EVERY_MS}, m_save{SAVE_EVERY_MS} {
  // Both globals are set before the hook is added, so its first call already finds the keeper.
  g_keeper = this;
  g_keeperThread = std::this_thread::get_id();
  ui::AddBeforeWaitHook(&TickOnKeeperThread);
}

CCensusKeeper::~CCensusKeeper() {
  // The hook stays registered; a default thread id equals no running thread, so it returns at
  // once.
  g_keeperThread = std::thread::id();
  g_keeper = nullptr;
  TheCensusBook().Refresh();
  Save();
}

void CCensusKeeper::Tick(std::uint64_t now_ms) {
  if (!m_take.Due(now_ms)) return;
  // The first write comes a whole period after the first take.
  if (!m_save.last_ms) m_save.last_ms = now_ms;
  TheCensusBook().Refresh();
  m_log.Take(TheCensusBook().Read());
  if (m_save.Due(now_ms)) Save();
}

void CCensusKeeper::Save() {
  if (m_path.empty()) return;
  std::string text = FormatCensusState(TheCensusBook().State());
  // Text equal to the last successful write is skipped, so an unchanged census writes nothing.
  if (text == m_savedText) return;
  // A nonzero result is an errno value. Only the first failure of a run warns, and m_savedText is
  // left alone so the text is retried.
  if (const int error = WriteCensusState(m_path, text)) {
    if (!m_failing)
      logging::WriteLine(logging::Priority::kWarning,
                         "pellorin: cannot write the census state " + m_path + ": " +
                             std::strerror(error) + "; the census is kept in memory meanwhile");
    m_failing = true;
    return;
  }
  m_failing = false;
  m_savedText = std::move(text);
}

bool KeepCensusFromEnvironment(std::unique_ptr<CCensusKeeper>* keeper) {
  CENSUS_BOOK_SETTINGS settings;
  if (!CensusSettingsFromEnvironment(&settings)) return false;
  const std::string path = CensusStatePath();
  // A missing path and an unreadable state file both start empty.
  CENSUS_STATE restored =
      path.empty() ? CENSUS_STATE{} : LoadCensusState(path).value_or(CENSUS_STATE{});
  TheCensusBook().Begin(settings, std::move(restored), WallClockMs());
  // Announced only while the period still has time left.
  if (const auto ends = TheCensusBook().LearningEndsMs(); ends && *ends > WallClockMs())
    logging::WriteLine(logging::Priority::kNotice,
                       "pellorin: learning the LAN's hosts until " + UtcText(*ends) +
                           ": every host heard until then is taken as known");
  if (path.empty())
    logging::WriteLine(logging::Priority::kWarning,
                       "pellorin: neither STATE_DIRECTORY nor XDG_STATE_HOME nor HOME is set: the "
                       "census is not kept across restarts");
  *keeper = std::make_unique<CCensusKeeper>(path);
  return true;
}
