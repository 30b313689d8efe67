// Explicit-stack walks: the shared pieces of every loop that visits input-shaped structures.
//
// Structures whose depth comes from input (triple terms inside triple terms, algebra trees,
// expressions, JSON, XML) are never walked by recursion. This header offers:
//
//  - `WalkStack<T, N>`: a last-in first-out stack whose first N entries live inline; entries
//    beyond them go to a heap vector, so shallow walks allocate nothing.
//  - The four walk shapes: `walk_preorder` (visit), `walk_pairs` (lock-step comparison),
//    `walk_drop` (release of an owned tree of boxes) and `walk_fold` (bottom-up fold with enter
//    and exit steps, `WalkStep`).
//  - The emptied-slot convention: an owned child slot is full except while the drop walk takes
//    the tree apart; every other walk reads slots through `walk_read_slot`, which treats an empty
//    slot as a broken invariant.
//  - `DebugWalkWriter` and `debug_walk_write`: the structural debug notation (compact or
//    alternate multi-line form) driven by `DebugEvent`s, without recursion.
//  - The internal-error sentences raised when an invariant of a walk breaks.
//
// Children are pushed in the reverse of their visiting order so the first child is popped first:
//
//   korvan::lex::walk_preorder<Node>(root, [&](const Node& n, auto&& push) {
//     feed(n);
//     for (auto it = n.children.rbegin(); it != n.children.rend(); ++it)
//     push(*walk_read_slot(*it));
//   });
#ifndef KORVAN_LEX_WALK_H_
#define KORVAN_LEX_WALK_H_

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/internal_failure.h"
#include "base/narrow.h"
#include "lex/small_vector.h"

namespace korvan::lex {

// ---- Internal-error sentences -------------------------------------------------------------

inline constexpr const char* kEmptiedBoxSentence =
    "a nested box is emptied only while it is dropped";
inline constexpr const char* kOccupiedSlotSentence = "an occupied slot below the stack's length";
inline constexpr const char* kFieldInsideStructSentence = "a field is written inside its struct";
inline constexpr const char* kContainerClosesSentence = "a container closes after it opens";

// ---- WalkStack ----------------------------------------------------------------------------

// A LIFO stack: the first N pending entries sit in inline slots, later ones in a heap vector.
// The heap vector holds entries only while every inline slot is occupied, so the pair behaves as
// one stack. Popping moves the entry out and leaves its slot empty.
template <class T, size_t N>
class WalkStack {
  static_assert(N > 0);

 public:
  WalkStack() = default;
  WalkStack(const WalkStack&) = delete;
  WalkStack& operator=(const WalkStack&) = delete;
  ~WalkStack() { std::destroy_n(slot(0), count_); }

  void push(T entry) {
    if (count_ < N) {
      ::new (static_cast<void*>(slot(count_))) T(std::move(entry));
      ++count_;
    } else {
      heap_.push_back(std::move(entry));
    }
  }

  // The most recently pushed entry, or nothing when the stack is empty.
  std::optional<T> pop() {
    if (!heap_.empty()) {
      std::optional<T> out(std::move(heap_.back()));
      heap_.pop_back();
      return out;
    }
    if (count_ == 0) return std::nullopt;
    --count_;
    T* s = slot(count_);
    std::optional<T> out(std::move(*s));
    s->~T();
    return out;
  }

  // The entry that `pop` would return; the stack must not be empty.
  T& top() { return heap_.empty() ? *slot(count_ - 1) : heap_.back(); }

  bool empty() const { return count_ == 0; }
  size_t size() const { return count_ + heap_.size(); }
  // Number of occupied inline slots, and entries spilled to the heap vector.
  size_t inline_count() const { return count_; }
  size_t heap_count() const { return heap_.size(); }

 private:
  T* slot(size_t i) { return std::launder(reinterpret_cast<T*>(slots_)) + i; }

