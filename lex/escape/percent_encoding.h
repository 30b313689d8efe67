// Percent-encoding of the bytes that may not stand literally in an IRI.
//
// One routine serves every caller; which bytes it encodes is decided by the byte-set scanner the
// caller passes (`scan_non_unreserved` for ENCODE_FOR_URI, `scan_path_escape` and
// `scan_component_escape` for "file://" IRIs). Every byte is encoded by itself, as "%" and two
// upper-case hexadecimal digits: a character of several UTF-8 bytes becomes several escapes,
// and an input that already holds escapes is encoded again ("%" becomes "%25" in every set).
//
//   percent_encode_with_set("a b/c", scan_non_unreserved);  // "a%20b%2Fc"
//   percent_encode_with_set("a/b", scan_path_escape);       // "a/b", the input itself
#ifndef KORVAN_LEX_ESCAPE_PERCENT_ENCODING_H_
#define KORVAN_LEX_ESCAPE_PERCENT_ENCODING_H_

#include <cstddef>
#include <optional>
#include <string_view>

#include "lex/text/cow_text.h"

namespace korvan::lex {

// A fixed-set scanner of lex/byte_scan.h: the index of the first byte that must be encoded.
using ByteSetFinder = std::optional<size_t> (*)(std::string_view bytes);

// The input with every byte that `finder` stops at percent-encoded; the input itself when there
// is none.
CowText percent_encode_with_set(std::string_view bytes, ByteSetFinder finder);

}  // namespace korvan::lex

#endif  // KORVAN_LEX_ESCAPE_PERCENT_ENCODING_H_
