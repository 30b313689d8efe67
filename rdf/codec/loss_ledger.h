// The loss ledger check of a conversion: every loss code it recorded must be declared by the
// loss registry for its (source, target) pair.
//
//   auto ok = loss_ledger_check(recorded_codes, "rdf-1.2-dataset", "skos", declared_codes);
//   // error: loss ledger unsound for ("rdf-1.2-dataset", "skos"): code(s) {"x"} were recorded
//   // but are not in the declared profile {...} — ...
//
// The declared set comes from the registry's `loss_profile_codes(source, target)`; the caller
// passes it, so the check itself reads nothing but its arguments.
#ifndef KORVAN_RDF_CODEC_LOSS_LEDGER_H_
#define KORVAN_RDF_CODEC_LOSS_LEDGER_H_

#include <expected>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace korvan::rdf {

// Succeeds when every recorded code is declared (also for no records); otherwise the error
// text names the undeclared codes (sorted, once each) and the declared set.
[[nodiscard]] std::expected<void, std::string> loss_ledger_check(
    std::span<const std::string_view> recorded_codes, std::string_view source,
    std::string_view target, const std::set<std::string, std::less<>>& declared);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_CODEC_LOSS_LEDGER_H_
