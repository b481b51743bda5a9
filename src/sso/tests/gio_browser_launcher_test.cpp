#include "sso/gio_browser_launcher.h"

#include <gtest/gtest.h>

namespace cbn::sso {
namespace {

// No desktop handler exists for this scheme: the launch fails and says so,
// without a shell and without throwing.
TEST(SsoGioBrowserLauncher, ReportsALaunchThatCannotHappen) {
  GioBrowserLauncher launcher;
  EXPECT_FALSE(launcher.open("cbn-no-such-scheme-9f2c://nowhere"));
}

}  // namespace
}  // namespace cbn::sso
