// The byte-list readers and writers on their own, in ms per MiB of content,
// each beside the JSON parser's document it stands in for: the host reading
// a save_local_vault_blob call's arguments and writing get_local_vault_blob's
// reply into a memory file, and the page channel writing a save's byte array
// into its memory file and reading a load's answer into bytes. The bridge
// bench times the same steps inside whole calls.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "lib/arg_reader.h"
#include "lib/byte_list.h"
#include "lib/command_payload.h"
#include "lib/shared_body.h"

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
  std::printf("%-52s %12s %12s %8s\n", "ms per MiB of content", "byte list", "JSON DOM", "speed-up");
  for (int mib : {1, 20}) {
    // Ciphertext: random bytes, most of them written with three digits.
    std::vector<std::uint8_t> blob(static_cast<std::size_t>(mib) << 20);
    std::mt19937 random(42);
    for (auto& b : blob) b = static_cast<std::uint8_t>(random());
    const std::string text = nlohmann::json{{"id", "bench"}, {"blob", blob}}.dump();
    const std::string list = nlohmann::json(blob).dump();
    const std::span<const std::uint8_t> body(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    const std::span<const std::uint8_t> answer(reinterpret_cast<const std::uint8_t*>(list.data()), list.size());
    const int runs = mib == 1 ? 15 : 5;
    const int dom_runs = mib == 1 ? 5 : 3;
    const auto row = [&](const char* what, double fast, double dom) {
      std::printf("%-52s %12.2f %12.2f %7.1fx\n", ("  " + std::to_string(mib) + " MiB: " + what).c_str(), fast / mib,
                  dom / mib, dom / fast);
    };

    // The host's argument reader as the command table runs it: parse the
    // arguments, then read the key into the bytes the handler gets.
    std::vector<std::uint8_t> got;
    const double read = median_ms(runs, [&] {
      auto args = parse_command_arguments(body);
      check(args.has_value(), "byte list reader refused the arguments");
      Payload payload(std::move(*args));
      got = ArgReader("save_local_vault_blob", payload).byte_list("blob");
    });
    check(got == blob, "argument reader: wrong bytes");
    const double read_dom = median_ms(dom_runs, [&] {
      nlohmann::json args = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
      check(!args.is_discarded(), "JSON parser refused the arguments");
      Payload payload(std::move(args));
      got = ArgReader("save_local_vault_blob", payload).byte_list("blob");
    });
    check(got == blob, "JSON DOM: wrong bytes");
    row("host reads the save's arguments", read, read_dom);

    std::size_t written = 0;
    const double reply = median_ms(runs, [&] { written = Reply::byte_list(blob).size(); });
    check(written == list.size(), "reply: wrong length");
    const double write_dom = median_ms(dom_runs, [&] { written = Reply::result(nlohmann::json(blob)).json.size(); });
    row("host writes the load's reply (memory file)", reply, write_dom);

    const double body_write = median_ms(runs, [&] {
      SealedBodyWriter writer;
      check(append_byte_list(writer, blob) && writer.seal(), "memory file: not written");
    });
    row("page channel writes the save's bytes (memory file)", body_write, write_dom);

    const double answer_read = median_ms(runs, [&] {
      ByteListPlan plan;
      check(plan_byte_list(answer, plan), "answer reader refused the list");
      got.assign(plan.total, 0);
      check(read_planned_byte_list(plan, got.data()), "answer reader: not read");
    });
    check(got == blob, "answer reader: wrong bytes");
    const double answer_dom =
        median_ms(dom_runs, [&] { got = nlohmann::json::parse(list).get<std::vector<std::uint8_t>>(); });
    row("page channel reads the load's answer into bytes", answer_read, answer_dom);
  }
  return 0;
}
