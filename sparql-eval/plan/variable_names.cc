#include "sparql-eval/plan/variable_names.h"

#include <string>
#include <utility>

#include "base/internal_failure.h"
#include "hash/flat_hash_map.h"

namespace korvan::sparql_eval {
namespace {

struct VariableNameInterner {
  hash::FlatHashMap<std::string, sparql_algebra::SharedStr> names;
  InternerCharge charge;
  bool borrowed = false;
};

VariableNameInterner& thread_interner() {
  thread_local VariableNameInterner interner;
  return interner;
}

}  // namespace

void charge_interner_bytes(InternerCharge& charge, uint64_t bytes) {
  charge.bytes = charge.bytes > ~uint64_t{0} - bytes ? ~uint64_t{0} : charge.bytes + bytes;
  std::unique_ptr<PlanMemoryReservation> next =
      plan_memory_reserve(thread_plan_accounting(), charge.bytes);
  plan_memory_mark_cached(*next);
  charge.reservation = std::move(next);
}

sparql_algebra::SharedStr intern_variable_name(std::string_view text) {
  VariableNameInterner& interner = thread_interner();
  if (interner.borrowed) base::throw_internal_failure("already borrowed");
  interner.borrowed = true;
  struct Release {
    VariableNameInterner& interner;
    ~Release() { interner.borrowed = false; }
  } release{interner};
  if (auto it = interner.names.find(text); it != interner.names.end()) {
    return it->second;
  }
  if (interner.names.size() >= kVariableNameCapacity) {
    interner.names.clear();
    interner.charge = InternerCharge{};
  }
  sparql_algebra::SharedStr shared(text);
  interner.names.insert_or_assign(std::string(text), shared);
  charge_interner_bytes(interner.charge, text.size() + 32);
  return shared;
}

}  // namespace korvan::sparql_eval
