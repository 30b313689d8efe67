// The predicate dependency graph of a rule program and its strata.
//
// Each atom names its predicate by a key: "<" IRI ">" for an IRI, the text of a literal, the
// empty key for the default graph, and the wildcard "*" for a variable (which may stand for any
// predicate). A rule's head key depends on the keys of its body atoms, through a negation for
// negated atoms and negated-group atoms. Strata come from repeated relaxation over the edges: a
// negated edge raises its head one stratum above its body; a program whose negated edge lies on
// a cycle keeps raising until the pass bound and is not stratifiable.
//
//   std::optional<PredicateStrata> strata = datalog_stratify_predicates(rules);
//   if (!strata) { ... the scheduler reports the cycle ... }
//
// All functions are pure: they read rules and return new values. Keys are ordered as byte
// strings, a proper prefix first.
#ifndef KORVAN_DATALOG_PATHS_H_
#define KORVAN_DATALOG_PATHS_H_

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "datalog/admission.h"
#include "datalog/clause.h"

namespace korvan::datalog {

inline constexpr std::string_view kWildcardKey = "*";

using PredicateKeySet = std::set<std::string, std::less<>>;

// The key of an atom's predicate.
std::string datalog_predicate_key(const DatalogAtom& atom);

struct DependencyEdge {
  std::string head;
  std::string body;
  bool negated = false;

  friend bool operator==(const DependencyEdge&, const DependencyEdge&) = default;
};

struct DependencyGraph {
  PredicateKeySet keys;
  std::vector<DependencyEdge> edges;  // in construction order: relaxation visits them so
};

DependencyGraph datalog_dependency_graph(std::span<const DatalogRule> rules);

using PredicateStrata = std::map<std::string, uint64_t, std::less<>>;

// The stratum of every key, or none when the program is not stratifiable.
std::optional<PredicateStrata> datalog_stratify_predicates(std::span<const DatalogRule> rules);

// Stratum s: the positions of the rules whose head key has stratum s, ascending.
using Strata = std::vector<std::vector<uint64_t>>;

// The strata of a parsed list (at least one, possibly empty), with the list; none when it is
// not stratifiable (the list is then released).
std::optional<std::pair<Strata, Parsed>> datalog_assign_strata(Parsed parsed);

// The stratum of `rule`'s single head atom.
uint64_t datalog_rule_stratum(const PredicateStrata& strata, const DatalogRule& rule);

// The keys of the head atoms of all rules, without duplicates.
PredicateKeySet datalog_head_predicate_keys(std::span<const DatalogRule> rules);

}  // namespace korvan::datalog

#endif  // KORVAN_DATALOG_PATHS_H_
