/*
 * Runs browser sign-ins over loopback ports. Preparing opens a listener, stores it as pending
 * under its port and hands the launcher a URL; waiting moves that entry to the waiting flows and
 * serves the port on a detached thread. A cancel flag shared by the registry entry and the worker
 * ends a wait early. The flows are reached through with_flows, while the stop flag, the worker
 * count and the janitor's wake-ups are guarded by life_mutex; the two locks are not held together.
 * A wait needs an earlier successful prepare, and each prepared flow can be waited for once.
 */
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "sso/callback_listener.h"
#include "sso/flow_registry.h"
#include "sso/loopback_socket.h"
#include "sso/percent_encoding.h"
#include "sso/sso.h"
#include "sso/sso_messages.h"
#include "sso/start_address.h"

namespace cbn::sso {
namespace {

using Clock = SsoTimings::Clock;
using std::chrono::milliseconds;

struct WaitTask {
  std::uint16_t port;
  CancelFlag cancel;
  UniqueFd listener;
  std::function<void(WaitResult)> done;
  Clock::time_point began;
};

SsoTimings with_defaults(SsoTimings timings) {
  // Filled in before State stores the timings as const, so the code here calls timings.now()
  // without checking for an empty clock.
  if (!timings.now)
    timings.now = [] {
      return Clock::now();
    };
  return timings;
}

}  // namespace

struct SsoBridge::State {
  State(std::shared_ptr<BrowserLauncher> browser, SsoTimings times)
      : launcher(std::move(browser)), timings(with_defaults(std::move(times))) {}

  std::shared_ptr<BrowserLauncher> launcher;
  // Read by the janitor and the workers without a lock, which holds only as long as it stays
  // const.
  const SsoTimings timings;
  FlowRegistry registry;

  // Life of the worker threads and of the janitor that drops stale flows.
  std::mutex life_mutex;
  std::condition_variable life_changed;
  bool stopping = false;
  // Raised before a worker starts and lowered after its completion has run; the destructor waits
  // for zero.
  std::size_t active_waits = 0;
  // Tells the janitor about a flow prepared while it was scanning without life_mutex, when a bare
  // notification would be lost.
  std::uint64_t prepared_generation = 0;
  std::thread janitor;

