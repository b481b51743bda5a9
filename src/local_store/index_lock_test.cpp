// The index lock across processes: two copies of the program saving into
// one storage folder, and one killed while it saves.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <sstream>

#include "local_store/commands.h"
#include "local_store/ids.h"
#include "test_support.h"

namespace cbn::local_store {
namespace {

using testing::StoreTest;

// A child process that saves vault records and reports, one line each, the
// ids of the saves that were acknowledged.
class Saver {
 public:
  // `saves` < 0: until killed. The child waits until every write end of
  // the start pipe is closed.
  Saver(const AppHandle& app, int saves, const int (&start)[2]) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(out[0]);
      ::close(start[1]);
      char byte;
      while (::read(start[0], &byte, 1) > 0) {
      }
      for (int i = 0; saves < 0 || i < saves; ++i) {
        auto id = save_local_vault(app, "dGl0bGU=", "ZWNw", "cHFj", "ZGVr");
        if (!id.ok()) ::_exit(2);
        const std::string line = *id + "\n";
        if (::write(out[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(3);
      }
      ::_exit(0);
    }
    ::close(out[1]);
    from_child_ = out[0];
  }
  ~Saver() {
    if (from_child_ >= 0) ::close(from_child_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // Reads acknowledged ids until `count` more arrived (or the child ended).
  void read_acks(std::size_t count) {
    while (acked_.size() < count && read_some()) {
    }
  }
  void kill_now() { ::kill(pid_, SIGKILL); }
  // Reads the rest and reaps the child; answers its exit status.
  int finish() {
    while (read_some()) {
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }
  const std::vector<std::string>& acked() const { return acked_; }

 private:
  bool read_some() {
    char buf[4096];
    const ssize_t n = ::read(from_child_, buf, sizeof buf);
    if (n <= 0) return false;
    pending_.append(buf, static_cast<std::size_t>(n));
    std::size_t nl;
    while ((nl = pending_.find('\n')) != std::string::npos) {
      acked_.push_back(pending_.substr(0, nl));
      pending_.erase(0, nl + 1);
    }
    return true;
  }
  pid_t pid_ = -1;
  int from_child_ = -1;
  std::string pending_;
  std::vector<std::string> acked_;
};

class IndexLockTest : public StoreTest {
 protected:
  std::set<std::string> listed_ids() {
    auto list = list_local_vaults(app_);
    EXPECT_TRUE(list.ok()) << list.error().display();
    std::set<std::string> ids;
    if (list.ok()) {
      for (const auto& m : *list) ids.insert(m.id);
    }
    return ids;
  }
};

TEST_F(IndexLockTest, TwoProcessesSavingIntoOneFolderKeepEveryAcknowledgedSave) {
  ASSERT_TRUE(list_local_vaults(app_).ok());
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  Saver a(app_, 80, start);
  Saver b(app_, 80, start);
  ::close(start[0]);
  ::close(start[1]);  // both begin at once
  EXPECT_EQ(a.finish(), 0);
  EXPECT_EQ(b.finish(), 0);

  const std::set<std::string> ids = listed_ids();
  ASSERT_EQ(a.acked().size() + b.acked().size(), 160u);
  EXPECT_EQ(ids.size(), 160u);
  for (const auto* saver : {&a, &b}) {
    for (const auto& id : saver->acked()) EXPECT_EQ(ids.count(id), 1u) << id << " was acknowledged and lost";
  }
}

TEST_F(IndexLockTest, AProcessKilledWhileSavingLosesNothingAcknowledgedAndItsLeftoversGo) {
  // This process stays off the folder until the end: a forked copy shares
  // what it remembers of folders already cleared.
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  Saver saver(app_, -1, start);
  ::close(start[0]);
  ::close(start[1]);
  saver.read_acks(30);
  saver.kill_now();
  saver.finish();
  ASSERT_GE(saver.acked().size(), 30u);

  // What a write cut off by the kill leaves, whether or not this one did.
  put(vaults() / ("index.tmp-" + new_uuid_v4()), "{\"vaults\":[");
  put(vaults() / ("0b0e1a2c-0000-4000-8000-000000000001.tmp-" + new_uuid_v4()), "partial");
  // Another process starts on the folder: its first command reads a whole
  // index with every acknowledged save and clears the leftovers.
  const pid_t next = ::fork();
  if (next == 0) {
    auto list = list_local_vaults(app_);
    ::_exit(list.ok() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(next, &status, 0), next);
  EXPECT_EQ(status, 0);
  for (const auto& name : tree(vaults())) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;

  const std::set<std::string> ids = listed_ids();
  for (const auto& id : saver.acked()) EXPECT_EQ(ids.count(id), 1u) << id << " was acknowledged and lost";
}

}  // namespace
}  // namespace cbn::local_store
