// The session a copy belongs to and the launcher's token it hands over: a token that is not
// short printable text never reaches the running copy's request line.
#include "platform/ui/user_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets an environment variable (or removes it) for the life of the object.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~ScopedVariable() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(UserSession, OnlyAPlainTokenIsHandedOverAndOnlyOnce) {
  const struct {
    std::optional<std::string> wayland, x11;
    std::string handed_over;
  } cases[] = {
      {"5f2a9c", std::nullopt, "5f2a9c"},
      {std::nullopt, "launcher-42-host-pellorin-0_TIME1234",
       "launcher-42-host-pellorin-0_TIME1234"},
      {"5f2a9c", "launcher-42_TIME1", "5f2a9c"},
      // A request line of its own smuggled in, spaces, control bytes, a token too long.
      {"5f2a9c\nACTIVATE 1", std::nullopt, ""},
      {"two words", "launcher-42_TIME1", "launcher-42_TIME1"},
      {std::string("a\x01"
                   "b"),
       std::nullopt, ""},
      {std::string(1025, 'a'), std::nullopt, ""},
      {"", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wayland.value_or("(unset)") + " / " + c.x11.value_or("(unset)"));
    ScopedVariable wayland("XDG_ACTIVATION_TOKEN", c.wayland);
    ScopedVariable x11("DESKTOP_STARTUP_ID", c.x11);
    ui::CaptureActivationToken();
    EXPECT_EQ(ui::TakeActivationToken(), c.handed_over);
    EXPECT_EQ(ui::TakeActivationToken(), "");
  }
}

TEST(UserSession, CopiesShareASessionExactlyWhenTheyShareTheRuntimeFolder) {
  auto session_of = [](const std::optional<std::string>& runtime_dir) {
    ScopedVariable variable("XDG_RUNTIME_DIR", runtime_dir);
    return ui::SessionName();
  };
  EXPECT_EQ(session_of("/run/user/1000"), session_of("/run/user/1000"));
  EXPECT_NE(session_of("/run/user/1000"), session_of("/run/user/1001"));
  EXPECT_EQ(session_of(std::nullopt), "none");
  EXPECT_EQ(session_of(""), "none");
  EXPECT_LE(session_of("/tmp/" + std::string(200, 'x')).size(), 16u);
}

}  // namespace