  void note_prepared();
  void drop_stale_flows_until_stopped();
  void run_wait(WaitTask& task);
  void finish_wait(WaitTask& task, WaitResult result);
};

void SsoBridge::State::note_prepared() {
  std::lock_guard lock(life_mutex);
  ++prepared_generation;
  // The thread stays joinable until the destructor joins it, so at most one janitor is started,
  // and none once stopping is set.
  if (!janitor.joinable() && !stopping) {
    try {
      janitor = std::thread([this] { drop_stale_flows_until_stopped(); });
    } catch (const std::system_error&) {
      // Without a janitor a forgotten flow only lives until it is cancelled
      // or waited for; the sign-in itself still works.
    }
  }
  life_changed.notify_all();
}

// A prepared flow nobody waits for would otherwise hold its port for the
// life of the process; it gets the same ten minutes a wait gets.
void SsoBridge::State::drop_stale_flows_until_stopped() {
  std::unique_lock lock(life_mutex);
  while (!stopping) {
    // Read before the scan: a flow registered after the scan changes the counter, and the wait
    // below then returns at once instead of sleeping past it.
    const std::uint64_t seen = prepared_generation;
    lock.unlock();

    const auto now = timings.now();
    std::vector<Pending> stale;
    std::optional<Clock::time_point> next_expiry;
    registry.with_flows([&](Flows& flows) {
      for (auto it = flows.pending_flows.begin(); it != flows.pending_flows.end();) {
        // With a deadline of 600 s, a flow prepared at 100 s is dropped by a scan at 700 s,
        // because equality counts as expired. At 699 s it stays and 700 s competes for
        // next_expiry.
        const auto expiry = it->second.prepared_at + timings.flow_deadline;
        if (expiry <= now) {
          it->second.cancel->store(true);
          stale.push_back(std::move(it->second));
          it = flows.pending_flows.erase(it);
        } else {
          next_expiry = next_expiry ? std::min(*next_expiry, expiry) : expiry;
          ++it;
        }
      }
    });
    stale.clear();  // closes their ports, outside the registry lock

    lock.lock();
    if (stopping) break;
    if (!next_expiry) {
      life_changed.wait(lock, [&] { return stopping || prepared_generation != seen; });
    } else {
      // Woken at least every ten poll intervals, so a clock that jumps is
      // noticed too.
      const milliseconds cap = std::max(milliseconds(1), timings.poll_interval * 10);
      // Rounding up and the 1 ms floor keep a nearly due or overdue flow from causing a busy loop.
      // With a 20 ms poll interval, an expiry 5 s away sleeps 200 ms and one 0.3 ms away sleeps 1
      // ms. The floor on cap also keeps the clamp's bounds in order when the interval is zero.
      const auto until = std::chrono::ceil<milliseconds>(*next_expiry - timings.now());
      life_changed.wait_for(lock, std::clamp(until, milliseconds(1), cap), [&] { return stopping; });
    }
  }
}

void SsoBridge::State::run_wait(WaitTask& task) {
  // An exception leaving a thread function would terminate the process, so each one becomes a
  // failed result and the caller still hears back.
  WaitResult result = [&] {
    try {
      return wait_for_callback(std::move(task.listener), task.cancel, timings, task.began);
    } catch (const std::exception& e) {
      return WaitResult::fail(messages::with_detail(messages::kListenerStoppedPrefix, e.what()));
    } catch (...) {
      return WaitResult::fail(messages::with_detail(messages::kListenerStoppedPrefix, "unknown failure"));
    }
  }();
  finish_wait(task, std::move(result));
}

void SsoBridge::State::finish_wait(WaitTask& task, WaitResult result) {
  // Only this flow's entry: once the listener is closed the port may already
  // belong to a newer flow that is being waited for.
  registry.with_flows([&](Flows& flows) {
    const auto it = flows.waiting_flows.find(task.port);
    // Compares the flag's pointer, not its value. If flow A has closed port 50000 and flow B
    // already waits on it, the entry holds B's flag and A leaves it alone.
    if (it != flows.waiting_flows.end() && it->second == task.cancel) flows.waiting_flows.erase(it);
  });
  try {
    // Runs after the entry is gone and outside the registry lock. On a worker thread it must not
    // destroy the bridge, whose destructor waits for a count that drops only after this returns.
    task.done(std::move(result));
  } catch (...) {
    // The caller's completion failed; there is nobody left to tell.
  }
}

SsoBridge::SsoBridge(std::shared_ptr<BrowserLauncher> launcher, SsoTimings timings)
    : state_(std::make_shared<State>(std::move(launcher), std::move(timings))) {}

SsoBridge::~SsoBridge() {
  {
    std::lock_guard lock(state_->life_mutex);
    state_->stopping = true;
    state_->life_changed.notify_all();
  }
  std::vector<Pending> dropped;
  state_->registry.with_flows([&](Flows& flows) {
    for (auto& [port, pending] : flows.pending_flows) {
      pending.cancel->store(true);
      dropped.push_back(std::move(pending));
    }
    flows.pending_flows.clear();
    for (auto& [port, cancel] : flows.waiting_flows) cancel->store(true);
  });
  dropped.clear();
  // The janitor holds a bare State pointer, so it must end before state_ is released. The join
  // happens without life_mutex, which the janitor has to take again to see the stop flag.
  if (state_->janitor.joinable()) state_->janitor.join();
  std::unique_lock lock(state_->life_mutex);
  state_->life_changed.wait(lock, [&] { return state_->active_waits == 0; });
}

PrepareResult SsoBridge::sso_prepare(std::string_view start_url) {
  if (const auto error = start_address_error(start_url)) {
    return PrepareResult::fail(std::string(*error));
  }
  auto listener = open_loopback_listener();
  if (!listener) return PrepareResult::fail(listener.error());
  const std::uint16_t port = listener.value().port;

  std::string url(start_url);
  // The address check has refused "?" and "#", so this always begins the query and cannot land in
  // a fragment.
  url += "?return_to=";
  url += percent_encode(callback_address(port));

  Pending pending{std::make_shared<std::atomic<bool>>(false), std::move(listener.value().fd), state_->timings.now()};
  std::optional<Pending> replaced = state_->registry.with_flows([&](Flows& flows) {
    std::optional<Pending> old;
    // emplace leaves an existing key untouched, so an old entry for a reused port is taken out
    // first and its listener closed after the lock is released.
    if (auto node = flows.pending_flows.extract(port)) old = std::move(node.mapped());
    flows.pending_flows.emplace(port, std::move(pending));
    return old;
  });
  replaced.reset();
  state_->note_prepared();

  // The flow is already registered, so a missing or failing launcher only yields opened = false;
  // the caller still gets the URL and can wait on the port.
  bool opened = false;
  if (state_->launcher) {
    try {
      opened = state_->launcher->open(url);
    } catch (...) {
      opened = false;  // a launcher that throws has not launched anything
    }
  }
  return PrepareResult(SsoPrepared{std::move(url), port, opened});
}

void SsoBridge::sso_wait(std::uint16_t port, std::function<void(WaitResult)> done) {
  auto task = std::make_shared<WaitTask>(WaitTask{port, nullptr, UniqueFd(), std::move(done), state_->timings.now()});
  // Both maps change in one locked step, so a concurrent cancel finds the flow in one of them. A
  // second wait for the same port finds nothing and gets its failure on the calling thread.
  const bool found = state_->registry.with_flows([&](Flows& flows) {
    auto node = flows.pending_flows.extract(port);
    if (!node) return false;
    task->cancel = node.mapped().cancel;
    task->listener = std::move(node.mapped().listener);
    flows.waiting_flows.insert_or_assign(port, task->cancel);
    return true;
  });
  if (!found) {
    task->done(WaitResult::fail(std::string(messages::kNotWaiting)));
    return;
  }

  {
    std::lock_guard lock(state_->life_mutex);
    // The destructor may already have passed over the waiting flows, so the flag is raised here as
    // well. Counting before the thread exists keeps the destructor from seeing zero too early.
    if (state_->stopping) task->cancel->store(true);
    ++state_->active_waits;
  }
  try {
    // The captured shared_ptr keeps the mutex and condition variable alive for the final
    // notification, even if the bridge is gone by then.
    std::thread([state = state_, task] {
      state->run_wait(*task);
      std::lock_guard lock(state->life_mutex);
      --state->active_waits;
      state->life_changed.notify_all();
    }).detach();
  } catch (const std::exception& e) {
    // No worker took the listener, so the port is closed here before the caller learns of the
    // failure.
    task->listener.reset();
    state_->finish_wait(*task, WaitResult::fail(messages::with_detail(messages::kListenerStoppedPrefix, e.what())));
    std::lock_guard lock(state_->life_mutex);
    --state_->active_waits;
    state_->life_changed.notify_all();
  }
}

std::future<WaitResult> SsoBridge::sso_wait(std::uint16_t port) {
  auto promise = std::make_shared<std::promise<WaitResult>>();
  std::future<WaitResult> future = promise->get_future();
  // std::function needs a copyable callable and std::promise can only be moved, hence the
  // shared_ptr.
  sso_wait(port, [promise](WaitResult result) { promise->set_value(std::move(result)); });
  return future;
}

// A pending flow is removed without any result being reported. A waiting one only has its flag
// raised: its worker delivers the result and removes the entry. An unknown port changes nothing.
void SsoBridge::sso_cancel(std::uint16_t port) {
  std::optional<Pending> dropped = state_->registry.with_flows([&](Flows& flows) {
    std::optional<Pending> pending;
    if (auto node = flows.pending_flows.extract(port)) {
      node.mapped().cancel->store(true);
      pending = std::move(node.mapped());
    }
    if (const auto it = flows.waiting_flows.find(port); it != flows.waiting_flows.end()) {
      it->second->store(true);
    }
    return pending;
  });
  // Closing the listener frees the port before sso_cancel returns.
  dropped.reset();
}

std::size_t SsoBridge::pending_count() const {
  return state_->registry.with_flows([](Flows& flows) { return flows.pending_flows.size(); });
}

std::size_t SsoBridge::waiting_count() const {
  return state_->registry.with_flows([](Flows& flows) { return flows.waiting_flows.size(); });
}

}  // namespace cbn::sso
