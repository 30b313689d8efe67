// What a plain YAML scalar stands for under the core schema of YAML 1.2, in this system's variant.
//
// `yaml_resolve_core_scalar` maps a scalar's text to null, a boolean, a number (with its text in
// JSON number syntax), an infinity or NaN, or plain text. The YAML reader resolves plain scalars
// with it; the YAML writer quotes the strings that would otherwise read back as something else.
//
//   yaml_resolve_core_scalar("0x1F");   // Number "31"
//   yaml_resolve_core_scalar(".5");     // Number "0.5"
//   yaml_resolve_core_scalar("0123");   // Text: a leading zero keeps a decimal a string
//
// Unlike the published core schema: decimal integers with a leading zero stay strings, "0b" is
// accepted, prefixed integers may carry a sign, and prefixed values beyond 128 bits (or, negative,
// beyond 2^127) stay strings.
#ifndef KORVAN_LEX_YAML_YAML_RESOLVE_H_
#define KORVAN_LEX_YAML_YAML_RESOLVE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace korvan::lex {

struct CoreScalar {
  enum class Kind : uint8_t { Null, Bool, Number, NonFinite, Text } kind = Kind::Text;
  bool boolean = false;
  std::string number;  // Number: the JSON number text
};

CoreScalar yaml_resolve_core_scalar(std::string_view text);

}  // namespace korvan::lex

#endif  // KORVAN_LEX_YAML_YAML_RESOLVE_H_
