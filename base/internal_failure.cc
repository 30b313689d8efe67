#include "base/internal_failure.h"

namespace korvan::base {

void throw_internal_failure(std::string_view message) {
  throw InternalFailure(std::string(message));
}

}  // namespace korvan::base
