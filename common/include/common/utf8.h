// UTF-8: validation, lossy decoding of bytes from outside (a browser, the
// file system), and splitting at Unicode white space.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cbn {

// Copies valid UTF-8 and replaces each maximal ill-formed subsequence with
// U+FFFD, the way browsers and most standard libraries do.
std::string utf8_lossy(std::string_view bytes);

// Whether the bytes are well-formed UTF-8 throughout.
bool is_valid_utf8(std::string_view bytes);

// Whether a code point has the Unicode White_Space property.
bool is_unicode_whitespace(char32_t cp);

// The code point of the well-formed sequence at text[i]; moves i past it.
// `text` must be valid UTF-8 (for example the output of utf8_lossy).
char32_t next_code_point(std::string_view text, std::size_t& i);

// Pieces of a valid UTF-8 text between runs of Unicode white space (the
// White_Space property), empty pieces skipped.
std::vector<std::string_view> split_unicode_whitespace(std::string_view text);

}  // namespace cbn
