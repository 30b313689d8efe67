// Hexadecimal decoding and upper-case encoding of octets for xsd:hexBinary.
#ifndef KORVAN_XSD_INTERNAL_HEX_H_
#define KORVAN_XSD_INTERNAL_HEX_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace korvan::xsd::internal {

enum class HexDecodeFailure { OddLength, BadCharacter };

// Decodes pairs of hexadecimal digits (either case) into `out`; false with the failure otherwise.
bool hex_decode(std::string_view text, std::string& out, HexDecodeFailure& failure);

// Appends two upper-case hexadecimal digits per octet.
void hex_encode_upper(std::string_view octets, std::string& out);

}  // namespace korvan::xsd::internal

#endif  // KORVAN_XSD_INTERNAL_HEX_H_
