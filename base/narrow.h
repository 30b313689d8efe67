// Checked narrowing of sizes and counts into the 32-bit ids, row numbers and counts the data
// structures store.
//
// Every place where a size becomes a `uint32_t` goes through one of these, so that an overflow
// is a reported failure and never a silent wrap:
//
//   // A failure the caller reports: the error names what overflowed.
//   const std::uint32_t row = KORVAN_TRY(base::to_u32(rows.size(), "quad rows"));
//
//   // A size that cannot exceed 32 bits unless an invariant broke:
//   const std::uint32_t n = base::to_u32_or_fail(ids.size(), "a term table holds at most 2^32 - 1 ids");
#ifndef KORVAN_BASE_NARROW_H_
#define KORVAN_BASE_NARROW_H_

#include <concepts>
#include <cstdint>
#include <expected>
#include <limits>
#include <string>
#include <string_view>

#include "base/internal_failure.h"

namespace korvan::base {

// The failure of a checked narrowing: what was counted, the value, and the largest allowed.
struct NarrowError {
  std::string_view what;
  std::uint64_t value = 0;
  std::uint64_t limit = 0;

  // "<what> count <value> exceeds the 32-bit limit <limit>"
  std::string message() const;
};

// `value` as a `uint32_t`, or the error naming `what` when it does not fit.
template <std::integral Int>
[[nodiscard]] constexpr std::expected<std::uint32_t, NarrowError> to_u32(Int value,
                                                                         std::string_view what) {
  if (value < 0 || static_cast<std::make_unsigned_t<Int>>(value) >
                       std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(NarrowError{what, static_cast<std::uint64_t>(value),
                                       std::numeric_limits<std::uint32_t>::max()});
  }
  return static_cast<std::uint32_t>(value);
}

// `value` as a `uint32_t`; throws `InternalFailure` with `invariant` when it does not fit. For
// sizes that an earlier check already bounded.
template <std::integral Int>
[[nodiscard]] constexpr std::uint32_t to_u32_or_fail(Int value, std::string_view invariant) {
  if (value < 0 || static_cast<std::make_unsigned_t<Int>>(value) >
                       std::numeric_limits<std::uint32_t>::max()) {
    throw_internal_failure(invariant);
  }
  return static_cast<std::uint32_t>(value);
}

// `a + b` as a `uint32_t` when it fits, for a count grown by a size.
[[nodiscard]] constexpr std::expected<std::uint32_t, NarrowError> add_u32(std::uint32_t a,
                                                                          std::uint64_t b,
                                                                          std::string_view what) {
  const std::uint64_t sum = std::uint64_t{a} + b;
  if (b > std::numeric_limits<std::uint32_t>::max() ||
      sum > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(
        NarrowError{what, b > std::numeric_limits<std::uint32_t>::max() ? b : sum,
                    std::numeric_limits<std::uint32_t>::max()});
  }
  return static_cast<std::uint32_t>(sum);
}

}  // namespace korvan::base

#endif  // KORVAN_BASE_NARROW_H_
