#include "lex/walk.h"

#include <gtest/gtest.h>

#include <compare>
#include <memory>
#include <string>
#include <vector>

#include "hash/fixed_hash.h"

namespace korvan::lex {
namespace {

// A small owned tree shaped like a triple term: a value and up to two boxed children.
struct Node {
  int value = 0;
  std::unique_ptr<Node> kids[2];

  explicit Node(int v) : value(v) {}
  Node(int v, std::unique_ptr<Node> a, std::unique_ptr<Node> b) : value(v) {
    kids[0] = std::move(a);
    kids[1] = std::move(b);
  }
  bool has_kids() const { return kids[0] || kids[1]; }
  ~Node();
};

void drop_tree(std::unique_ptr<Node> root) {
  walk_drop(
      std::move(root), [](const Node& n) { return n.has_kids(); },
      [](Node& n, auto&& keep) {
        for (auto& slot : n.kids) {
          std::unique_ptr<Node> child = std::move(slot);
          if (child && child->has_kids()) keep(std::move(child));
        }
      });
}

Node::~Node() {
  for (auto& k : kids) {
    if (k) drop_tree(std::move(k));
  }
}

// value(leaf 1, value(leaf 2, ... )) nested `depth` levels in the second slot.
std::unique_ptr<Node> deep(int depth, int last = 0) {
  auto n = std::make_unique<Node>(last);
  for (int i = depth; i > 0; --i) {
    n = std::make_unique<Node>(i, std::make_unique<Node>(-i), std::move(n));
  }
  return n;
}

uint64_t hash_of(const Node& root) {
  hash::FixedHasher h;
  walk_preorder(root, [&h](const Node& n, auto&& push) {
    h.write_int(static_cast<uint32_t>(n.value));
    h.write_int(n.has_kids());
    if (n.has_kids()) {
      push(walk_read_slot(n.kids[1]));
      push(walk_read_slot(n.kids[0]));
    }
  });
  return h.finish();
}

std::strong_ordering compare(const Node& a, const Node& b) {
  return walk_pairs(a, b, std::strong_ordering::equal,
                    [](const Node& l, const Node& r, auto&& push) {
                      if (auto c = l.value <=> r.value; c != 0) return c;
                      if (auto c = l.has_kids() <=> r.has_kids(); c != 0) return c;
                      if (l.has_kids()) {
                        push(walk_read_slot(l.kids[1]), walk_read_slot(r.kids[1]));
                        push(walk_read_slot(l.kids[0]), walk_read_slot(r.kids[0]));
                      }
                      return std::strong_ordering::equal;
                    });
}

TEST(WalkStackTest, InlineThenHeapInLastInFirstOutOrder) {
  WalkStack<int, 4> s;
  for (int i = 0; i < 5; ++i) s.push(i);
  EXPECT_EQ(s.inline_count(), 4u);
  EXPECT_EQ(s.heap_count(), 1u);
  std::vector<int> popped;
  while (auto v = s.pop()) popped.push_back(*v);
  EXPECT_EQ(popped, (std::vector<int>{4, 3, 2, 1, 0}));
  EXPECT_FALSE(s.pop());
}

TEST(WalkTest, DeepTreeIsHashedComparedFoldedAndDroppedWithoutRecursion) {
  constexpr int kDepth = 100000;
  auto a = deep(kDepth);
  auto b = deep(kDepth);
  auto c = deep(kDepth, 1);
  EXPECT_EQ(hash_of(*a), hash_of(*b));
  EXPECT_NE(hash_of(*a), hash_of(*c));
  EXPECT_EQ(compare(*a, *b), std::strong_ordering::equal);
  EXPECT_EQ(compare(*a, *c), std::strong_ordering::less);

  // Fold: the sum of all values, computed bottom-up.
  long sum = walk_fold<long>(
      *a,
      [](const Node& n, auto& children) -> std::optional<long> {
        if (!n.has_kids()) return n.value;
        children.push_back(&walk_read_slot(n.kids[0]));
        children.push_back(&walk_read_slot(n.kids[1]));
        return std::nullopt;
      },
      [](const Node& n, std::span<long> kids) { return n.value + kids[0] + kids[1]; });
  EXPECT_EQ(sum, 0L);  // i and -i cancel, the last leaf is 0.
  a.reset();           // Dropping 100,000 levels must not recurse.
}

TEST(WalkTest, FoldStopsAtTheFirstFailure) {
  auto tree = deep(50);
  int exits = 0;
  std::expected<int, std::string> r = walk_fold<int>(
      *tree,
      [](const Node& n, auto& children) -> std::expected<std::optional<int>, std::string> {
        if (n.value == -40) return std::unexpected("leaf -40 refused");
        if (!n.has_kids()) return n.value;
        children.push_back(n.kids[0].get());
        children.push_back(n.kids[1].get());
        return std::nullopt;
      },
      [&exits](const Node&, std::span<int> kids) {
        ++exits;
        return kids[0] + kids[1];
      });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "leaf -40 refused");
  EXPECT_EQ(exits, 0);  // Pre-order: leaf -40 is entered before any deeper node exits.
}

TEST(WalkTest, FirstDifferingPairEndsThePairWalk) {
  Node a(1, std::make_unique<Node>(2), std::make_unique<Node>(3));
  Node b(0, std::make_unique<Node>(2), std::make_unique<Node>(3));
  EXPECT_EQ(compare(a, b), std::strong_ordering::greater);
  Node c(1, std::make_unique<Node>(2), std::make_unique<Node>(4));
  EXPECT_EQ(compare(a, c), std::strong_ordering::less);
}

TEST(WalkTest, EmptiedSlotIsABrokenInvariant) {
  Node a(1, std::make_unique<Node>(2), nullptr);
  try {
    hash_of(a);
    FAIL();
  } catch (const base::InternalFailure& e) {
    EXPECT_STREQ(e.what(), "a nested box is emptied only while it is dropped");
  }
}

// Debug-text writer. Leaves L, L1, L2 render as themselves.
void raw_leaf(const DebugEvent& e, DebugWalkWriter& out) { out.write_str(e.text); }
DebugEvent L(std::string_view text) { return DebugEvent::leaf(raw_leaf, nullptr, text); }

using Events = std::vector<DebugEvent>;

std::string render(const Events& events, bool alternate) {
  std::string out;
  debug_walk_write(out, alternate, events, [](const Events& ev, auto&& emit) {
    for (const DebugEvent& e : ev) emit(e);
  });
  return out;
}

TEST(DebugWalkWriterTest, Notation) {
  using E = DebugEvent;
  struct Case {
    Events events;
    std::string compact;
    std::string alternate;
  };
  const Case cases[] = {
      {{L("L")}, "L", "L"},
      {{E::open_tuple("Iri"), L("L"), E::close_tuple()}, "Iri(L)", "Iri(\n    L,\n)"},
      {{E::open_struct("Blank"), E::field("label"), L("L1"), E::field("scope"), L("L2"),
        E::close_struct()},
       "Blank { label: L1, scope: L2 }",
       "Blank {\n    label: L1,\n    scope: L2,\n}"},
      {{E::open_struct("Unit"), E::close_struct()}, "Unit", "Unit"},
      {{E::open_tuple("T"), E::close_tuple()}, "T", "T"},
      {{E::open_tuple(""), E::close_tuple()}, "", ""},
      {{E::open_tuple(""), L("L"), E::close_tuple()}, "(L,)", "(\n    L,\n)"},
      {{E::open_tuple(""), L("L1"), L("L2"), E::close_tuple()},
       "(L1, L2)",
       "(\n    L1,\n    L2,\n)"},
      {{E::open_list(), E::close_list()}, "[]", "[]"},
      {{E::open_list(), L("L1"), L("L2"), E::close_list()}, "[L1, L2]", "[\n    L1,\n    L2,\n]"},
      {{E::open_struct("A"), E::field("b"), E::open_struct("B"), E::field("c"), L("L"),
        E::close_struct(), E::close_struct()},
       "A { b: B { c: L } }",
       "A {\n    b: B {\n        c: L,\n    },\n}"},
      {{E::open_list(), L("x\ny"), E::raw("None"), E::close_list()},
       "[x\ny, None]",
       "[\n    x\n    y,\n    None,\n]"},
      {{E::open_struct("Blank"), E::field("label"), E::quoted("b\"0\n"), E::field("scope"),
        E::open_tuple("BlankScope"), E::unsigned_number(1), E::close_tuple(), E::close_struct()},
       "Blank { label: \"b\\\"0\\n\", scope: BlankScope(1) }",
       "Blank {\n    label: \"b\\\"0\\n\",\n    scope: BlankScope(\n        1,\n    ),\n}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(render(c.events, false), c.compact);
    EXPECT_EQ(render(c.events, true), c.alternate);
  }
}

TEST(DebugWalkWriterTest, SeventeenNestedListsAndDeepNesting) {
  Events events;
  for (int i = 0; i < 17; ++i) events.push_back(DebugEvent::open_list());
  for (int i = 0; i < 17; ++i) events.push_back(DebugEvent::close_list());
  EXPECT_EQ(render(events, false), std::string(17, '[') + std::string(17, ']'));

  // A chain of nested nodes, 100,000 deep, expanded one level at a time.
  auto tree = deep(100000);
  std::string out;
  debug_walk_write(out, false, *tree, [](const Node& n, auto&& emit) {
    if (!n.has_kids()) {
      emit(DebugEvent::unsigned_number(static_cast<uint32_t>(n.value)));
      return;
    }
    emit(DebugEvent::open_tuple("N"));
    emit(DebugEvent::nested(*n.kids[0]));
    emit(DebugEvent::nested(*n.kids[1]));
    emit(DebugEvent::close_tuple());
  });
  EXPECT_EQ(out.substr(0, 20), "N(4294967295, N(4294");
  EXPECT_TRUE(out.ends_with(", 0" + std::string(100000, ')')));
}

TEST(DebugWalkWriterTest, IndentationOfEmptyLinesAndInvariantSentences) {
  std::string out;
  DebugWalkWriter w(out, true);
  w.apply(DebugEvent::open_list());
  w.apply(L("a\n\nb"));
  EXPECT_EQ(out, "[\n    a\n    \n    b,\n");

  auto fails_with = [](Events events, const char* sentence) {
    try {
      render(events, false);
      ADD_FAILURE() << sentence;
    } catch (const base::InternalFailure& e) {
      EXPECT_STREQ(e.what(), sentence);
    }
  };
  fails_with({DebugEvent::field("x")}, "a field is written inside its struct");
  fails_with({DebugEvent::close_tuple()}, "a container closes after it opens");
}

}  // namespace
}  // namespace korvan::lex
