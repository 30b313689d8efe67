#include "base/narrow.h"

#include <string>

namespace korvan::base {

std::string NarrowError::message() const {
  std::string out(what);
  out += " count ";
  out += std::to_string(value);
  out += " exceeds the 32-bit limit ";
  out += std::to_string(limit);
  return out;
}

}  // namespace korvan::base
