#pragma once
// The 32 x 32 window icon, straight RGBA rows, built in by cbn_embed_icon.
#include <cstddef>
#include <cstdint>
#include <span>

namespace cbn::desktop {

inline constexpr int kWindowIconSide = 32;
inline constexpr std::size_t kWindowIconBytes = 32 * 32 * 4;

std::span<const std::uint8_t, kWindowIconBytes> window_icon_rgba();

}  // namespace cbn::desktop
