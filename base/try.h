// Propagating a failure out of the enclosing function: the one step behind every
// `if (!r) return std::unexpected(r.error());`.
//
// `KORVAN_TRY(expr)` evaluates `expr`, a `std::expected<T, E>`. On failure it returns
// `std::unexpected(error)` from the enclosing function (whose error type must accept `E`); on
// success the macro's value is the `T` (nothing for `std::expected<void, E>`).
//
//   std::expected<Row, LoadError> read_row(Cursor& c) {
//     const TermId s = KORVAN_TRY(read_term(c));
//     KORVAN_TRY(expect_byte(c, ' '));
//     ...
//   }
//
// `KORVAN_TRY_MAP(expr, wrap)` does the same but returns `std::unexpected(wrap(error))`, for
// failures that cross into a subsystem with its own error record:
//
//   auto iri = KORVAN_TRY_MAP(iri::parse(text), [](iri::IriError e) { return LoadError(e); });
//
// Both are GNU statement expressions (GCC and Clang): a function cannot return from its caller.
#ifndef KORVAN_BASE_TRY_H_
#define KORVAN_BASE_TRY_H_

#include <expected>
#include <utility>

#define KORVAN_TRY(...)                                                              \
  ({                                                                                 \
    auto&& korvan_try_result_ = (__VA_ARGS__);                                       \
    if (!korvan_try_result_.has_value()) [[unlikely]]                                \
      return ::std::unexpected(::std::move(korvan_try_result_).error());             \
    *::std::move(korvan_try_result_);                                                \
  })

#define KORVAN_TRY_MAP(expr, wrap)                                                   \
  ({                                                                                 \
    auto&& korvan_try_result_ = (expr);                                              \
    if (!korvan_try_result_.has_value()) [[unlikely]]                                \
      return ::std::unexpected((wrap)(::std::move(korvan_try_result_).error()));     \
    *::std::move(korvan_try_result_);                                                \
  })

#endif  // KORVAN_BASE_TRY_H_
