// The one exception type of korvan, for broken internal invariants, under the lex namespace.
//
// The type itself is defined in the lowest layer (hash/internal_failure.h) so that every
// component, the hasher included, raises the same type; this header names it for the layers
// above. Ordinary failures are values (`std::expected`), never exceptions.
//
//   if (slot == nullptr) korvan::lex::throw_internal_failure(kEmptiedBoxSentence);
#ifndef KORVAN_LEX_INTERNAL_FAILURE_H_
#define KORVAN_LEX_INTERNAL_FAILURE_H_

#include "base/internal_failure.h"

namespace korvan::lex {

using InternalFailure = ::korvan::base::InternalFailure;
using ::korvan::base::throw_internal_failure;

}  // namespace korvan::lex

#endif  // KORVAN_LEX_INTERNAL_FAILURE_H_
