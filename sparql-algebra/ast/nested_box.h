// `NestedBox<T>`: the owning link from an algebra node to one child node on the heap.
//
// Algebra trees have no depth limit, so a child is never released by a recursive destructor:
// releasing an occupied box hands its content to the release walk (ast/release.cc), which keeps
// its pending work on the heap. A box is occupied or empty; only the release walk (and a move,
// which leaves the source empty) empties one. Reading an empty box is a broken invariant.
//
//   NestedBox<GraphPattern> inner = make_box(GraphPattern(GraphPattern::Bgp{}));
//   const GraphPattern& p = *inner;  // throws InternalFailure if `inner` was emptied
#ifndef KORVAN_SPARQL_ALGEBRA_AST_NESTED_BOX_H_
#define KORVAN_SPARQL_ALGEBRA_AST_NESTED_BOX_H_

#include <utility>

#include "base/internal_failure.h"

namespace korvan::sparql_algebra {

inline constexpr const char* kEmptiedBoxSentence =
    "a nested box is emptied only while it is dropped";

struct GraphPattern;
struct Expression;
struct PropertyPath;
struct TriplePattern;
struct GroundTriple;

// The release walks that the destructor of an occupied box starts, one per boxed node type.
void algebra_box_drop(GraphPattern* node) noexcept;
void algebra_box_drop(Expression* node) noexcept;
void algebra_box_drop(PropertyPath* node) noexcept;
void algebra_box_drop(TriplePattern* node) noexcept;
void algebra_box_drop(GroundTriple* node) noexcept;

template <class T>
class NestedBox {
 public:
  // An empty box: what a move leaves behind.
  NestedBox() noexcept = default;
  explicit NestedBox(T value) : ptr_(new T(std::move(value))) {}
  NestedBox(NestedBox&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  NestedBox& operator=(NestedBox&& other) noexcept {
    NestedBox moved(std::move(other));
    std::swap(ptr_, moved.ptr_);
    return *this;
  }
  NestedBox(const NestedBox&) = delete;
  NestedBox& operator=(const NestedBox&) = delete;
  ~NestedBox() {
    if (ptr_ != nullptr) algebra_box_drop(ptr_);
  }

  bool occupied() const noexcept { return ptr_ != nullptr; }

  const T& get() const {
    if (ptr_ == nullptr) base::throw_internal_failure(kEmptiedBoxSentence);
    return *ptr_;
  }
  T& get() {
    if (ptr_ == nullptr) base::throw_internal_failure(kEmptiedBoxSentence);
    return *ptr_;
  }
  const T& operator*() const { return get(); }
  T& operator*() { return get(); }
  const T* operator->() const { return &get(); }
  T* operator->() { return &get(); }

  // Takes the heap node out, leaving the box empty; the caller owns the node. The release walk
  // uses this to detach a child without running the child's release.
  T* take() noexcept { return std::exchange(ptr_, nullptr); }

 private:
  T* ptr_ = nullptr;
};

template <class T>
NestedBox<T> make_box(T value) {
  return NestedBox<T>(std::move(value));
}

}  // namespace korvan::sparql_algebra

#endif  // KORVAN_SPARQL_ALGEBRA_AST_NESTED_BOX_H_
