// Byte lists written and read by both ends of the page channel: the text is
// the one a JSON document of the numbers gives, whatever the length.
#include "lib/byte_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/command_request.h"
#include "lib/shared_body.h"

namespace cbn::desktop {
namespace {

std::vector<std::uint8_t> random_bytes(std::size_t n, unsigned seed) {
  std::vector<std::uint8_t> bytes(n);
  std::mt19937 random(seed);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Lengths around the writer's 64 KiB pieces, and every byte value.
std::vector<std::vector<std::uint8_t>> cases() {
  std::vector<std::uint8_t> every;
  for (int b = 0; b < 256; ++b) every.push_back(static_cast<std::uint8_t>(b));
  std::vector<std::vector<std::uint8_t>> out{{}, {0}, {255}, {7, 0}, every};
  for (std::size_t n : {65535u, 65536u, 65537u, 131072u, 200001u})
    out.push_back(random_bytes(n, static_cast<unsigned>(n)));
  return out;
}

TEST(ByteList, WritesTheTextAJsonDocumentGives) {
  for (const auto& bytes : cases()) {
    SCOPED_TRACE(bytes.size());
    const std::string expected = nlohmann::json(bytes).dump();
    std::vector<std::uint8_t> out(byte_list_bound(bytes.size()));
    out.resize(write_byte_list(bytes, out.data()));
    EXPECT_EQ(std::string(out.begin(), out.end()), expected);
    // The reply the host sends: the same text, from a sealed memory file.
    const Reply reply = Reply::byte_list(bytes);
    EXPECT_TRUE(reply.ok);
    ASSERT_TRUE(reply.sealed);
    EXPECT_EQ(reply.text(), expected);
    EXPECT_EQ(reply.size(), expected.size());
  }
}

TEST(ByteList, ReadsIntoAPlaceOfTheRightSizeAndNoFurther) {
  for (const auto& bytes : cases()) {
    SCOPED_TRACE(bytes.size());
    const std::string text = nlohmann::json(bytes).dump();
    EXPECT_EQ(count_commas(bytes_of(text)), bytes.empty() ? 0 : bytes.size() - 1);
    std::vector<std::uint8_t> into(bytes.size());
    const std::uint8_t* p = bytes_of(text).data();
    ByteListSpan fits{into.data(), into.data() + into.size()};
    ASSERT_TRUE(read_byte_list(p, p + text.size(), fits));
    EXPECT_EQ(p, bytes_of(text).data() + text.size());
    EXPECT_EQ(into, bytes);
    if (bytes.empty()) continue;
    // One byte short: refused, and the text stays where it was.
    p = bytes_of(text).data();
    ByteListSpan short_one{into.data(), into.data() + into.size() - 1};
    EXPECT_FALSE(read_byte_list(p, p + text.size(), short_one));
    EXPECT_EQ(p, bytes_of(text).data());
  }
}

TEST(ByteList, ReadsALongListByPartsAsOneReaderWould) {
  const std::vector<std::uint8_t> bytes = random_bytes(3 << 20, 11);
  const std::string text = nlohmann::json(bytes).dump();
  ByteListPlan plan;
  ASSERT_TRUE(plan_byte_list(bytes_of(text), plan));
  ASSERT_GT(plan.parts.size(), 1u);
  ASSERT_EQ(plan.total, bytes.size());
  std::vector<std::uint8_t> into(plan.total);
  ASSERT_TRUE(read_planned_byte_list(plan, into.data()));
  EXPECT_EQ(into, bytes);

  // A fault in any part, first, middle or last, fails the read by parts;
  // only blanks are JSON, which the careful reader then takes.
  struct Fault {
    const char* label;
    std::string with;
    bool json;
  };
  const Fault faults[] = {
      {"leading zero", "01", false},  {"over 255", "256", false}, {"empty element", "", false},
      {"four digits", "1000", false}, {"blank", " 7 ", true},
  };
  for (const Fault& fault : faults) {
    for (const double where : {0.0, 0.5, 1.0}) {
      SCOPED_TRACE(std::string(fault.label) + " at " + std::to_string(where));
      // Replace one whole element, found by its commas.
      std::size_t at = text.find(',', static_cast<std::size_t>(static_cast<double>(text.size() - 8) * where));
      if (where == 1.0) at = text.rfind(',');
      if (where == 0.0) at = 0;  // the '['
      const std::size_t next = text.find_first_of(",]", at + 1);
      const std::string faulty = text.substr(0, at + 1) + fault.with + text.substr(next);
      ByteListPlan faulty_plan;
      std::vector<std::uint8_t> out;
      if (plan_byte_list(bytes_of(faulty), faulty_plan)) {
        out.resize(faulty_plan.total);
        EXPECT_FALSE(read_planned_byte_list(faulty_plan, out.data()));
      }
      std::vector<std::uint8_t> careful;
      struct Into {
        std::vector<std::uint8_t>& bytes;
        bool push_back(std::uint8_t b) {
          bytes.push_back(b);
          return true;
        }
      } sink{careful};
      const std::uint8_t* p = bytes_of(faulty).data();
      EXPECT_EQ(read_byte_list(p, p + faulty.size(), sink), fault.json);
    }
  }
}

TEST(ByteList, CountsCommasAnywhere) {
  // Runs past the 255-word counters, ends off the eight-character step,
  // commas side by side.
  std::string text(255 * 8 * 3 + 5, 'x');
  std::mt19937 random(3);
  for (auto& c : text) {
    if (random() % 3 == 0) c = ',';
  }
  for (std::size_t n : {0u, 1u, 7u, 8u, 9u, 2040u, 2041u, 4096u, static_cast<unsigned>(text.size())}) {
    const std::string part = text.substr(0, n);
    EXPECT_EQ(count_commas(bytes_of(part)), static_cast<std::size_t>(std::count(part.begin(), part.end(), ','))) << n;
  }
  EXPECT_EQ(count_commas(bytes_of(std::string(5000, ','))), 5000u);
}

}  // namespace
}  // namespace cbn::desktop
