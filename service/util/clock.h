#pragma once
#include <atomic>
#include <cstdint>
#include <string>

namespace cbn::svc {

// Microseconds since the epoch; tests swap in a clock they can move.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t now_us() const = 0;
  std::int64_t now_s() const { return now_us() / 1000000; }
};

class SystemClock final : public Clock {
 public:
  std::int64_t now_us() const override;
};

class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::int64_t start_us) : now_(start_us) {}
  std::int64_t now_us() const override { return now_.load(); }
  void advance_s(std::int64_t s) { now_ += s * 1000000; }

 private:
  std::atomic<std::int64_t> now_;
};

// RFC 3339 UTC with always six fractional digits, so that stamps sort as text.
std::string rfc3339(std::int64_t us);

}  // namespace cbn::svc
