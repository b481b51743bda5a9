// The command table's byte-list argument: a save_local_vault_blob call's
// arguments read into bytes, by the fast reader against the JSON parser's
// document (the reader it replaced), and get_local_vault_blob's reply written
// straight against through a JSON document, in ms per MiB of content.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "lib/arg_reader.h"
#include "lib/command_payload.h"

using namespace cbn::desktop;
using Clock = std::chrono::steady_clock;

namespace {

double median_ms(int runs, const std::function<void()>& body) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    body();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "command payload bench: %s\n", what);
    std::exit(1);
  }
}

}  // namespace

int main() {
  struct ReplyFigure {
    int mib;
    double direct, dom;
  };
  std::vector<ReplyFigure> replies;
  std::printf("%-44s %12s %12s %8s\n", "byte-list argument (ms per MiB)", "fast reader", "JSON DOM", "speed-up");
  for (int mib : {1, 20}) {
    // Ciphertext: random bytes, most of them written with three digits.
    std::vector<std::uint8_t> blob(static_cast<std::size_t>(mib) << 20);
    std::mt19937 random(42);
    for (auto& b : blob) b = static_cast<std::uint8_t>(random());
    const std::string text = nlohmann::json{{"id", "bench"}, {"blob", blob}}.dump();
    const std::span<const std::uint8_t> body(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    const int runs = mib == 1 ? 15 : 5;

    // Each road as the command table runs it: parse the arguments, then
    // read the key into the bytes the handler gets.
    std::vector<std::uint8_t> got;
    const double fast = median_ms(runs, [&] {
      auto args = parse_command_arguments(body);
      check(args.has_value(), "fast reader refused the arguments");
      Payload payload(std::move(*args));
      got = ArgReader("save_local_vault_blob", payload).byte_list("blob");
    });
    check(got == blob, "fast reader: wrong bytes");
    const double dom = median_ms(mib == 1 ? 5 : 3, [&] {
      nlohmann::json args = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
      check(!args.is_discarded(), "JSON parser refused the arguments");
      Payload payload(std::move(args));
      got = ArgReader("save_local_vault_blob", payload).byte_list("blob");
    });
    check(got == blob, "JSON DOM: wrong bytes");
    // The other way: get_local_vault_blob's reply.
    std::size_t written = 0;
    const double reply_fast = median_ms(runs, [&] { written = Reply::byte_list(blob).size(); });
    check(written == nlohmann::json(blob).dump().size(), "reply: wrong length");
    const double reply_dom =
        median_ms(mib == 1 ? 5 : 3, [&] { written = Reply::result(nlohmann::json(blob)).json.size(); });
    replies.push_back({mib, reply_fast / mib, reply_dom / mib});
    std::printf(
        "%-44s %12.2f %12.2f %7.1fx  (goal < 10 ms per MiB)\n",
        ("  " + std::to_string(mib) + " MiB blob, " + std::to_string(text.size() >> 20) + " MiB of JSON").c_str(),
        fast / mib, dom / mib, dom / fast);
  }
  std::printf("%-44s %12s %12s %8s\n", "byte-list reply (ms per MiB)", "direct", "JSON DOM", "speed-up");
  for (const auto& [mib, direct, dom] : replies) {
    std::printf("%-44s %12.2f %12.2f %7.1fx\n", ("  " + std::to_string(mib) + " MiB blob").c_str(), direct, dom,
                dom / direct);
  }
  return 0;
}
