#include "rdf/codec/loss_ledger.h"

namespace korvan::rdf {
namespace {

void append_set(std::string& out, const std::set<std::string, std::less<>>& codes) {
  out += '{';
  bool first = true;
  for (const std::string& code : codes) {
    if (!first) out += ", ";
    first = false;
    out += '"';
    out += code;
    out += '"';
  }
  out += '}';
}

}  // namespace

[[nodiscard]] std::expected<void, std::string> loss_ledger_check(
    std::span<const std::string_view> recorded_codes, std::string_view source,
    std::string_view target, const std::set<std::string, std::less<>>& declared) {
  std::set<std::string, std::less<>> undeclared;
  for (std::string_view code : recorded_codes) {
    if (!declared.contains(code)) undeclared.emplace(code);
  }
  if (undeclared.empty()) return {};
  std::string message = "loss ledger unsound for (\"";
  message += source;
  message += "\", \"";
  message += target;
  message += "\"): code(s) ";
  append_set(message, undeclared);
  message += " were recorded but are not in the declared profile ";
  append_set(message, declared);
  message +=
      " — a recorded code outside the profile is an undeclared, unintentional loss (a bug), not "
      "an accepted contract";
  return std::unexpected(std::move(message));
}

}  // namespace korvan::rdf
