// Parsing numbers and computing on them must not touch the heap: this binary counts every global
// allocation and checks the count around those calls.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "xsd/compare.h"
#include "xsd/lexical.h"
#include "xsd/numeric.h"

namespace {
std::atomic<size_t> g_allocations{0};
}  // namespace

[[gnu::noinline]] void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace korvan::xsd {
namespace {

using C = XsdDatatypeCode;

TEST(XsdNoAllocation, NumericParsingAndArithmetic) {
  const std::pair<std::string_view, C> forms[] = {
      {"-170141183460469231731687303715884105728", C::Integer},
      {"255", C::UnsignedByte},
      {"-0", C::UnsignedLong},
      {"-12345678901234567890.123456789012345678", C::Decimal},
      {"1.5", C::Decimal},
      {"6.02214076e23", C::Double},
      {"0.1", C::Float},
      {"1e-400", C::Double},
      {"true", C::Boolean},
  };
  size_t before = g_allocations.load();
  size_t parsed = 0;
  XsdValue last = XsdInteger{1, C::Integer};
  for (const auto& [lexical, code] : forms) {
    auto v = xsd_parse_lexical(lexical, code);
    if (v) {
      ++parsed;
      if (xsd_value_is_numeric(*v) && xsd_value_is_numeric(last)) {
        auto sum = numeric_add(last, *v);
        auto quotient = numeric_div(*v, XsdInteger{3, C::Integer});
        if (sum && quotient) last = *quotient;
        (void)xsd_value_order_cmp(*v, XsdDouble{0.1});
      }
    }
  }
  size_t after = g_allocations.load();
  EXPECT_EQ(parsed, std::size(forms));
  EXPECT_EQ(after - before, 0u);
  // The counter does see allocations: a failed parse copies the lexical into its error.
  auto error = xsd_parse_lexical("not a number that fits a short string buffer", C::Integer);
  EXPECT_FALSE(error.has_value());
  EXPECT_GT(g_allocations.load(), after);
}

}  // namespace
}  // namespace korvan::xsd
