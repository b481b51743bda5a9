/*
 * Turns the request header into a file name fit for a save dialog and derives the dialog's filter
 * from a name. suggested_export_name works as a chain of checks, and each failure ends in the
 * fallback name. next_code_point is the UTF-8 reader behind both the name check, which rejects bad
 * bytes, and to_display_utf8, which replaces them.
 */
#include <glib.h>

#include <algorithm>

#include "common/base64.h"
#include "export_file/export_file.h"

namespace cbn::export_file {
namespace {

constexpr std::string_view kFallbackName = "export";

// Folds only A to Z, so the result does not depend on the locale. Names of different length
// compare unequal.
bool ascii_iequals(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return lower(x) == lower(y);
  });
}

// Decodes one UTF-8 sequence at text[at]; none for a malformed, overlong or
// surrogate sequence.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& at) {
  // The caller must keep at below text.size(). It moves forward only on success, so after a
  // failure the caller decides how far to skip.
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(text[i]);
  };
  const unsigned char lead = byte(at);
  int length;
  char32_t cp;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
  } else {
    return std::nullopt;
  }
  if (at + length > text.size()) return std::nullopt;
  for (int i = 1; i < length; ++i) {
    const unsigned char next = byte(at + i);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (next & 0x3F);
  }
  // Refuses values that a shorter form could hold and surrogates: E0 80 80 yields 0 and ED A0 80
  // yields 0xD800. Overlong two-byte forms are already out, since leads start at 0xC2.
  if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    return std::nullopt;
  }
  at += length;
  return cp;
}

bool is_unicode_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

std::string_view last_component(std::string_view name) {
  const std::size_t slash = name.find_last_of('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

}  // namespace

std::string to_display_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t start = at;
    if (next_code_point(bytes, at)) {
      out.append(bytes.substr(start, at - start));
    } else {
      out += "\xEF\xBF\xBD";
      // Skips one byte only, so a valid character right after a bad byte survives. A sequence cut
      // off after two bytes gives two marks.
      at = start + 1;
    }
  }
  return out;
}

std::string suggested_export_name(std::span<const HeaderField> headers) {
  // The first matching header decides; when its value is bad, later ones are not tried.
  const auto header = std::find_if(headers.begin(), headers.end(),
                                   [](const HeaderField& h) { return ascii_iequals(h.name, "x-file-name"); });
  if (header == headers.end()) return std::string(kFallbackName);
  const std::string& value = header->value;
  // Bytes from 0x80 up fail this test whether char is signed or not.
  if (!std::all_of(value.begin(), value.end(), [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); })) {
    return std::string(kFallbackName);
  }
  const auto decoded = base64_decode(value);
  if (!decoded) return std::string(kFallbackName);
  const std::string name(decoded->begin(), decoded->end());
  bool blank = true;
  // The whole name is checked before it is cut, so a bad byte in a folder part also leads to the
  // fallback.
  for (std::size_t at = 0; at < name.size();) {
    const auto cp = next_code_point(name, at);
    if (!cp) return std::string(kFallbackName);
    if (!is_unicode_white_space(*cp)) blank = false;
  }
  if (blank) return std::string(kFallbackName);
  // The page names a file, not a place: a name with folders in it must not
  // steer the dialog elsewhere.
  const std::string_view base = last_component(name);
  // Stays true for an empty base, which is how "notes/" reaches the fallback although the full
  // name is not blank.
  bool base_blank = true;
  for (std::size_t at = 0; at < base.size();) {
    // The dereference holds because the loop above has decoded the entire name, and a cut after
    // "/" always falls between characters.
    if (!is_unicode_white_space(*next_code_point(base, at))) base_blank = false;
  }
  if (base_blank || base == "." || base == "..") return std::string(kFallbackName);
  return std::string(base);
}

std::optional<std::string> export_extension(std::string_view name) {
  const std::string_view base = last_component(name);
  const std::size_t dot = base.rfind('.');
  // A dot in first place marks a hidden file, not an extension.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return std::string(base.substr(dot + 1));
}

std::optional<SaveFilter> export_filter(std::string_view name) {
  auto extension = export_extension(name);
  if (!extension) return std::nullopt;
  // GLib allocates the result, which may be longer than the input. SaveFilter copies it into a
  // string, and only then is it released with g_free.
  char* upper = g_utf8_strup(extension->data(), static_cast<gssize>(extension->size()));
  SaveFilter filter{upper, std::move(*extension)};
  g_free(upper);
  return filter;
}

}  // namespace cbn::export_file
