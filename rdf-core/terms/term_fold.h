// Explicit-stack term folds: the one algorithm behind every conversion of a whole term from one
// representation to another (copying an RdfTerm, converting between RdfTerm and QuadTerm,
// interning an owned term, exporting or looking up a term by parts).
//
// A fold is defined by a part type P (how the source names one term: a borrowed RdfTerm, a
// TermId, ...), an answer type A, and two steps:
//   enter(P)             -> FoldEnter: Leaf(answer), Descend(subject, predicate, object parts)
//                           for a triple term, or Stop(failure);
//   assemble(P, s, p, o) -> the triple's answer from its parts' answers, or Stop(failure).
// Leaves are entered in pre-order (subject before predicate before object at every level) and
// every triple is assembled right after its object, so nested triple terms get their answers
// before the triple that contains them. A leaf root is answered without any stack; otherwise
// pending work lives on a work stack with 32 inline entries and answers on an answer stack, so
// depth costs heap space, never call-stack space.
//
//   auto id = term_fold<const RdfTerm*, TermId, NotFound>(
//       &term,
//       [&](const RdfTerm* t) -> FoldEnter<const RdfTerm*, TermId, NotFound> { ... },
//       [&](const RdfTerm*, TermId s, TermId p, TermId o) -> std::expected<TermId, NotFound> {
//         ...
//       });
//
// Broken invariants of a fold throw InternalFailure with the sentences of `FoldSentences`
// ("a triple's object is folded", ..., "the root's answer is the last one assembled").
#ifndef KORVAN_RDF_CORE_TERMS_TERM_FOLD_H_
#define KORVAN_RDF_CORE_TERMS_TERM_FOLD_H_

#include <expected>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/internal_failure.h"
#include "base/try.h"
#include "lex/walk.h"

namespace korvan::rdf_core {

// The failure type of folds that never stop.
struct NeverStops {};

// The outcome of an enter step.
template <typename Part, typename Answer, typename Failure = NeverStops>
class FoldEnter {
 public:
  struct Parts {
    Part subject;
    Part predicate;
    Part object;
  };

  static FoldEnter leaf(Answer answer) { return FoldEnter(std::move(answer)); }
  static FoldEnter descend(Part subject, Part predicate, Part object) {
    return FoldEnter(Parts{std::move(subject), std::move(predicate), std::move(object)});
  }
  static FoldEnter stop(Failure failure) { return FoldEnter(StopWith{std::move(failure)}); }

  bool is_leaf() const { return outcome_.index() == 0; }
  bool is_descend() const { return outcome_.index() == 1; }
  bool is_stop() const { return outcome_.index() == 2; }
  Answer& answer() { return std::get<0>(outcome_); }
  Parts& parts() { return std::get<1>(outcome_); }
  Failure& failure() { return std::get<2>(outcome_).failure; }

 private:
  struct StopWith {
    Failure failure;
  };
  explicit FoldEnter(Answer answer) : outcome_(std::in_place_index<0>, std::move(answer)) {}
  explicit FoldEnter(Parts parts) : outcome_(std::in_place_index<1>, std::move(parts)) {}
  explicit FoldEnter(StopWith stop) : outcome_(std::in_place_index<2>, std::move(stop)) {}

  std::variant<Answer, Parts, StopWith> outcome_;
};

// The internal-error sentences of one fold instance.
struct FoldSentences {
  std::string_view subject;
  std::string_view predicate;
  std::string_view object;
  std::string_view root;
};

inline constexpr FoldSentences kFoldedSentences = {
    "a triple's subject is folded", "a triple's predicate is folded",
    "a triple's object is folded", "the root's answer is the last one assembled"};
inline constexpr FoldSentences kCopiedSentences = {
    "a triple's subject is copied", "a triple's predicate is copied",
    "a triple's object is copied", "the root's copy is the last one assembled"};

// The leaf step handed a triple term: "a triple term is folded from its parts".
inline constexpr std::string_view kTripleFoldedFromParts =
    "internal error: entered unreachable code: a triple term is folded from its parts";

// Inline entries of a fold's work stack.
inline constexpr std::size_t kFoldInlineSteps = 32;

// Runs the fold over `root` (the borrowing variant: parts are copied onto the work stack).
template <typename Part, typename Answer, typename Failure = NeverStops, typename EnterFn,
          typename AssembleFn>
[[nodiscard]] std::expected<Answer, Failure> term_fold(
    Part root, EnterFn&& enter, AssembleFn&& assemble,
    const FoldSentences& sentences = kFoldedSentences) {
  using Enter = FoldEnter<Part, Answer, Failure>;
  Enter first = enter(root);
  if (first.is_leaf()) return std::move(first.answer());
  if (first.is_stop()) return std::unexpected(std::move(first.failure()));

  struct Step {
    Part part;
    bool exit;
  };
  lex::WalkStack<Step, kFoldInlineSteps> work;
  std::vector<Answer> answers;
  answers.reserve(3);
  auto push_parts = [&work](Part triple, typename Enter::Parts& parts) {
    work.push(Step{std::move(triple), true});
    work.push(Step{std::move(parts.object), false});
    work.push(Step{std::move(parts.predicate), false});
    work.push(Step{std::move(parts.subject), false});
  };
  push_parts(root, first.parts());

  while (std::optional<Step> step = work.pop()) {
    if (!step->exit) {
      Enter entered = enter(step->part);
      if (entered.is_leaf()) {
        answers.push_back(std::move(entered.answer()));
      } else if (entered.is_descend()) {
        push_parts(std::move(step->part), entered.parts());
      } else {
        return std::unexpected(std::move(entered.failure()));
      }
      continue;
    }
    if (answers.empty()) throw base::InternalFailure(std::string(sentences.object));
    Answer object = std::move(answers.back());
    answers.pop_back();
    if (answers.empty()) throw base::InternalFailure(std::string(sentences.predicate));
    Answer predicate = std::move(answers.back());
    answers.pop_back();
    if (answers.empty()) throw base::InternalFailure(std::string(sentences.subject));
    Answer subject = std::move(answers.back());
    answers.pop_back();
    Answer assembled = KORVAN_TRY(
        assemble(step->part, std::move(subject), std::move(predicate), std::move(object)));
    answers.push_back(std::move(assembled));
  }
  if (answers.empty()) throw base::InternalFailure(std::string(sentences.root));
  return std::move(answers.back());
}

// The same fold for instances that never stop: answers the root's answer directly.
template <typename Part, typename Answer, typename EnterFn, typename AssembleFn>
Answer term_fold_total(Part root, EnterFn&& enter, AssembleFn&& assemble,
                       const FoldSentences& sentences = kFoldedSentences) {
  return *term_fold<Part, Answer, NeverStops>(std::move(root), std::forward<EnterFn>(enter),
                                              std::forward<AssembleFn>(assemble), sentences);
}

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_TERMS_TERM_FOLD_H_
