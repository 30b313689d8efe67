// Optional literal fields in the structural debug notation of lex/walk.h, shared by the debug
// forms of the term types: "Some(\"text\")" or "None" for a language or datatype, and
// "Some(Ltr)", "Some(Rtl)" or "None" for a base direction.
#ifndef KORVAN_RDF_CORE_TERMS_INTERNAL_DEBUG_OPTIONS_H_
#define KORVAN_RDF_CORE_TERMS_INTERNAL_DEBUG_OPTIONS_H_

#include <optional>

#include "lex/walk.h"
#include "rdf-core/terms/term_id.h"

namespace korvan::rdf_core::internal {

template <typename Emit, typename Text>
void emit_debug_quoted_option(Emit&& emit, const std::optional<Text>& text) {
  if (!text) {
    emit(lex::DebugEvent::raw("None"));
    return;
  }
  emit(lex::DebugEvent::open_tuple("Some"));
  emit(lex::DebugEvent::quoted(*text));
  emit(lex::DebugEvent::close_tuple());
}

template <typename Emit>
void emit_debug_direction_option(Emit&& emit, const std::optional<BaseDirection>& direction) {
  if (!direction) {
    emit(lex::DebugEvent::raw("None"));
    return;
  }
  emit(lex::DebugEvent::open_tuple("Some"));
  emit(lex::DebugEvent::raw(*direction == BaseDirection::Ltr ? "Ltr" : "Rtl"));
  emit(lex::DebugEvent::close_tuple());
}

}  // namespace korvan::rdf_core::internal

#endif  // KORVAN_RDF_CORE_TERMS_INTERNAL_DEBUG_OPTIONS_H_
