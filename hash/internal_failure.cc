#include "hash/internal_failure.h"

namespace korvan::hash {

void throw_internal_failure(std::string_view message) {
  throw InternalFailure(std::string(message));
}

}  // namespace korvan::hash
