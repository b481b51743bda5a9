/*
 * Turns a system clock time into the store's UTC time stamp text. The time is split into whole
 * seconds, which gmtime_r breaks into calendar fields, and a nanosecond rest, which becomes the
 * optional fraction.
 */
#include "local_store/clock.h"

#include <cstdio>
#include <ctime>

namespace cbn::local_store {

std::string format_rfc3339(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto since = time.time_since_epoch();
  auto secs = duration_cast<seconds>(since);
  auto nanos = duration_cast<nanoseconds>(since - secs).count();
  // duration_cast rounds toward zero, so a time before 1970 leaves a negative rest. A quarter
  // second before the epoch gives 0 s and -250000000 ns; borrowing one second makes it -1 s and
  // 750000000 ns, shown as 23:59:59.750.
  if (nanos < 0) {
    nanos += 1'000'000'000;
    secs -= seconds(1);
  }
  const std::time_t t = static_cast<std::time_t>(secs.count());
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string out(buf);
  if (nanos != 0) {
    char frac[32];
    // The shortest width that loses nothing is taken, and zero padding keeps the place value:
    // 1500000 ns is 1500 whole microseconds and becomes ".001500".
    if (nanos % 1'000'000 == 0)
      std::snprintf(frac, sizeof frac, ".%03lld", static_cast<long long>(nanos / 1'000'000));
    else if (nanos % 1'000 == 0)
      std::snprintf(frac, sizeof frac, ".%06lld", static_cast<long long>(nanos / 1'000));
    else
      std::snprintf(frac, sizeof frac, ".%09lld", static_cast<long long>(nanos));
    out += frac;
  }
  return out + "+00:00";
}

std::string now_rfc3339() { return format_rfc3339(std::chrono::system_clock::now()); }

}  // namespace cbn::local_store
