#include "rdf/codec/loss_ledger.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace korvan::rdf {
namespace {

TEST(LossLedger, Check) {
  const std::set<std::string, std::less<>> declared = {"drop-a", "drop-b"};
  const std::vector<std::string_view> none;
  const std::vector<std::string_view> ok = {"drop-b", "drop-a", "drop-b"};
  const std::vector<std::string_view> bad = {"z-code", "drop-a", "b-code", "z-code"};
  EXPECT_TRUE(loss_ledger_check(none, "s", "t", {}));
  EXPECT_TRUE(loss_ledger_check(ok, "s", "t", declared));
  auto failed = loss_ledger_check(bad, "rdf-1.2-dataset", "skos", declared);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(),
            "loss ledger unsound for (\"rdf-1.2-dataset\", \"skos\"): code(s) {\"b-code\", "
            "\"z-code\"} were recorded but are not in the declared profile {\"drop-a\", "
            "\"drop-b\"} — a recorded code outside the profile is an undeclared, unintentional "
            "loss (a bug), not an accepted contract");
  auto unregistered = loss_ledger_check(std::vector<std::string_view>{"x"}, "p", "q", {});
  ASSERT_FALSE(unregistered);
  EXPECT_NE(unregistered.error().find("code(s) {\"x\"} were recorded but are not in the declared "
                                      "profile {} —"),
            std::string::npos);
}

}  // namespace
}  // namespace korvan::rdf
