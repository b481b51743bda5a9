// Sealed memory files: what the receiver maps is what was sent, and nothing
// the sender could still change or shrink is mapped at all.
#include "lib/shared_body.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cbn::desktop {
namespace {

// The span borrows the string's memory; a temporary argument is enough only when the span is used
// within the same full expression.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string text_of(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

TEST(SharedBody, TheReceiverMapsWhatWasSentAndTheFileCannotChange) {
  // The empty body takes the path without mmap, and the last one, 3 << 20 = 3145728 bytes, spans
  // many pages.
  for (const std::string& sent : {std::string(), std::string("{\"id\":\"v\"}"), std::string(3 << 20, 'x')}) {
    std::string error;
    UniqueFd fd = sealed_body(bytes_of(sent), error);
    ASSERT_TRUE(fd) << error;
    MappedBody body;
    ASSERT_TRUE(MappedBody::map(fd.get(), body, error)) << error;
    fd = UniqueFd();  // the mapping outlives the descriptor
    EXPECT_EQ(text_of(body.bytes()), sent);
  }
  std::string error;
  const UniqueFd fd = sealed_body(bytes_of("abc"), error);
  // The descriptor itself is open for writing, so it is the seals that make both calls fail.
  EXPECT_EQ(::write(fd.get(), "z", 1), -1);
  EXPECT_EQ(::ftruncate(fd.get(), 1), -1);
  // read_body fills exactly the buffer it is given, so the size must match the three bytes sent.
  std::vector<std::uint8_t> back(3);
  ASSERT_TRUE(read_body(fd.get(), back, error)) << error;
  EXPECT_EQ(text_of(back), "abc");
}

TEST(SharedBody, RefusesFilesThatCouldStillChangeOrShrink) {
  struct Case {
    const char* label;
    int seals;  // -1: not a memory file at all
  };
  // The mapping needs the write and shrink seals together, so each is tried without the other, and
  // the grow seal shows that an unrelated one does not help.
  const Case cases[] = {
      {"no seals", 0},
      {"grow only", F_SEAL_GROW},
      {"write but not shrink", F_SEAL_WRITE},
      {"shrink but not write", F_SEAL_SHRINK},
      {"a pipe", -1},
  };
  for (const Case& c : cases) {
    UniqueFd fd;
    UniqueFd other_end;
    // A pipe has no seals to query, which exercises the branch where F_GET_SEALS itself fails.
    if (c.seals < 0) {
      int ends[2];
      ASSERT_EQ(::pipe(ends), 0);
      fd = UniqueFd(ends[0]);
      other_end = UniqueFd(ends[1]);
    } else {
      fd = UniqueFd(::memfd_create("test", MFD_ALLOW_SEALING));
      ASSERT_EQ(::write(fd.get(), "abc", 3), 3);
      // With 0 the file stays sealable but unsealed.
      if (c.seals) {
        ASSERT_EQ(::fcntl(fd.get(), F_ADD_SEALS, c.seals), 0);
      }
    }
    MappedBody body;
    std::string error;
    EXPECT_FALSE(MappedBody::map(fd.get(), body, error)) << c.label;
    EXPECT_FALSE(error.empty()) << c.label;
    // A refusal must leave the default-constructed body without bytes.
    EXPECT_TRUE(body.bytes().empty()) << c.label;
  }
}

}  // namespace
}  // namespace cbn::desktop
