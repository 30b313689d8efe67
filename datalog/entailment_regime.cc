#include "datalog/entailment_regime.h"

namespace korvan::datalog {

std::string regime_keyword_list() {
  std::string list;
  for (std::string_view keyword : kRegimeKeywords) {
    if (!list.empty()) list += ", ";
    list += keyword;
  }
  return list;
}

[[nodiscard]] std::expected<Regime, std::string> parse_entailment_regime(std::string_view text) {
  for (size_t i = 0; i < kRegimeKeywords.size(); ++i) {
    if (text == kRegimeKeywords[i]) return static_cast<Regime>(i);
  }
  std::string message = "unknown entailment regime \"";
  message += text;
  message += "\"; accepted: ";
  message += regime_keyword_list();
  return std::unexpected(std::move(message));
}

}  // namespace korvan::datalog
