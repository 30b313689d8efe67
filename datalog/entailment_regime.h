// The entailment regimes and their keywords.
//
// `Regime` is the one-byte name of an entailment regime, shared by the regime driver, the
// Datalog proofs and the Python surface (whose `Regime` members carry the same numbers).
// Every service that takes a regime by name reads it with `parse_entailment_regime`: the
// seven keywords, compared byte for byte.
//
//   std::expected<Regime, std::string> regime = parse_entailment_regime("owl-rl");  // OwlRl
//   regime_keyword(Regime::Rdfs);                                              // "rdfs"
#ifndef KORVAN_DATALOG_ENTAILMENT_REGIME_H_
#define KORVAN_DATALOG_ENTAILMENT_REGIME_H_

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace korvan::datalog {

enum class Regime : uint8_t {
  Simple = 0,
  Rdf = 1,
  Rdfs = 2,
  OwlRl = 3,
  OwlDirect = 4,
  Rif = 5,
  D = 6,
};

// The keywords in regime order: the keyword of regime n is entry n.
inline constexpr std::array<std::string_view, 7> kRegimeKeywords = {
    "simple", "rdf", "rdfs", "owl-rl", "owl-direct", "rif", "d"};

// The regime of a byte, or nothing for a byte that names none.
constexpr std::optional<Regime> regime_from_byte(uint8_t value) {
  if (value >= kRegimeKeywords.size()) return std::nullopt;
  return static_cast<Regime>(value);
}

constexpr std::string_view regime_keyword(Regime regime) {
  return kRegimeKeywords[static_cast<uint8_t>(regime)];
}

// The keywords joined by ", " in regime order: "simple, rdf, rdfs, owl-rl, owl-direct, rif, d".
std::string regime_keyword_list();

// The regime whose keyword is exactly `text` (case-sensitive, no trimming); otherwise the
// message "unknown entailment regime \"{text}\"; accepted: " followed by the keyword list.
[[nodiscard]] std::expected<Regime, std::string> parse_entailment_regime(std::string_view text);

}  // namespace korvan::datalog

#endif  // KORVAN_DATALOG_ENTAILMENT_REGIME_H_
