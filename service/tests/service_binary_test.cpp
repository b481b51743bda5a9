// The built program as the web app's test harness starts it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>

#include "test_support.h"

namespace cbn::svc::testing {
namespace {

// Starts the built program with its standard error on a pipe and collects that text in stderr_. A
// positive pid_ means the process has not been reaped yet: terminate and wait_exit set it to -1
// after waitpid, so the destructor cannot send a signal to a process number the system may have
// handed out again.
class Child {
 public:
  explicit Child(std::vector<std::string> args) {
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the started program. The copy that dup2 puts on
    // descriptor 2 does not carry the flag, so standard error is the one way in.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], 2);
      // execv wants writable pointers ending in a null. They point into bin and args, which both
      // stay alive until the call.
      std::vector<char*> argv;
      static std::string bin = CBN_SERVICE_BINARY;
      argv.push_back(bin.data());
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(bin.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    // The parent has just closed its own write end. If it kept that open, reads would never reach
    // end of file after the program exits.
    err_ = fds[0];
  }
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(err_);
  }

  // Reads standard error until the pattern matches or the time runs out.
  std::smatch wait_for(const std::regex& pattern, int timeout_ms = 120000) {
    // Fixed once, so a program that keeps logging cannot stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    std::smatch m;
    // The search covers all text gathered so far, so a line split over two reads, or one that came
    // in during an earlier wait, still matches.
    while (!std::regex_search(stderr_, m, pattern)) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0 || !read_some(static_cast<int>(left))) break;
    }
    // Empty after a timeout or end of file. A match points into stderr_, so take its groups out
    // before another call appends text.
    return m;
  }

  // Answers the exit code, or -1 when the signal itself ended the process, which tells a handled
  // SIGTERM from an unhandled one.
  int terminate() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    // The process is gone, but its last lines may still sit in the pipe.
    while (read_some(100)) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Sends no signal, so it suits only runs that end by themselves.
  int wait_exit() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    while (read_some(100)) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  const std::string& stderr_text() const { return stderr_; }

 private:
  // False stands for a timeout, an error or end of file alike; callers stop reading on each of
  // them.
  bool read_some(int timeout_ms) {
    pollfd p{err_, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return false;
    char buf[4096];
    const ssize_t n = ::read(err_, buf, sizeof buf);
    if (n <= 0) return false;
    stderr_.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int err_ = -1;
  std::string stderr_;
};

TEST(ServiceBinaryTest, AnnouncesItsPortLogsRequestsWithoutSecretsAndStopsOnTerm) {
  TempDir data;
  // Port 0 lets the system pick a free port, which the test then learns from the log line.
  Child child({"--listen", "127.0.0.1:0", "--data", data.path().string()});
  const auto m = child.wait_for(std::regex(R"(listening on http://127\.0\.0\.1:(\d+)\n)"));
  ASSERT_FALSE(m.empty()) << child.stderr_text();
  const int port = std::stoi(m[1]);

  HttpClient c("127.0.0.1", port);
  Account a;
  a.username = "alice";
  ASSERT_EQ(c.post("/api/auth/register", register_body(a).dump(), "application/json")->status, 201);
  auto login =
      c.post("/api/auth/login", json({{"username", "alice"}, {"auth_token", a.auth_token}}).dump(), "application/json");
  ASSERT_EQ(login->status, 200);
  const std::string token = parse(login)["access_token"];
  ASSERT_EQ(c.get("/api/mindmaps?secret=querytext", {{"Authorization", "Bearer " + token}})->status, 200);
  ASSERT_EQ(c.get("/api/auth/salt?username=alice")->status, 200);

  child.wait_for(std::regex(R"(GET /api/auth/salt 200)"));
  EXPECT_EQ(child.terminate(), 0);
  const std::string log = child.stderr_text();
  EXPECT_TRUE(std::regex_search(log, std::regex(R"(POST /api/auth/register 201 [0-9.]+ms\n)"))) << log;
  EXPECT_TRUE(std::regex_search(log, std::regex(R"(GET /api/mindmaps 200 [0-9.]+ms\n)"))) << log;
  for (const std::string& secret : {token, a.auth_token, std::string("querytext"), std::string("alice"),
                                    parse(login)["refresh_token"].get<std::string>()}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
  EXPECT_TRUE(std::filesystem::exists(data.path() / "cobaltnest.db"));
  // The mask drops the set-id and sticky bits, leaving exactly 0600 to compare.
  EXPECT_EQ(std::filesystem::status(data.path() / "server-secret").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(ServiceBinaryTest, ASecondServiceOnTheSameDataFolderStopsAtStartAndTheFirstGoesOn) {
  TempDir data;
  Child first({"--listen", "127.0.0.1:0", "--data", data.path().string()});
  const auto m = first.wait_for(std::regex(R"(listening on http://127\.0\.0\.1:(\d+)\n)"));
  ASSERT_FALSE(m.empty()) << first.stderr_text();
  Child second({"--listen", "127.0.0.1:0", "--data", data.path().string()});
  EXPECT_NE(second.wait_exit(), 0);
  EXPECT_NE(second.stderr_text().find("in use by another service process"), std::string::npos) << second.stderr_text();
  HttpClient c("127.0.0.1", std::stoi(m[1]));
  // Nobody has registered in this folder, so the salt route answers 200 for an unknown name too.
  EXPECT_EQ(c.get("/api/auth/salt?username=alice")->status, 200);
  EXPECT_EQ(first.terminate(), 0);
  // Once the first has stopped, the folder is free again.
  Child third({"--listen", "127.0.0.1:0", "--data", data.path().string()});
  EXPECT_FALSE(third.wait_for(std::regex(R"(listening on http://)")).empty()) << third.stderr_text();
}

TEST(ServiceBinaryTest, HelpAndBadOptions) {
  Child help({"--help"});
  EXPECT_EQ(help.wait_exit(), 0);
  Child bad({"--no-such-flag"});
  EXPECT_EQ(bad.wait_exit(), 2);
  EXPECT_NE(bad.stderr_text().find("unknown option"), std::string::npos);
}

}  // namespace
}  // namespace cbn::svc::testing
