/*
 * Starts a real handler through the desktop's scheme lookup and checks which environment variables
 * reach it. A global test environment first builds a private set of XDG directories with a shell
 * script as the handler, and points the XDG variables there before a test body runs. The launch
 * test then sets variables in its own process, opens an address of the probe scheme and reads back
 * the names the script recorded. The remaining tests check the name predicate alone and a launch
 * for a scheme without a handler.
 */
#include "sso/gio_browser_launcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

namespace cbn::sso {
namespace {

namespace fs = std::filesystem;

// A desktop of its own: one handler, for the scheme cbn-env-probe, that
// writes the environment it was started with to a file.
class ProbeDesktop : public ::testing::Environment {
 public:
  void SetUp() override {
    char name[] = "/tmp/cbn-gio-launch-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    home = name;
    fs::create_directories(home / "data/applications");
    fs::create_directories(home / "config");
    const fs::path probe = home / "probe.sh";
    // The script writes env.part and then renames it within the same directory, so a reader that
    // finds env.txt finds the whole listing and not half of it.
    std::ofstream(probe) << "#!/bin/sh\nenv > \"" << (home / "env.part").string() << "\"\nmv \""
                         << (home / "env.part").string() << "\" \"" << (home / "env.txt").string() << "\"\n";
    ::chmod(probe.c_str(), 0755);
    std::ofstream(home / "data/applications/cbn-env-probe.desktop")
        << "[Desktop Entry]\nType=Application\nName=Probe\nExec=" << probe.string()
        << " %u\nMimeType=x-scheme-handler/cbn-env-probe;\n";
    std::ofstream(home / "config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/cbn-env-probe=cbn-env-probe.desktop\n";
    // Set before GIO first reads the desktop's handlers.
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (home / "none").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (home / "none").c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(home, ec);
  }
  static inline fs::path home;
};

// Initialised before main, so the environment is registered by the time the tests run. GoogleTest
// owns and deletes the object.
const auto* const probe_desktop = ::testing::AddGlobalTestEnvironment(new ProbeDesktop);

// The probe runs detached: wait for the file it renames into place.
std::set<std::string> environment_the_probe_saw() {
  const fs::path file = ProbeDesktop::home / "env.txt";
  // If the time runs out, the file cannot be opened, the loop below reads nothing and the caller
  // gets an empty set.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!fs::exists(file) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::set<std::string> names;
  std::ifstream in(file);
  // "PATH=/bin" yields "PATH". A line without "=" is kept whole, because find then returns npos.
  for (std::string line; std::getline(in, line);) names.insert(line.substr(0, line.find('=')));
  return names;
}

TEST(SsoGioBrowserLauncher, NamesTheVariablesMeantForThisProgramAlone) {
  for (const char* name : {"JSC_useSharedArrayBuffer", "GDK_GL", "WEBKIT_DISABLE_DMABUF_RENDERER", "CBN_SERVICE_ORIGIN",
                           "CBN_OBJECT_STORE_ORIGINS", "CBN_DESKTOP_TEST_SCRIPT"}) {
    EXPECT_TRUE(is_host_only_variable(name)) << name;
  }
  // Near misses: GDK_BACKEND and JSC_useJIT share only a prefix with listed names, XCBN_X has CBN_
  // in the wrong place, and cbn_lower has the wrong case.
  for (const char* name : {"PATH", "HOME", "DISPLAY", "GDK_BACKEND", "JSC_useJIT", "XCBN_X", "cbn_lower"}) {
    EXPECT_FALSE(is_host_only_variable(name)) << name;
  }
}

TEST(SsoGioBrowserLauncher, StartsTheHandlerWithoutTheHostsOwnVariables) {
  ::setenv("JSC_useSharedArrayBuffer", "1", 1);
  ::setenv("GDK_GL", "disable", 1);
  ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
  ::setenv("CBN_SERVICE_ORIGIN", "http://127.0.0.1:9", 1);
  ::setenv("CBN_PROBE_KEEP_NOT", "x", 1);
  ::setenv("PROBE_KEEP", "kept", 1);

  ASSERT_TRUE(launch_default_handler("cbn-env-probe://sign-in"));
  const std::set<std::string> seen = environment_the_probe_saw();
  ASSERT_FALSE(seen.empty()) << "the handler never ran";
  EXPECT_TRUE(seen.contains("PROBE_KEEP"));
  EXPECT_TRUE(seen.contains("XDG_DATA_HOME"));
  for (const char* name : {"JSC_useSharedArrayBuffer", "GDK_GL", "WEBKIT_DISABLE_DMABUF_RENDERER", "CBN_SERVICE_ORIGIN",
                           "CBN_PROBE_KEEP_NOT"}) {
    EXPECT_FALSE(seen.contains(name)) << name;
  }
}

// No desktop handler exists for this scheme: the launch fails and says so,
// without a shell and without throwing.
TEST(SsoGioBrowserLauncher, ReportsALaunchThatCannotHappen) {
  GioBrowserLauncher launcher;
  EXPECT_FALSE(launcher.open("cbn-no-such-scheme-9f2c://nowhere"));
}

}  // namespace
}  // namespace cbn::sso