  alignas(T) unsigned char slots_[N * sizeof(T)];
  size_t count_ = 0;
  std::vector<T> heap_;
};

// ---- Emptied-slot convention --------------------------------------------------------------

// Reads a child slot (a unique_ptr or any pointer-like box). Only the drop walk empties slots,
// so an empty slot met anywhere else is a broken invariant.
template <class Box>
decltype(auto) walk_read_slot(const Box& slot) {
  if (!slot) base::throw_internal_failure(kEmptiedBoxSentence);
  return *slot;
}

// ---- Pre-order visit ----------------------------------------------------------------------

// Visits `root` and its descendants depth-first in pre-order. `visit(node, push)` does the
// operation's work for `node` and calls `push(child)` for each child in the reverse of its
// visiting order. When `visit` returns bool, false stops the walk early and the walk returns
// false; otherwise the walk returns true.
template <class Node, size_t N = 16, class Visit>
bool walk_preorder(const Node& root, Visit&& visit) {
  WalkStack<const Node*, N> stack;
  auto push = [&stack](const Node& child) { stack.push(&child); };
  stack.push(&root);
  while (std::optional<const Node*> node = stack.pop()) {
    if constexpr (std::is_same_v<decltype(visit(**node, push)), bool>) {
      if (!visit(**node, push)) return false;
    } else {
      visit(**node, push);
    }
  }
  return true;
}

// ---- Pair walk ----------------------------------------------------------------------------

// Walks two structures in lock-step. `step(left, right, push)` compares two nodes shallowly and
// returns the comparison; when it equals `equal`, and both have children, it calls
// `push(left_child, right_child)` for corresponding children in reverse visiting order. The first
// comparison that differs from `equal` is the result of the walk; otherwise the result is `equal`.
template <class Node, size_t N = 16, class Result, class Step>
[[nodiscard]] Result walk_pairs(const Node& left, const Node& right, Result equal, Step&& step) {
  WalkStack<std::pair<const Node*, const Node*>, N> stack;
  auto push = [&stack](const Node& l, const Node& r) { stack.push({&l, &r}); };
  stack.push({&left, &right});
  while (auto pair = stack.pop()) {
    Result r = step(*pair->first, *pair->second, push);
    if (!(r == equal)) return r;
  }
  return equal;
}

// ---- Drop walk ----------------------------------------------------------------------------

// Releases an owned tree of boxes (`Box` is a unique_ptr-like owner) without recursion.
// `take_children(node, keep)` moves every child out of its slot in visiting order, leaving the
// slot empty; it calls `keep(std::move(child))` for a child that has children of its own, and
// lets any other child drop at once. The emptied node is dropped after its children are taken,
// so no node is ever dropped while it still owns a child. `has_children(node)` lets a leaf root
// drop at once without a stack.
template <class Box, size_t N = 8, class HasChildren, class TakeChildren>
void walk_drop(Box root, HasChildren&& has_children, TakeChildren&& take_children) {
  if (!root || !has_children(*root)) return;
  WalkStack<Box, N> stack;
  auto keep = [&stack](Box child) { stack.push(std::move(child)); };
  stack.push(std::move(root));
  while (std::optional<Box> node = stack.pop()) {
    take_children(**node, keep);
    // `node` (now without children) is dropped here.
  }
}

// ---- Bottom-up fold -----------------------------------------------------------------------

// One frame of a bottom-up fold: visit a node, or combine its children's results.
enum class WalkStep : uint8_t { Enter, Exit };

template <class Node>
struct WalkFrame {
  WalkStep step;
  const Node* node;
  uint32_t child_count;  // Exit frames: how many child results to combine.
};

namespace internal {
template <class T>
struct IsExpected : std::false_type {};
template <class T, class E>
struct IsExpected<std::expected<T, E>> : std::true_type {};
}  // namespace internal

// Folds a tree bottom-up. `enter(node, children)` either returns the node's result at once (a
// leaf: a non-empty optional) or appends the node's children in visiting order to `children` and
// returns nothing. `exit(node, child_results)` combines the children's results (first child
// first) into the node's result. A child's exit always runs before its parent's.
//
// Either step may fail by returning std::expected<..., E>; the fold then stops at the first
// failure and returns it (std::expected<Result, E>). Otherwise the fold returns Result.
template <class Result, class Node, size_t N = 16, class Enter, class Exit>
auto walk_fold(const Node& root, Enter&& enter, Exit&& exit) {
  using Children = SmallVector<const Node*, 4>;
  using EnterOut = decltype(enter(root, std::declval<Children&>()));
  using ExitOut = decltype(exit(root, std::declval<std::span<Result>>()));
  constexpr bool kEnterFails = internal::IsExpected<EnterOut>::value;
  constexpr bool kExitFails = internal::IsExpected<ExitOut>::value;
  using Error = typename std::conditional_t<
      kEnterFails, EnterOut,
      std::conditional_t<kExitFails, ExitOut, std::expected<int, int>>>::error_type;
  using Out = std::conditional_t<kEnterFails || kExitFails, std::expected<Result, Error>, Result>;

  WalkStack<WalkFrame<Node>, N> frames;
  SmallVector<Result, N> results;
  Children children;
  frames.push({WalkStep::Enter, &root, 0});
  while (std::optional<WalkFrame<Node>> frame = frames.pop()) {
    if (frame->step == WalkStep::Enter) {
      children.clear();
      auto entered = enter(*frame->node, children);
      std::optional<Result> leaf;
      if constexpr (kEnterFails) {
        if (!entered) return Out(std::unexpect, std::move(entered).error());
        leaf = std::move(*entered);
      } else {
        leaf = std::move(entered);
      }
      if (leaf) {
        results.push_back(std::move(*leaf));
        continue;
      }
      frames.push({WalkStep::Exit, frame->node,
                   base::to_u32_or_fail(children.size(), "a node's child count exceeds u32::MAX")});
      for (size_t i = children.size(); i-- > 0;) frames.push({WalkStep::Enter, children[i], 0});
    } else {
      size_t k = frame->child_count;
      std::span<Result> child_results(results.data() + results.size() - k, k);
      auto combined = exit(*frame->node, child_results);
      results.erase(results.end() - k, results.end());
      if constexpr (kExitFails) {
        if (!combined) return Out(std::unexpect, std::move(combined).error());
        results.push_back(std::move(*combined));
      } else {
        results.push_back(std::move(combined));
      }
    }
  }
  return Out(std::move(results.back()));
}

// ---- Debug-text writer --------------------------------------------------------------------

class DebugWalkWriter;

// One event of the debug-text writer, in the order of their codes. Texts are borrowed from the
// value being rendered.
struct DebugEvent {
  enum class Kind : uint8_t {
    OpenStruct = 0,   // text: the struct's name
    Field = 1,        // text: the field's name; its value is the next event
    CloseStruct = 2,  //
    OpenTuple = 3,    // text: the tuple's name, empty for an unnamed tuple
    CloseTuple = 4,   //
    Raw = 5,          // text: an element written unchanged (a unit name such as None)
    OpenList = 6,     //
    CloseList = 7,    //
    Value = 8,        // a leaf written by `write_leaf`
    Nested = 9,       // node: a node whose own events replace this event
  };
  using LeafWriter = void (*)(const DebugEvent& event, DebugWalkWriter& out);

