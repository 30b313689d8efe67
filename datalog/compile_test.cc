#include "datalog/compile.h"

#include <gtest/gtest.h>

#include "datalog/clause_digest.h"

namespace korvan::datalog {
namespace {

DatalogTerm v(const char* name) { return DatalogTerm::var(name); }
DatalogAtom a(const char* p) { return datalog_atom_triple(v("?x"), p, v("?y")); }
std::vector<DatalogRule> program(const char* head = "p") {
  return {datalog_rule_single_head(a(head), {a("q")}), datalog_rule_single_head(a("r"), {a("p")})};
}

void append_u64(std::string& out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}
void append_text(std::string& out, std::string_view text) {
  append_u64(out, text.size());
  out.append(text);
}
DatalogDigest digest_of_bytes(const std::string& bytes) {
  return hash::blake3_hash_oneshot(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

TEST(ClauseDigest, FeedsWriteTheFixedLayouts) {
  hash::Blake3BatchHasher h;
  datalog_atom_digest_feed(h, datalog_atom_triple(v("?x"), "p", DatalogTerm::literal("")));
  std::string expected;
  expected.push_back(0);
  append_text(expected, "?x");
  expected.push_back(1);
  append_text(expected, "p");
  expected.push_back(2);
  append_text(expected, "");  // an empty text still has its tag and its eight zero bytes
  expected.push_back(3);      // the default graph: one byte
  expected.push_back(0);      // not negated
  EXPECT_EQ(h.finalize(), digest_of_bytes(expected));
  // Moving a name from the inputs to the outputs changes the digest.
  hash::Blake3BatchHasher one, other;
  const std::vector<DatalogGuard> first = {DatalogGuard{"g", {"?a", "?b"}, {}, false}};
  const std::vector<DatalogGuard> second = {DatalogGuard{"g", {"?a"}, {"?b"}, false}};
  datalog_guards_digest_feed(one, first);
  datalog_guards_digest_feed(other, second);
  EXPECT_NE(one.finalize(), other.finalize());
}

TEST(ClauseDigest, RulesDigestDomainsAndOrder) {
  std::string empty;
  append_text(empty, "korvan-datalog-dl-clause-ir-v3");
  append_u64(empty, 0);
  EXPECT_EQ(datalog_rules_digest({}), digest_of_bytes(empty));
  std::vector<DatalogRule> rules = program();
  std::vector<DatalogRule> swapped = {rules[1], rules[0]};
  EXPECT_NE(datalog_rules_digest(rules), datalog_rules_digest(swapped));
  // A guard on one rule switches the domain and the encoding of every rule.
  std::vector<DatalogRule> guarded = rules;
  guarded[1].guards.push_back(datalog_guard_new("g", {"?x"}, {"?o"}, false));
  std::vector<DatalogRule> guarded_first = guarded;
  guarded_first[0].body.push_back(a("s"));
  EXPECT_NE(datalog_rules_digest(guarded), datalog_rules_digest(rules));
  EXPECT_NE(datalog_rules_digest(guarded_first), datalog_rules_digest(guarded));
}

TEST(PlanCache, HitsMissesAndErrors) {
  DatalogPlanCache cache(8);
  auto first = datalog_compile_program(cache, "L", program());
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(cache.clock(), 2u);
  auto again = datalog_compile_program(cache, "L", program());
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->get(), first->get());  // the same shared program, not scheduled again
  EXPECT_EQ(cache.clock(), 3u);
  ASSERT_TRUE(datalog_compile_program(cache, "M", program()).has_value());
  EXPECT_EQ(cache.entries().size(), 2u);
  // A refusal is cached and answered again as an equal error.
  std::vector<DatalogRule> unsafe = {datalog_rule_single_head(datalog_atom_triple(v("?z"), "p", v("?y")), {a("q")})};
  auto refused = datalog_compile_program(cache, "L", unsafe);
  ASSERT_FALSE(refused.has_value());
  auto refused_again = datalog_compile_program(cache, "L", unsafe);
  ASSERT_FALSE(refused_again.has_value());
  EXPECT_EQ(refused.error(), refused_again.error());
  EXPECT_EQ(cache.entries().size(), 3u);
}

TEST(PlanCache, EvictsTheLeastRecentlyUsed) {
  DatalogPlanCache cache(2);
  ASSERT_TRUE(datalog_compile_program(cache, "a", program()).has_value());
  ASSERT_TRUE(datalog_compile_program(cache, "b", program()).has_value());
  ASSERT_TRUE(datalog_compile_program(cache, "a", program()).has_value());  // protects "a"
  ASSERT_TRUE(datalog_compile_program(cache, "c", program()).has_value());
  EXPECT_EQ(cache.entries().size(), 2u);
  EXPECT_TRUE(cache.entries().contains(datalog_plan_identity("a", program())));
  EXPECT_FALSE(cache.entries().contains(datalog_plan_identity("b", program())));
  DatalogPlanCache none(0);
  ASSERT_TRUE(datalog_compile_program(none, "a", program()).has_value());
  ASSERT_TRUE(datalog_compile_program(none, "b", program()).has_value());
  EXPECT_EQ(none.entries().size(), 1u);
  EXPECT_TRUE(none.entries().contains(datalog_plan_identity("b", program())));
}

TEST(ScheduledContract, LimitsEnterTheIdentity) {
  const std::vector<DatalogRule> rules = program();
  const std::vector<ContractStratum> strata = {ContractStratum{{{0}}, {{1}}}};
  const DatalogDigest unset = datalog_scheduled_contract_digest(rules, strata, {});
  EXPECT_EQ(unset, datalog_scheduled_contract_digest(
                       rules, strata, EvalOptions{}.with_max_join_steps(1 << 20).with_max_stored_facts(1 << 22)));
  EXPECT_NE(unset, datalog_scheduled_contract_digest(rules, strata,
                                                     EvalOptions{}.with_max_term_generating_rounds(16384)));
  EXPECT_NE(unset, datalog_scheduled_contract_digest(rules, strata,
                                                     EvalOptions{}.with_max_generated_terms(65536)));
  const std::vector<ContractStratum> regrouped = {ContractStratum{{{0}, {1}}, {}}};
  EXPECT_NE(unset, datalog_scheduled_contract_digest(rules, regrouped, {}));
}

}  // namespace
}  // namespace korvan::datalog
