#include "sparql-algebra/ast/shared_str.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace korvan::sparql_algebra {

SharedStr::SharedStr(std::string_view text) {
  if (text.empty()) return;
  // One block holds the counter, the length and the bytes, so a string costs one allocation.
  void* block = ::operator new(offsetof(Rep, bytes) + text.size() + 1);
  Rep* rep = static_cast<Rep*>(block);
  new (&rep->refs) std::atomic<uint64_t>(1);
  rep->size = text.size();
  std::memcpy(rep->bytes, text.data(), text.size());
  rep->bytes[text.size()] = '\0';
  rep_ = rep;
}

void SharedStr::release() noexcept {
  if (rep_ == nullptr) return;
  if (rep_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    rep_->refs.~atomic();
    ::operator delete(static_cast<void*>(rep_));
  }
  rep_ = nullptr;
}

}  // namespace korvan::sparql_algebra
