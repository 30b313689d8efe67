// A seeded, deterministic mutator of documents for the parser fuzz driver.
//
// `FuzzMutator` turns seed documents into damaged variants: bit flips and random bytes, inserted
// grammar tokens of the Turtle family (`<<(`, `{|`, `~`, `"""`, `@en--ltr`, `^^`, `[`, `(` ...),
// of JSON (`{"a":`, `\uD800`, `1e999` ...) and JSON-LD (keywords, contexts, `@triple` objects,
// annotations), of XML and its RDF vocabularies (`<!ENTITY`, `&e;`,
// `<![CDATA[`, `rdf:parseType="Triple"` ...), of YAML (`- `, `? `, `&a`, `*a`, `|+`, `!!str` ...)
// or of CBOR (heads of every major type, indefinite lengths, huge declared lengths, reserved
// values), invalid UTF-8 sequences, deletions, duplications, splices of other seeds,
// truncations, deep runs of nesting openers and huge literals. Every choice comes from one
// 64-bit generator seeded by the caller, so an input is reproduced from its seed alone.
//
//   FuzzMutator m(fuzz_input_seed(run_seed, target, iteration), FuzzGrammar::TurtleFamily);
//   std::string doc = m.mutate(seeds, /*max_size=*/65536);
#ifndef KORVAN_RDF_TESTING_FUZZ_MUTATOR_H_
#define KORVAN_RDF_TESTING_FUZZ_MUTATOR_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "lex/testing/seeded_fuzz.h"

namespace korvan::rdf::fuzz {

// The generator seed of input `iteration` of `target` in the run seeded by `run_seed`: each
// input is derived on its own, so one can be replayed without the ones before it.
uint64_t fuzz_input_seed(uint64_t run_seed, std::string_view target, uint64_t iteration);

// The grammar whose tokens and nesting forms the mutator inserts.
enum class FuzzGrammar : uint8_t { TurtleFamily, Json, Xml, Yaml, Cbor, JsonLd };

class FuzzMutator {
 public:
  FuzzMutator(uint64_t seed, FuzzGrammar grammar) : random_(seed), grammar_(grammar) {}

  // A random 64-bit value (splitmix64).
  uint64_t next() { return random_.next(); }
  // A value in [0, bound); 0 when `bound` is 0.
  uint64_t below(uint64_t bound) { return random_.below(bound); }
  bool one_in(uint64_t n) { return below(n) == 0; }

  // One of `seeds` (or the empty text when there is none), damaged by one to eight mutations
  // and cut to at most `max_size` bytes.
  std::string mutate(std::span<const std::string> seeds, size_t max_size);

  // Applies one mutation to `doc`, drawing splices from `seeds`; the result is at most
  // `max_size` bytes.
  void mutate_once(std::string& doc, std::span<const std::string> seeds, size_t max_size);

 private:
  size_t position(const std::string& doc) { return static_cast<size_t>(below(doc.size() + 1)); }
  std::string_view token();
  std::pair<std::string_view, std::string_view> nesting_form(std::string_view& core);
  std::string nesting_run(size_t max_size);
  std::string huge_literal(size_t max_size);

  lex::SeededRandom random_;
  FuzzGrammar grammar_;
};

}  // namespace korvan::rdf::fuzz

#endif  // KORVAN_RDF_TESTING_FUZZ_MUTATOR_H_
