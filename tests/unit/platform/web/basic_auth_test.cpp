// Passwords as the endpoint checks them: bcrypt once, then by digest; new passwords rationed.
#include "platform/web/basic_auth.h"

#include <gtest/gtest.h>

#include "tests/support/tls_files.h"

namespace {

using Verdict = web::PasswordCheck::Verdict;

TEST(PasswordCheck, RightPasswordOnlyForItsUser) {
  web::PasswordCheck check({{"prometheus", BcryptHash("s3cret")}, {"b", BcryptHash("other")}}, 100);
  EXPECT_EQ(check.Check("prometheus", "s3cret"), Verdict::kAllowed);
  EXPECT_EQ(check.Check("prometheus", "s3cret"), Verdict::kAllowed);  // now by its digest
  EXPECT_EQ(check.Check("prometheus", "s3cre"), Verdict::kDenied);
  EXPECT_EQ(check.Check("prometheus", "s3cret "), Verdict::kDenied);
  EXPECT_EQ(check.Check("prometheus", ""), Verdict::kDenied);
  EXPECT_EQ(check.Check("b", "s3cret"), Verdict::kDenied);
  EXPECT_EQ(check.Check("nobody", "s3cret"), Verdict::kDenied);
  EXPECT_EQ(check.Check("Prometheus", "s3cret"), Verdict::kDenied);
}

// A flood of wrong passwords gets a few bcrypt checks a second; a password that matched before
// is still let in at once.
TEST(PasswordCheck, BcryptChecksAreRationedButKnownPasswordsPass) {
  web::PasswordCheck check({{"prometheus", BcryptHash("s3cret")}}, 2);
  EXPECT_EQ(check.Check("prometheus", "s3cret"), Verdict::kAllowed);
  int busy = 0;
  for (int i = 0; i < 10; ++i) busy += check.Check("prometheus", "guess") == Verdict::kBusy;
  EXPECT_GE(busy, 8);
  EXPECT_EQ(check.Check("prometheus", "s3cret"), Verdict::kAllowed);
}

}  // namespace
