// The rule language of the Datalog engine: terms, atoms, guards, negated conjunctions and rules,
// with the constructors that check a rule's shape.
//
// Rules are plain owned values: a rule owns its atoms, an atom its four terms, a term its text.
// Producers (the regime rule catalogue, the rules language lowering, the combined approach)
// build them with the constructors below, attach guards and negated groups, run the scoping
// check and hand them on; compilation, planning and evaluation only read them.
//
//   DatalogRule r = datalog_rule_single_head(
//       datalog_atom_triple(DatalogTerm::var("?x"), kRdfsSubClassOf, DatalogTerm::var("?z")),
//       {datalog_atom_triple(DatalogTerm::var("?x"), kRdfsSubClassOf, DatalogTerm::var("?y")),
//        datalog_atom_triple(DatalogTerm::var("?y"), kRdfsSubClassOf, DatalogTerm::var("?z"))});
//
// A constructor whose precondition fails ends the call with an internal error (a broken
// invariant of the producer, never a user error): producers refuse ill-formed input with their
// own errors before they build rules.
#ifndef KORVAN_DATALOG_CLAUSE_H_
#define KORVAN_DATALOG_CLAUSE_H_

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace korvan::datalog {

inline constexpr std::string_view kRdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
inline constexpr std::string_view kRdfsSubClassOf =
    "http://www.w3.org/2000/01/rdf-schema#subClassOf";
inline constexpr std::string_view kRdfsSubPropertyOf =
    "http://www.w3.org/2000/01/rdf-schema#subPropertyOf";
inline constexpr std::string_view kOwlClass = "http://www.w3.org/2002/07/owl#Class";
inline constexpr std::string_view kOwlOnProperty = "http://www.w3.org/2002/07/owl#onProperty";
inline constexpr std::string_view kXsdNonNegativeInteger =
    "http://www.w3.org/2001/XMLSchema#nonNegativeInteger";

// The kind of a term, in tag order.
enum class TermTag : uint8_t { Var = 0, Iri = 1, Literal = 2, DefaultGraph = 3 };

// One term: a tag and an owned text. `Var` holds the variable's name (two variables are the same
// exactly when their names are equal), `Iri` an absolute IRI without angle brackets, `Literal`
// every other constant by its text (an entailment text of the data, or an internal symbol that
// begins with a NUL byte), and `DefaultGraph` no text; it is legal in the graph position only.
struct DatalogTerm {
  TermTag tag = TermTag::Var;
  std::string text;

  static DatalogTerm var(std::string name) { return {TermTag::Var, std::move(name)}; }
  static DatalogTerm iri(std::string text) { return {TermTag::Iri, std::move(text)}; }
  static DatalogTerm literal(std::string text) { return {TermTag::Literal, std::move(text)}; }
  static DatalogTerm default_graph() { return {TermTag::DefaultGraph, {}}; }

  bool is_var() const { return tag == TermTag::Var; }

  friend bool operator==(const DatalogTerm&, const DatalogTerm&) = default;
};

// The lexical surface of a constant, the name under which a fact store interns it: "<" IRI ">"
// for an IRI, the text of a literal unchanged, the empty name for the default graph. A variable
// has none.
std::optional<std::string> datalog_term_surface(const DatalogTerm& term);

// The debugging form of a term: the variant name and its quoted text in parentheses
// (`Iri("http://e.org/a")`), and `DefaultGraph` alone.
std::string datalog_term_debug(const DatalogTerm& term);

// One quad pattern. `negated` marks a negated body atom; it is never set in a head atom or in
// the atoms of a negated conjunction.
struct DatalogAtom {
  DatalogTerm subject;
  DatalogTerm predicate;
  DatalogTerm object;
  DatalogTerm graph;
  bool negated = false;

  friend bool operator==(const DatalogAtom&, const DatalogAtom&) = default;
};

// A body literal decided by the caller's guard evaluator: it reads its `inputs` (bound before
// it) and binds its `outputs` (fresh). `reads_model` marks a guard that reads the facts derived
// so far instead of being a pure function of its inputs.
struct DatalogGuard {
  std::string name;
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
  bool reads_model = false;

  friend bool operator==(const DatalogGuard&, const DatalogGuard&) = default;
};

// A conjunction of positive atoms and pure guards that the rule requires to have no match.
struct DatalogNegatedGroup {
  std::vector<DatalogAtom> atoms;
  std::vector<DatalogGuard> guards;

  friend bool operator==(const DatalogNegatedGroup&, const DatalogNegatedGroup&) = default;
};

// A rule: body atoms in source order (positive and negated), the existentially quantified head
// variables, the head disjuncts (each a non-empty conjunction; no disjunct at all is the
// inconsistency clause), the body guards in evaluation order and the negated conjunctions.
struct DatalogRule {
  std::vector<DatalogAtom> body;
  std::vector<std::string> existentials;
  std::vector<std::vector<DatalogAtom>> head;
  std::vector<DatalogGuard> guards;
  std::vector<DatalogNegatedGroup> negated_groups;

  friend bool operator==(const DatalogRule&, const DatalogRule&) = default;
};

// The shape of a rule's head.
enum class HeadForm : uint8_t {
  Atomic = 0,
  Existential = 1,
  Disjunctive = 2,
  Conjunctive = 3,
  Inconsistency = 4,
};

// The head form of `rule`, first match wins: no disjunct, then any existential, then more than
// one disjunct, then one disjunct of other than one atom; otherwise `Atomic`.
HeadForm datalog_head_form(const DatalogRule& rule);

// The variant name of a head form ("Existential").
std::string_view head_form_debug_name(HeadForm form);

// An ordered set of variable names, by byte order (a proper prefix first).
using VariableSet = std::set<std::string, std::less<>>;

// ---- Constructors --------------------------------------------------------------------------

// The triple atom (subject, <predicate>, object) in the default graph. A `DefaultGraph`
// subject or object is an internal error.
DatalogAtom datalog_atom_triple(DatalogTerm subject, std::string predicate, DatalogTerm object);

// (subject, rdf:type, object).
DatalogAtom rdf_type_atom(DatalogTerm subject, DatalogTerm object);

// The quad atom whose predicate is the `Literal` term `predicate` (an internal symbol, for
// example) in graph `graph`. A `DefaultGraph` subject or object is an internal error.
DatalogAtom datalog_atom_quad(std::string predicate, DatalogTerm subject, DatalogTerm object,
                              DatalogTerm graph);

// Checks a conjunction before it becomes one head disjunct and returns it unchanged: it must be
// non-empty and hold no negated atom.
std::vector<DatalogAtom> datalog_head_disjunct(std::vector<DatalogAtom> atoms);

// A rule of `head`, `existentials` and `body` with no guards and no negated groups, after the
// existential checks.
DatalogRule datalog_rule_new(std::vector<std::vector<DatalogAtom>> head,
                             std::vector<std::string> existentials, std::vector<DatalogAtom> body);

// The rule with one head disjunct holding `head` and no existentials.
DatalogRule datalog_rule_single_head(DatalogAtom head, std::vector<DatalogAtom> body);

DatalogGuard datalog_guard_new(std::string name, std::vector<std::string> inputs,
                               std::vector<std::string> outputs, bool reads_model);

DatalogNegatedGroup datalog_negated_group_new(std::vector<DatalogAtom> atoms,
                                              std::vector<DatalogGuard> guards);

// Checks that every guard of `rule` (and of its negated groups) reads only bound variables and
// binds only fresh ones.
void datalog_rule_check_scoping(const DatalogRule& rule);

// The variables that occur both in the head and in the body (negated atoms included).
VariableSet datalog_rule_frontier(const DatalogRule& rule);

// Adds the variables of `atom` (subject, predicate, object, graph) to `set`.
void datalog_atom_variables(const DatalogAtom& atom, VariableSet& set);

// ---- Rule catalogue builders ---------------------------------------------------------------

// The `Literal` term of the one-character literal `digit` typed xsd:nonNegativeInteger, in its
// entailment text.
DatalogTerm catalogue_nonneg_integer_term(char digit);

// The body ("?c" rdf:type owl:Class).
std::vector<DatalogAtom> catalogue_body_class_declaration();

// The body ("?p" rdf:type <iri>).
std::vector<DatalogAtom> catalogue_body_type(std::string iri);

// ("?c1" rdfs:subClassOf "?c2") from ("?c1" P "?y1"), ("?c1" owl:onProperty "?p"),
// ("?c2" P "?y2"), ("?c2" owl:onProperty "?p"), ("?y1" rdfs:subClassOf "?y2").
DatalogRule catalogue_rule_filler_subsumption(std::string restriction_property);

// ("?c1" rdfs:subClassOf "?c2"), or the reverse when `reversed`, from ("?c1" P "?y"),
// ("?c1" owl:onProperty "?p1"), ("?c2" P "?y"), ("?c2" owl:onProperty "?p2"),
// ("?p1" rdfs:subPropertyOf "?p2").
DatalogRule catalogue_rule_property_subsumption(std::string restriction_property, bool reversed);

}  // namespace korvan::datalog

#endif  // KORVAN_DATALOG_CLAUSE_H_
