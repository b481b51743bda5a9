#pragma once
// One thread that runs jobs one after another in the order they were given,
// so slow work (the store's file work) leaves the main loop free while the
// jobs keep their order. Jobs still queued when it is destroyed are run
// before the thread ends.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace cbn::desktop {

class SerialWorker {
 public:
  explicit SerialWorker(std::string thread_name);
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  void post(std::function<void()> job);

 private:
  void loop();

  std::string name_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace cbn::desktop
