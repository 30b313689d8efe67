// Searches of raw bytes for the next interesting byte.
//
// Parsers, escapers and the literal prefilter spend most of their time looking for the next byte
// that matters. These scanners look for one or two given bytes, for a pair of bytes at a fixed
// distance, or for the first byte of one of four fixed sets, 64 or 16 bytes at a time with the
// baseline vector instructions of x86-64 and byte by byte for the tail. They never decode
// characters and answer with the index of the first match, or none.
//
// The fixed sets:
//
//   scan_xml_special       0x00-0x1F " & < > and 0xEF (the lead byte of U+F000-U+FFFF, so that
//                          XML escaping can look at U+FFFE and U+FFFF)
//   scan_path_escape       0x00-0x20 " # % < > ? [ \ ] ^ ` { | } and 0x7F-0xFF: what a URI path
//                          may not hold literally ("%" always encoded, "/" allowed)
//   scan_component_escape  the path set and / : @
//   scan_non_unreserved    every byte except A-Z a-z 0-9 - . _ ~
//
//   if (auto eol = scan_find_byte_pair(text, '\r', '\n')) { ... *eol ... }
#ifndef KORVAN_LEX_TEXT_BYTE_SCAN_H_
#define KORVAN_LEX_TEXT_BYTE_SCAN_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace korvan::lex {

// The first position holding `b`.
std::optional<size_t> scan_find_byte(std::string_view bytes, uint8_t b);

// The first position holding `b1` or `b2`.
std::optional<size_t> scan_find_byte_pair(std::string_view bytes, uint8_t b1, uint8_t b2);

// The first position holding one of `needles` (none when there are no needles). Meant for small
// sets of a few bytes chosen at run time, such as the special bytes of a CSV dialect.
std::optional<size_t> scan_find_any_byte(std::string_view bytes, std::span<const uint8_t> needles);

// The first position p, with p + distance inside the bytes, whose byte is one of `first` and
// whose byte at p + distance is one of `second`. Repeat a byte for a set of one.
std::optional<size_t> scan_find_pair_at_distance(std::string_view bytes,
                                                 std::array<uint8_t, 2> first,
                                                 std::array<uint8_t, 2> second, size_t distance);

// As scan_find_pair_at_distance, each side being the union of two inclusive byte ranges given as
// {low 1, high 1, low 2, high 2} (repeat a range for a single one). A byte b lies in a range when
// b - low, as an unsigned byte, is at most high - low.
std::optional<size_t> scan_find_range_pair_at_distance(std::string_view bytes,
                                                       std::array<uint8_t, 4> first,
                                                       std::array<uint8_t, 4> second,
                                                       size_t distance);

// The first byte of the fixed sets described above.
std::optional<size_t> scan_xml_special(std::string_view bytes);
std::optional<size_t> scan_path_escape(std::string_view bytes);
std::optional<size_t> scan_component_escape(std::string_view bytes);
std::optional<size_t> scan_non_unreserved(std::string_view bytes);

}  // namespace korvan::lex

#endif  // KORVAN_LEX_TEXT_BYTE_SCAN_H_
