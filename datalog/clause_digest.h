// The byte feeds of the Datalog clause digest: one atom, and one list of guard records, written
// field by field into a BLAKE3 batch hasher. The digest is an identity, so these layouts are
// fixed exactly: every integer is u64 little-endian, every text its byte length as u64
// little-endian and then its bytes.
//
//   Blake3BatchHasher h;
//   datalog_atom_digest_feed(h, atom);     // tag byte (+ text) per position, then the flag
//   datalog_guards_digest_feed(h, rule.guards);
#ifndef KORVAN_DATALOG_CLAUSE_DIGEST_H_
#define KORVAN_DATALOG_CLAUSE_DIGEST_H_

#include <cstdint>
#include <span>
#include <string_view>

#include "datalog/clause.h"
#include "hash/blake3/blake3.h"

namespace korvan::datalog {

// Appends a u64 little-endian.
void digest_feed_u64(hash::Blake3BatchHasher& hasher, uint64_t value);
// Appends a length-prefixed field.
void digest_feed_text(hash::Blake3BatchHasher& hasher, std::string_view text);

// For subject, predicate, object and graph: the term kind as one byte (Var 0, Iri 1, Literal 2,
// DefaultGraph 3), then the text length-prefixed (none for DefaultGraph); then the negated flag.
void datalog_atom_digest_feed(hash::Blake3BatchHasher& hasher, const DatalogAtom& atom);

// The number of guards; for each, its name, its inputs and its outputs (each list counted, each
// name length-prefixed) and its reads-model flag byte.
void datalog_guards_digest_feed(hash::Blake3BatchHasher& hasher,
                                std::span<const DatalogGuard> guards);

}  // namespace korvan::datalog

#endif  // KORVAN_DATALOG_CLAUSE_DIGEST_H_
