#include "lib/byte_list.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <thread>
#include <vector>

#include "lib/shared_body.h"

namespace cbn::desktop {
namespace {

// "0," .. "255," padded to four characters, and how many of them count:
// each number is copied as one word and the next one starts where it ends.
struct Numbers {
  std::array<std::array<std::uint8_t, 4>, 256> text{};
  std::array<std::uint8_t, 256> length{};
};

constexpr Numbers make_numbers() {
  Numbers n;
  for (unsigned b = 0; b < 256; ++b) {
    unsigned at = 0;
    if (b >= 100) n.text[b][at++] = static_cast<std::uint8_t>('0' + b / 100);
    if (b >= 10) n.text[b][at++] = static_cast<std::uint8_t>('0' + b / 10 % 10);
    n.text[b][at++] = static_cast<std::uint8_t>('0' + b % 10);
    n.text[b][at++] = ',';
    n.length[b] = static_cast<std::uint8_t>(at);
  }
  return n;
}

constexpr Numbers kNumbers = make_numbers();

// Writes "n," for each byte; answers the position after the last comma.
std::uint8_t* write_numbers(std::span<const std::uint8_t> bytes, std::uint8_t* out) {
  for (const std::uint8_t b : bytes) {
    std::memcpy(out, kNumbers.text[b].data(), 4);
    out += kNumbers.length[b];
  }
  return out;
}

// One part per MiB of text, up to the cores there are: below that the
// threads cost more than they save.
std::size_t parts_for(std::size_t text) {
  constexpr std::size_t kPerPart = 1u << 20;
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp<std::size_t>(text / kPerPart, 1, std::min<std::size_t>(cores, 8));
}

// Runs work(0) .. work(n - 1) at once, the first on this thread; what
// finds no thread runs here too.
template <class Work>
void in_parallel(std::size_t n, const Work& work) {
  if (n == 0) return;
  std::vector<std::thread> threads;
  std::size_t next = 1;
  try {
    for (; next < n; ++next) threads.emplace_back(work, next);
  } catch (const std::system_error&) {
  }
  for (std::size_t i = next; i < n; ++i) work(i);
  work(0);
  for (std::thread& t : threads) t.join();
}

// Reads one part, whose elements each end in a comma, but for the last part's
// last; false unless it holds exactly `count` of them.
bool read_part(const ByteListPlan::Part& part, bool last, std::uint8_t* out) {
  using byte_list_detail::read_plain_element;
  const std::uint8_t* q = part.from;
  const std::uint8_t* const to = part.to;
  std::uint8_t* o = out;
  std::uint8_t* const full = out + part.count;
  while (to - q >= 4) {
    std::uint8_t value;
    const std::size_t used = read_plain_element(q, value);
    if (used == 0) break;
    if (o == full) return false;
    *o++ = value;
    q += used;
  }
  const auto digit = [&] {
    return q != to && *q >= '0' && *q <= '9' ? static_cast<unsigned>(*q - '0') : 10u;
  };
  while (q != to) {
    unsigned value = digit();
    if (value > 9) return false;
    ++q;
    for (int more = 0; more < 2 && digit() <= 9; ++more) {
      if (value == 0) return false;
      value = value * 10 + digit();
      ++q;
    }
    if (value > 255 || digit() <= 9 || o == full) return false;
    *o++ = static_cast<std::uint8_t>(value);
    if (q == to) return last && o == full;
    if (*q != ',') return false;
    ++q;
    if (q == to && last) return false;  // a comma before the ']'
  }
  return !last && o == full;
}

}  // namespace

bool plan_byte_list(std::span<const std::uint8_t> list, ByteListPlan& plan) {
  plan = {};
  if (list.size() < 2 || list.front() != '[' || list.back() != ']') return false;
  const std::uint8_t* const first = list.data() + 1;
  const std::uint8_t* const close = list.data() + list.size() - 1;
  if (first == close) return true;
  const std::size_t n = parts_for(static_cast<std::size_t>(close - first));
  const std::uint8_t* from = first;
  for (std::size_t k = 1; k < n; ++k) {
    const std::uint8_t* at = std::max(from, first + static_cast<std::size_t>(close - first) * k / n);
    const auto* comma = static_cast<const std::uint8_t*>(std::memchr(at, ',', static_cast<std::size_t>(close - at)));
    if (!comma) break;
    plan.parts.push_back({from, comma + 1, 0, 0});
    from = comma + 1;
  }
  plan.parts.push_back({from, close, 0, 0});
  in_parallel(plan.parts.size(), [&](std::size_t i) {
    ByteListPlan::Part& part = plan.parts[i];
    part.count = count_commas({part.from, part.to}) + (i + 1 == plan.parts.size() ? 1 : 0);
  });
  for (ByteListPlan::Part& part : plan.parts) {
    part.offset = plan.total;
    plan.total += part.count;
  }
  return true;
}

bool read_planned_byte_list(const ByteListPlan& plan, std::uint8_t* out) {
  std::vector<char> read(plan.parts.size(), 0);
  in_parallel(plan.parts.size(), [&](std::size_t i) {
    read[i] = read_part(plan.parts[i], i + 1 == plan.parts.size(), out + plan.parts[i].offset);
  });
  return std::all_of(read.begin(), read.end(), [](char ok) { return ok != 0; });
}

std::size_t write_byte_list(std::span<const std::uint8_t> bytes, std::uint8_t* out) {
  std::uint8_t* at = out;
  *at++ = '[';
  at = write_numbers(bytes, at);
  if (!bytes.empty()) --at;  // no comma after the last
  *at++ = ']';
  return static_cast<std::size_t>(at - out);
}

bool append_byte_list(SealedBodyWriter& writer, std::span<const std::uint8_t> bytes) {
  // Small enough to stay in the cache between pieces.
  constexpr std::size_t kPiece = 64 * 1024;
  std::vector<std::uint8_t> buffer(byte_list_bound(kPiece));
  std::uint8_t* const start = buffer.data();
  std::uint8_t* at = start;
  *at++ = '[';
  if (bytes.empty()) {
    *at++ = ']';
    return writer.append({start, 2});
  }
  for (std::size_t from = 0; from < bytes.size(); from += kPiece) {
    const std::span<const std::uint8_t> piece = bytes.subspan(from, std::min(kPiece, bytes.size() - from));
    at = write_numbers(piece, at);
    if (from + piece.size() == bytes.size()) at[-1] = ']';  // the last comma
    if (!writer.append({start, static_cast<std::size_t>(at - start)})) return false;
    at = start;
  }
  return true;
}

std::size_t count_commas(std::span<const std::uint8_t> text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
  std::size_t count = 0;
  std::size_t i = 0;
  // Eight characters at a time: a byte of x is zero exactly where a comma
  // was; the per-byte counters take up to 255 words before they are summed.
  while (text.size() - i >= 8) {
    std::uint64_t lanes = 0;
    for (int k = 0; k < 255 && text.size() - i >= 8; ++k, i += 8) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      const std::uint64_t x = word ^ (kOnes * ',');
      const std::uint64_t nonzero = ((x & kLow7) + kLow7) | x;
      lanes += (~nonzero >> 7) & kOnes;
    }
    const std::uint64_t pairs = (lanes & 0x00FF00FF00FF00FFu) + ((lanes >> 8) & 0x00FF00FF00FF00FFu);
    count += static_cast<std::size_t>((pairs * 0x0001000100010001u) >> 48);
  }
  for (; i < text.size(); ++i) count += text[i] == ',';
  return count;
}

}  // namespace cbn::desktop
