#include "datalog/clause_digest.h"

namespace korvan::datalog {

void digest_feed_u64(hash::Blake3BatchHasher& hasher, uint64_t value) {
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  hasher.update(std::span<const uint8_t>(bytes, 8));
}

void digest_feed_text(hash::Blake3BatchHasher& hasher, std::string_view text) {
  digest_feed_u64(hasher, text.size());
  hasher.update(text);
}

void datalog_atom_digest_feed(hash::Blake3BatchHasher& hasher, const DatalogAtom& atom) {
  for (const DatalogTerm* term : {&atom.subject, &atom.predicate, &atom.object, &atom.graph}) {
    const uint8_t tag = static_cast<uint8_t>(term->tag);
    hasher.update(std::span<const uint8_t>(&tag, 1));
    if (term->tag != TermTag::DefaultGraph) digest_feed_text(hasher, term->text);
  }
  const uint8_t negated = atom.negated ? 1 : 0;
  hasher.update(std::span<const uint8_t>(&negated, 1));
}

void datalog_guards_digest_feed(hash::Blake3BatchHasher& hasher,
                                std::span<const DatalogGuard> guards) {
  digest_feed_u64(hasher, guards.size());
  for (const DatalogGuard& guard : guards) {
    digest_feed_text(hasher, guard.name);
    digest_feed_u64(hasher, guard.inputs.size());
    for (const std::string& input : guard.inputs) digest_feed_text(hasher, input);
    digest_feed_u64(hasher, guard.outputs.size());
    for (const std::string& output : guard.outputs) digest_feed_text(hasher, output);
    const uint8_t flag = guard.reads_model ? 1 : 0;
    hasher.update(std::span<const uint8_t>(&flag, 1));
  }
}

}  // namespace korvan::datalog