  Kind kind;
  std::string_view text;
  const void* node = nullptr;
  uint64_t number = 0;
  LeafWriter write_leaf = nullptr;

  static DebugEvent open_struct(std::string_view name) { return {Kind::OpenStruct, name}; }
  static DebugEvent field(std::string_view name) { return {Kind::Field, name}; }
  static DebugEvent close_struct() { return {Kind::CloseStruct, {}}; }
  static DebugEvent open_tuple(std::string_view name) { return {Kind::OpenTuple, name}; }
  static DebugEvent close_tuple() { return {Kind::CloseTuple, {}}; }
  static DebugEvent raw(std::string_view text) { return {Kind::Raw, text}; }
  static DebugEvent open_list() { return {Kind::OpenList, {}}; }
  static DebugEvent close_list() { return {Kind::CloseList, {}}; }
  template <class Node>
  static DebugEvent nested(const Node& node) {
    return {Kind::Nested, {}, &node};
  }
  // Leaf values: a text in double quotes, a decimal number, or any leaf with its own writer
  // (reading `text`, `node` and `number` as it sees fit).
  static DebugEvent quoted(std::string_view text);
  static DebugEvent unsigned_number(uint64_t value);
  static DebugEvent leaf(LeafWriter writer, const void* item, std::string_view text = {},
                         uint64_t number = 0) {
    return {Kind::Value, text, item, number, writer};
  }
};

// Writes the structural debug notation into a string: the compact form, or the alternate
// multi-line form with four spaces of indentation per open level. Indentation is written lazily
// at the start of each line, so leaf text spanning lines is indented like everything else.
class DebugWalkWriter {
 public:
  DebugWalkWriter(std::string& out, bool alternate) : out_(out), alternate_(alternate) {}

  bool alternate() const { return alternate_; }

  void write_str(std::string_view text);
  void write_char(char32_t c);

  // Acts on one event other than `Nested`.
  void apply(const DebugEvent& event);

  // True when no container is open.
  bool at_root() const { return frames_.empty(); }

 private:
  enum class FrameKind : uint8_t { Struct, Tuple, UnnamedTuple, List };
  struct Frame {
    uint64_t count;
    FrameKind kind;
  };

  void begin_element();
  void close_frame(const Frame& frame);
  void value_end();

  std::string& out_;
  bool alternate_;
  bool at_line_start_ = false;
  uint64_t indent_level_ = 0;
  WalkStack<Frame, 16> frames_;
};

// Writes a text in its quoted form (lex/quote.h): in double quotes, a double quote and a
// backslash preceded by a backslash, tab, carriage return, line feed and NUL as \t, \r, \n and
// \0, other controls and non-printable characters as \u{hex}.
void debug_write_quoted(DebugWalkWriter& out, std::string_view text);

// Renders `root` with the debug-text writer. `expand(node, emit)` calls `emit(event)` for each
// event describing `node`, in order; a child part is emitted as `DebugEvent::nested(child)` and
// expanded in its turn. `N` is the inline capacity of the pending-event stack.
template <class Node, size_t N = 32, class Expand>
void debug_walk_write(std::string& out, bool alternate, const Node& root, Expand&& expand) {
  DebugWalkWriter writer(out, alternate);
  WalkStack<DebugEvent, N> pending;
  SmallVector<DebugEvent, 16> batch;
  auto emit = [&batch](const DebugEvent& e) { batch.push_back(e); };
  pending.push(DebugEvent::nested(root));
  while (std::optional<DebugEvent> event = pending.pop()) {
    if (event->kind != DebugEvent::Kind::Nested) {
      writer.apply(*event);
      continue;
    }
    batch.clear();
    expand(*static_cast<const Node*>(event->node), emit);
    for (size_t i = batch.size(); i-- > 0;) pending.push(batch[i]);
  }
}

}  // namespace korvan::lex

#endif  // KORVAN_LEX_WALK_H_
