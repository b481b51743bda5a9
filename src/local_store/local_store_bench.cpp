// Figures for the store's hot roads, each beside the floor it is judged
// against: a plain write, fsync and rename of the same bytes.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "local_store/commands.h"

using namespace cbn::local_store;
using Clock = std::chrono::steady_clock;

namespace {

// Needs at least one run. An odd count gives the true middle; an even one gives the upper of the
// two middle times.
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

// Runs the bodies in turns, one run of each per round, so that a busy moment
// of the disk or the machine falls on a save and on its floor alike.
std::vector<double> interleaved_medians(int rounds, const std::vector<std::function<void()>>& bodies) {
  // One list of times per body; the medians come back in the order of the bodies, which main
  // relies on when it picks them by index.
  std::vector<std::vector<double>> times(bodies.size());
  for (int r = 0; r < rounds; ++r) {
    for (std::size_t b = 0; b < bodies.size(); ++b) {
      const auto start = Clock::now();
      bodies[b]();
      times[b].push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
  }
  std::vector<double> medians;
  for (auto& t : times) {
    std::sort(t.begin(), t.end());
    medians.push_back(t[t.size() / 2]);
  }
  return medians;
}

void plain_replace(const std::filesystem::path& target, const std::vector<std::uint8_t>& bytes) {
  // The temporary file sits beside the target so that the rename stays within one file system.
  const auto temp = target.string() + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // A short write counts as a failure, since the floor is a single write of all the bytes.
  // Failures are only printed and the run goes on.
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::fsync(fd) != 0) {
    std::perror("floor write");
  }
  ::close(fd);
  std::filesystem::rename(temp, target);
  // Syncing the directory makes the rename itself durable, so its cost belongs to the floor.
  const int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
  ::fsync(dir);
  ::close(dir);
}

// What a streaming decode of the same array costs, for comparison.
struct ByteCollector : nlohmann::json_sax<nlohmann::json> {
  // Filled in the order of the array. Every callback that answers false stops the parse, so only
  // arrays of whole numbers from 0 to 255 get through; nested arrays would be flattened, as each
  // start_array is accepted.
  std::vector<std::uint8_t> bytes;
  bool null() override { return false; }
  bool boolean(bool) override { return false; }
  bool number_integer(number_integer_t) override { return false; }
  bool number_unsigned(number_unsigned_t v) override {
    // Refused before the cast, which would turn 256 into 0.
    if (v > 255) return false;
    bytes.push_back(static_cast<std::uint8_t>(v));
    return true;
  }
  bool number_float(number_float_t, const string_t&) override { return false; }
  bool string(string_t&) override { return false; }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return false; }
  bool key(string_t&) override { return false; }
  bool end_object() override { return false; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

// Gives [1,255] for the bytes 1 and 255, and [] for none.
std::string number_array(const std::vector<std::uint8_t>& bytes) {
  std::string text = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) text += ',';
    text += std::to_string(bytes[i]);
  }
  return text + "]";
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path base =
      argc > 1 ? argv[1] : std::filesystem::temp_directory_path() / "cbn-local-store-bench";
  // Whatever directory is named on the command line is deleted with all its contents, here and
  // again at the end, so it must hold nothing worth keeping.
  std::filesystem::remove_all(base);
  const AppHandle app = AppHandle::with_user_dirs(base / "config", base / "data");
  // This vault receives every blob below and is also the first of the thousand listed at the end.
  auto id = save_local_vault(app, "dGl0bGU=", "ZWNw", "cHFj", "ZGVr");
  if (!id.ok()) {
    std::fprintf(stderr, "%s\n", id.error().display().c_str());
    return 1;
  }
  std::printf("%-46s %10s %10s %8s\n", "case", "median ms", "floor ms", "ratio");
  for (const std::size_t mib : {1u, 20u}) {
    std::vector<std::uint8_t> blob(mib << 20);
    // A fixed formula, so each run of the program writes the same bytes: blob[1] is 187. The
    // spread of values gives the array numbers of one to three digits.
    for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    // Both counts are odd, so the median is a time really measured; the larger blob gets fewer
    // rounds to keep the whole run short.
    const int runs = mib == 1 ? 21 : 7;
    // Built outside the timed bodies, so the decoding figures do not include making the text.
    const std::string text = number_array(blob);
    const auto medians = interleaved_medians(
        runs, {[&] { plain_replace(base / "floor.bin", blob); },
               [&] {
                 if (!save_local_vault_blob(app, *id, blob).ok()) std::perror("save");
               },
               [&] {
                 const auto bytes = nlohmann::json::parse(text).get<std::vector<std::uint8_t>>();
                 if (bytes.size() != blob.size()) std::perror("decode");
               },
               [&] {
                 ByteCollector collector;
                 // Reserved inside the timed body: the one allocation is counted, but regrowth is
                 // avoided.
                 collector.bytes.reserve(blob.size());
                 if (!nlohmann::json::sax_parse(text, &collector) || collector.bytes.size() != blob.size()) {
                   std::perror("sax");
                 }
               },
               [&] {
                 // Timed as one body instead of adding two medians, so the figure comes from whole
                 // decode and save runs.
                 const auto bytes = nlohmann::json::parse(text).get<std::vector<std::uint8_t>>();
                 if (!save_local_vault_blob(app, *id, bytes).ok()) std::perror("save");
               }});
    // The indexes follow the order of the bodies above; moving a body means changing them here.
    const double floor = medians[0], save = medians[1], decode = medians[2], sax = medians[3], decode_save = medians[4];
    // The goal is only printed. A ratio above it does not change the exit code.
    std::printf("%-46s %10.2f %10.2f %8.2f  (goal <= 1.50)\n",
                ("save_local_vault_blob " + std::to_string(mib) + " MiB").c_str(), save, floor, save / floor);
    std::printf("%-46s %10.2f\n", ("  JSON number array decode " + std::to_string(mib) + " MiB").c_str(), decode);
    std::printf("%-46s %10.2f\n", ("  same array, streaming (SAX) decode " + std::to_string(mib) + " MiB").c_str(),
                sax);
    std::printf("%-46s %10.2f %10.2f %8.2f\n", ("  decode + save " + std::to_string(mib) + " MiB").c_str(), decode_save,
                floor, decode_save / floor);
  }
  // Starts at 1 because one vault exists already, which makes 1000. Results are dropped here; a
  // failed save shows up in the size check below.
  for (int i = 1; i < 1000; ++i) (void)save_local_vault(app, "dGl0bGU=", "ZWNw", "cHFj", "ZGVr");
  const double list = median_ms(21, [&] {
    if (list_local_vaults(app)->size() != 1000) std::perror("list");
  });
  std::printf("%-46s %10.2f\n", "list_local_vaults, 1000 vaults", list);
  std::filesystem::remove_all(base);
  return 0;
}
