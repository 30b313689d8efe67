// The probing rule shared by every open-addressing table of korvan (`FlatHashMap`, `RowIndex`).
//
// A table is a power-of-two number of groups, each with sixteen control bytes of which the first
// `kLanes` stand for a lane of the group: 0 for an empty lane, 1 for an erased one, and 0x80 plus
// the top seven bits of the key's hash for a full one (bytes past the lanes are never looked at).
// A key's home group is its hash's low bits. The rule:
//
// - A probe visits the home group and the groups after it, wrapping, and ends at the first group
//   with an empty lane; within a group it reads only the full lanes whose control byte matches.
// - A new key takes the first erased lane its probe passed, or else the empty lane it ended on.
// - An erased key's lane becomes empty when its group still has an empty lane, and is marked
//   erased otherwise. A group with an empty lane has never been without one (lanes become empty
//   only this way), so no probe has ever gone past it and none can lose its way there.
// - Full and erased lanes together stay below the table's load limit, so every probe ends.
#ifndef KORVAN_HASH_INTERNAL_GROUP_PROBE_H_
#define KORVAN_HASH_INTERNAL_GROUP_PROBE_H_

#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvan::hash::internal {

inline constexpr uint8_t kEmptyControl = 0;
inline constexpr uint8_t kErasedControl = 1;
inline constexpr uint8_t kFullControlBit = 0x80;

inline uint8_t control_tag(uint64_t hash) {
  return static_cast<uint8_t>(kFullControlBit | (hash >> 57));
}

inline bool control_full(uint8_t control) { return (control & kFullControlBit) != 0; }

// A lane of a table: its group and its place in the group.
struct GroupLane {
  size_t group = 0;
  unsigned lane = 0;
};

template <unsigned kLanes>
struct GroupProbe {
  static_assert(kLanes >= 1 && kLanes <= 16);
  static constexpr uint32_t kLaneMask = (uint32_t{1} << kLanes) - 1;

  // Bit i set when control byte i (of the first kLanes) equals `byte`. `control` is 16-aligned.
  static uint32_t match(const uint8_t* control, uint8_t byte) {
#if defined(__SSE2__)
    const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(control));
    return static_cast<uint32_t>(
               _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(byte))))) &
           kLaneMask;
#else
    uint32_t bits = 0;
    for (unsigned i = 0; i < kLanes; ++i) bits |= uint32_t{control[i] == byte} << i;
    return bits;
#endif
  }
  // Bit i set when lane i is empty or erased.
  static uint32_t not_full(const uint8_t* control) {
#if defined(__SSE2__)
    const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(control));
    return ~static_cast<uint32_t>(_mm_movemask_epi8(v)) & kLaneMask;
#else
    uint32_t bits = 0;
    for (unsigned i = 0; i < kLanes; ++i) bits |= uint32_t{!control_full(control[i])} << i;
    return bits;
#endif
  }
  static bool has_empty(const uint8_t* control) { return match(control, kEmptyControl) != 0; }

  // Probes for a key of hash `h`: `same(group, lane)` is asked for each full lane of matching
  // tag in probe order, and the probe returns true at the first that holds. Otherwise it returns
  // false and `*insert_at` names the lane a new key takes. `control(g)` gives group g's bytes.
  template <class ControlOf, class Same>
  static bool find(ControlOf&& control, size_t mask, uint64_t h, Same&& same,
                   GroupLane* insert_at) {
    const uint8_t tag = control_tag(h);
    bool have_free = false;
    for (size_t g = h & mask;; g = (g + 1) & mask) {
      const uint8_t* c = control(g);
      for (uint32_t bits = match(c, tag); bits != 0; bits &= bits - 1) {
        if (same(g, static_cast<unsigned>(std::countr_zero(bits)))) return true;
      }
      if (!have_free) {
        if (const uint32_t erased = match(c, kErasedControl); erased != 0) {
          *insert_at = {g, static_cast<unsigned>(std::countr_zero(erased))};
          have_free = true;
        }
      }
      if (const uint32_t empty = match(c, kEmptyControl); empty != 0) {
        if (!have_free) *insert_at = {g, static_cast<unsigned>(std::countr_zero(empty))};
        return false;
      }
    }
  }

  // The lane a key known to be absent takes: the first lane on its probe that is not full.
  template <class ControlOf>
  static GroupLane free_lane(ControlOf&& control, size_t mask, uint64_t h) {
    for (size_t g = h & mask;; g = (g + 1) & mask) {
      if (const uint32_t free = not_full(control(g)); free != 0) {
        return {g, static_cast<unsigned>(std::countr_zero(free))};
      }
    }
  }

  // The control byte an erased lane of a group with bytes `control` takes.
  static uint8_t erased_control(const uint8_t* control) {
    return has_empty(control) ? kEmptyControl : kErasedControl;
  }
};

}  // namespace korvan::hash::internal

#endif  // KORVAN_HASH_INTERNAL_GROUP_PROBE_H_
