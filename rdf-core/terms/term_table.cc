#include "rdf-core/terms/term_table.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "base/internal_failure.h"
#include "base/narrow.h"
#include "hash/fixed_hash.h"
#include "lex/walk.h"
#include "rdf-core/terms/internal/debug_options.h"

namespace korvan::rdf_core {

namespace {

[[noreturn]] void fail(std::string message) { throw base::InternalFailure(std::move(message)); }

bool bytes_equal(std::string_view arena, StrRange range, std::string_view text) {
  return range.len == text.size() &&
         (text.empty() || std::memcmp(arena.data() + range.offset, text.data(), text.size()) == 0);
}

// The row of `term` with its texts (`text`, and a literal's `language`) appended to `arena`.
template <typename Arena>
InternedTerm push_term_texts(Arena& arena, const TermView& term, std::string_view text,
                             std::optional<std::string_view> language) {
  switch (term.kind) {
    case TermKind::Iri:
      return InternedTerm::make_iri(term_arena_push(arena, text));
    case TermKind::Blank:
      return InternedTerm::make_blank(term_arena_push(arena, text), term.scope);
    case TermKind::Literal: {
      InternedLiteral literal;
      literal.lexical_form = term_arena_push(arena, text);
      literal.datatype = term.datatype;
      if (language) literal.language = term_arena_push(arena, *language);
      literal.direction = term.direction;
      return InternedTerm::make_literal(literal);
    }
    case TermKind::Triple:
      break;
  }
  return InternedTerm::make_triple(term.s, term.p, term.o);
}

}  // namespace

// ---- Rows ----

InternedTerm InternedTerm::make_iri(StrRange text) {
  InternedTerm row;
  row.w[0] = kTagIri;
  row.w[1] = text.offset;
  row.w[2] = text.len;
  return row;
}

InternedTerm InternedTerm::make_blank(StrRange label, BlankScope scope) {
  InternedTerm row;
  row.w[0] = kTagBlank;
  row.w[1] = label.offset;
  row.w[2] = label.len;
  row.w[3] = scope;
  return row;
}

InternedTerm InternedTerm::make_literal(const InternedLiteral& literal) {
  InternedTerm row;
  row.w[0] = literal.language ? kTagLangLiteral : kTagLiteral;
  if (literal.language) {
    row.w[1] = literal.language->offset;
    row.w[2] = literal.language->len;
  }
  row.w[3] = literal.datatype;
  row.w[4] = literal.lexical_form.offset;
  row.w[5] = literal.lexical_form.len;
  row.w[6] = direction_byte(literal.direction);
  return row;
}

InternedTerm InternedTerm::make_triple(TermId s, TermId p, TermId o) {
  InternedTerm row;
  row.w[0] = kTagTriple;
  row.w[1] = s;
  row.w[2] = p;
  row.w[3] = o;
  return row;
}

TermKind InternedTerm::kind() const {
  switch (w[0]) {
    case kTagLiteral:
    case kTagLangLiteral:
      return TermKind::Literal;
    case kTagIri:
      return TermKind::Iri;
    case kTagBlank:
      return TermKind::Blank;
    case kTagTriple:
      return TermKind::Triple;
    default:
      fail("broken invariant: a term row carries the unknown tag " + std::to_string(w[0]));
  }
}

InternedLiteral InternedTerm::literal() const {
  InternedLiteral literal;
  literal.lexical_form = {w[4], w[5]};
  literal.datatype = w[3];
  if (w[0] == kTagLangLiteral) literal.language = StrRange{w[1], w[2]};
  literal.direction = direction_from_byte(static_cast<std::uint8_t>(w[6]));
  return literal;
}

// ---- Debug text ----

std::string term_view_debug(const TermView& view) {
  using lex::DebugEvent;
  std::string out;
  lex::debug_walk_write<TermView>(out, false, view, [](const TermView& v, auto&& emit) {
    auto term_id = [&](std::string_view field, TermId id) {
      emit(DebugEvent::field(field));
      emit(DebugEvent::open_tuple("TermId"));
      emit(DebugEvent::unsigned_number(id));
      emit(DebugEvent::close_tuple());
    };
    switch (v.kind) {
      case TermKind::Iri:
        emit(DebugEvent::open_tuple("Iri"));
        emit(DebugEvent::quoted(v.text));
        emit(DebugEvent::close_tuple());
        return;
      case TermKind::Blank:
        emit(DebugEvent::open_struct("Blank"));
        emit(DebugEvent::field("label"));
        emit(DebugEvent::quoted(v.text));
        emit(DebugEvent::field("scope"));
        emit(DebugEvent::open_tuple("BlankScope"));
        emit(DebugEvent::unsigned_number(v.scope));
        emit(DebugEvent::close_tuple());
        emit(DebugEvent::close_struct());
        return;
      case TermKind::Literal:
        emit(DebugEvent::open_struct("Literal"));
        emit(DebugEvent::field("lexical"));
        emit(DebugEvent::quoted(v.text));
        term_id("datatype", v.datatype);
        emit(DebugEvent::field("language"));
        internal::emit_debug_quoted_option(emit, v.language);
        emit(DebugEvent::field("direction"));
        internal::emit_debug_direction_option(emit, v.direction);
        emit(DebugEvent::close_struct());
        return;
      case TermKind::Triple:
        break;
    }
    emit(DebugEvent::open_struct("Triple"));
    term_id("s", v.s);
    term_id("p", v.p);
    term_id("o", v.o);
    emit(DebugEvent::close_struct());
  });
  return out;
}

// ---- Limits, hashing and matching ----

std::uint32_t term_arena_check_push(std::uint64_t arena_len, std::uint64_t string_len) {
  const std::uint32_t offset = base::to_u32_or_fail(arena_len, "term arena exceeds u32::MAX bytes");
  if (string_len > kU32Max) fail("term string exceeds u32::MAX bytes");
  if (arena_len + string_len > kU32Max) fail("term arena exceeds u32::MAX bytes");
  return offset;
}

void term_table_check_row_count(std::uint64_t rows) {
  if (rows >= kU32Max) fail("term table exceeds u32::MAX entries");
}

std::string_view ascii_lower_language(std::string_view language, std::string& buffer) {
  std::size_t i = 0;
  while (i < language.size() && !(language[i] >= 'A' && language[i] <= 'Z')) ++i;
  if (i == language.size()) return language;
  buffer.assign(language);
  for (; i < buffer.size(); ++i) {
    if (buffer[i] >= 'A' && buffer[i] <= 'Z') buffer[i] = static_cast<char>(buffer[i] + 32);
  }
  return buffer;
}

std::uint64_t term_view_hash(const TermView& term) {
  const hash::HashKeys& keys = hash::placement_keys();
  switch (term.kind) {
    case TermKind::Iri:
      return hash::fixed_hash_iri_key(term.text, keys);
    case TermKind::Blank:
      return hash::fixed_hash_blank_key(term.text, term.scope, keys);
    case TermKind::Literal:
      return hash::fixed_hash_literal_key(term.text, term.datatype - 1, term.language,
                                          direction_byte(term.direction), keys);
    case TermKind::Triple:
      break;
  }
  return hash::fixed_hash_triple_key(term.s - 1, term.p - 1, term.o - 1, keys);
}

namespace {

TermView row_view(std::string_view arena, const InternedTerm& row) {
  auto text = [&](std::uint32_t offset, std::uint32_t len) { return arena.substr(offset, len); };
  switch (row.w[0]) {
    case InternedTerm::kTagIri:
      return TermView::iri(text(row.w[1], row.w[2]));
    case InternedTerm::kTagBlank:
      return TermView::blank(text(row.w[1], row.w[2]), row.w[3]);
    case InternedTerm::kTagLiteral:
    case InternedTerm::kTagLangLiteral: {
      std::optional<std::string_view> language;
      if (row.w[0] == InternedTerm::kTagLangLiteral) language = text(row.w[1], row.w[2]);
      return TermView::literal(text(row.w[4], row.w[5]), row.w[3], language,
                               direction_from_byte(static_cast<std::uint8_t>(row.w[6])));
    }
    case InternedTerm::kTagTriple:
      return TermView::triple(row.w[1], row.w[2], row.w[3]);
    default:
      fail("broken invariant: a term row carries the unknown tag " + std::to_string(row.w[0]));
  }
}

}  // namespace

std::uint64_t term_table_hash_row(std::string_view arena, const InternedTerm& row) {
  return term_view_hash(row_view(arena, row));
}

bool term_row_matches(std::string_view arena, const InternedTerm& row, const TermView& term) {
  const std::uint32_t* w = row.w;
  switch (term.kind) {
    case TermKind::Iri:
      return w[0] == InternedTerm::kTagIri && bytes_equal(arena, {w[1], w[2]}, term.text);
    case TermKind::Blank:
      return w[0] == InternedTerm::kTagBlank && w[3] == term.scope &&
             bytes_equal(arena, {w[1], w[2]}, term.text);
    case TermKind::Literal:
      if (term.language) {
        if (w[0] != InternedTerm::kTagLangLiteral) return false;
      } else if (w[0] != InternedTerm::kTagLiteral) {
        return false;
      }
      return w[3] == term.datatype && w[6] == direction_byte(term.direction) &&
             bytes_equal(arena, {w[4], w[5]}, term.text) &&
             (!term.language || bytes_equal(arena, {w[1], w[2]}, *term.language));
    case TermKind::Triple:
      break;
  }
  return w[0] == InternedTerm::kTagTriple && w[1] == term.s && w[2] == term.p && w[3] == term.o;
}

// ---- The table ----

std::size_t TermTable::push_row(const TermView& term) {
  // A new row. Every limit is checked before anything changes, so a refused call leaves the
  // table as it was.
  term_table_check_row_count(rows_.size());
  std::string_view first;
  std::optional<std::string_view> second;
  if (term.kind == TermKind::Literal) {
    first = term.text;
    second = term.language;
  } else if (term.kind != TermKind::Triple) {
    first = term.text;
  }
  term_arena_check_push(arena_.size(), first.size());
  if (second) term_arena_check_push(arena_.size() + first.size(), second->size());

  // Texts that borrow this table's own arena would dangle once the arena grows.
  std::string first_copy, second_copy;
  const char* arena_begin = arena_.data();
  const char* arena_end = arena_begin + arena_.size();
  auto aliases = [&](std::string_view s) {
    return !s.empty() && std::greater_equal<>()(s.data(), arena_begin) &&
           std::less<>()(s.data(), arena_end);
  };
  if (aliases(first)) first = first_copy.assign(first);
  if (second && aliases(*second)) second = second_copy.assign(*second);

  const std::size_t row_number = rows_.size();
  const std::size_t arena_before = arena_.size();
  InternedTerm row;
  try {
    rows_.push_back(InternedTerm{});
    row = push_term_texts(arena_, term, first, second);
  } catch (...) {
    if (rows_.size() > row_number) rows_.pop_back();
    arena_.truncate(arena_before);
    throw;
  }
  rows_.back() = row;
  return row_number;
}

TermTable::Interned TermTable::intern(const TermView& term_in) {
  TermView term = term_in;
  std::string lowered;
  if (term.kind == TermKind::Literal && term.language) {
    term.language = ascii_lower_language(*term.language, lowered);
  }
  return intern_hashed(term, term_view_hash(term));
}

TermId TermTable::append_unique(const TermView& term_in) {
  TermView term = term_in;
  std::string lowered;
  if (term.kind == TermKind::Literal && term.language) {
    term.language = ascii_lower_language(*term.language, lowered);
  }
  return term_id_from_row(push_row(term));
}

TermId TermTable::append_unique_row(const InternedTerm& row, std::string_view texts) {
  if (rows_.size() >= kU32Max) term_table_check_row_count(rows_.size());
  const std::uint32_t* w = row.w;
  // The row's texts: its own (none for a triple term) and a literal's language, each checked
  // against `texts`; texts in this table's own arena would move when it grows.
  std::uint32_t first = 0, first_len = 0, second = 0, second_len = 0;
  bool literal = false;
  switch (w[0]) {
    case InternedTerm::kTagIri:
    case InternedTerm::kTagBlank:
      first = w[1], first_len = w[2];
      break;
    case InternedTerm::kTagLangLiteral:
      second = w[1], second_len = w[2];
      [[fallthrough]];
    case InternedTerm::kTagLiteral:
      first = w[4], first_len = w[5];
      literal = true;
      if (!contains(w[3])) fail("broken invariant: a copied row names rows of its new table");
      break;
    case InternedTerm::kTagTriple:
      if (!contains(w[1]) || !contains(w[2]) || !contains(w[3])) {
        fail("broken invariant: a copied row names rows of its new table");
      }
      break;
    default:
      fail("broken invariant: a term row carries the unknown tag " + std::to_string(w[0]));
  }
  const std::size_t at = arena_.size();
  if (std::uint64_t{first} + first_len > texts.size() ||
      std::uint64_t{second} + second_len > texts.size()) {
    fail("broken invariant: a term row's text lies inside its arena");
  }
  if (at + first_len + second_len > kU32Max) {
    term_arena_check_push(at, first_len);
    term_arena_check_push(at + first_len, second_len);
  }
  if (first_len + second_len != 0 && std::less_equal<>()(arena_.data(), texts.data()) &&
      std::less<>()(texts.data(), arena_.data() + arena_.size())) {
    fail("broken invariant: a row is copied from another table");
  }
  // The words `make_*` give the row's view (unused words 0, the direction byte normalized),
  // the texts in the order `push_row` appends them: a literal's lexical form, then its language.
  // A failure to grow leaves the table as it was.
  InternedTerm copied;
  std::uint32_t* out = copied.w;
  out[0] = w[0];
  const std::uint32_t offset = base::to_u32_or_fail(at, "term arena exceeds u32::MAX bytes");
  try {
    arena_.append(texts.data() + first, first_len);
    if (literal) {
      out[3] = w[3];
      out[4] = offset;
      out[5] = first_len;
      if (w[0] == InternedTerm::kTagLangLiteral) {
        out[1] = offset + first_len;
        out[2] = second_len;
        arena_.append(texts.data() + second, second_len);
      }
      const std::uint8_t direction = static_cast<std::uint8_t>(w[6]);
      out[6] = direction <= 1 ? direction : direction_byte(std::nullopt);
    } else if (w[0] == InternedTerm::kTagTriple) {
      out[1] = w[1], out[2] = w[2], out[3] = w[3];
    } else {
      out[1] = offset;
      out[2] = first_len;
      if (w[0] == InternedTerm::kTagBlank) out[3] = w[3];
    }
    rows_.push_back(copied);
  } catch (...) {
    arena_.truncate(at);
    throw;
  }
  return base::to_u32_or_fail(rows_.size(), "term table exceeds u32::MAX entries");
}

TermTable::Interned TermTable::intern_literal_with_defaults(
    std::string_view lexical_form, std::optional<std::string_view> datatype,
    std::optional<std::string_view> language, std::optional<BaseDirection> direction) {
  // Interning the datatype may grow the arena; keep texts that borrow it valid.
  std::string lexical_copy, language_copy;
  const char* arena_begin = arena_.data();
  const char* arena_end = arena_begin + arena_.size();
  auto aliases = [&](std::string_view s) {
    return !s.empty() && std::greater_equal<>()(s.data(), arena_begin) &&
           std::less<>()(s.data(), arena_end);
  };
  if (aliases(lexical_form)) lexical_form = lexical_copy.assign(lexical_form);
  if (language && aliases(*language)) language = language_copy.assign(*language);
  std::string_view effective =
      effective_literal_datatype(datatype, language.has_value(), direction);
  std::string datatype_copy;
  if (aliases(effective)) effective = datatype_copy.assign(effective);
  TermId datatype_id = intern_iri(effective).id;
  return intern_literal(lexical_form, datatype_id, language, direction);
}

TermId TermTable::find(const TermView& term_in) const {
  if (rows_.empty()) return kNoTerm;
  TermView term = term_in;
  std::string lowered;
  if (term.kind == TermKind::Literal && term.language) {
    term.language = ascii_lower_language(*term.language, lowered);
  }
  return find_hashed(term, term_view_hash(term));
}

const InternedTerm& TermTable::row(TermId id) const {
  if (!contains(id)) {
    fail("index out of bounds: the term table has " + std::to_string(rows_.size()) +
         " rows but the term id is " + std::to_string(id));
  }
  return rows_[id - 1];
}

TermView TermTable::get(TermId id) const { return row_view(arena(), row(id)); }

void TermTable::reserve(std::size_t terms, std::size_t arena_bytes) {
  rows_.reserve(rows_.size() + terms);
  arena_.reserve(arena_.size() + arena_bytes);
  const std::size_t group_count =
      hash::RowIndex::groups_for(index_.size() + terms, index_.group_count());
  if (group_count != index_.group_count()) rebuild_index(group_count);
}

void TermTable::shrink_to_fit() {
  arena_.shrink_to_fit();
  rows_.shrink_to_fit();
}

TermTable TermTable::share() {
  TermTable shared;
  shared.arena_ = arena_.share();
  shared.rows_ = rows_.share();
  // Neither index has room left, so the next term either table adds rebuilds its index first
  // instead of writing the shared groups.
  shared.index_ = index_.share();
  return shared;
}

std::size_t TermTable::memory_bytes() const {
  return arena_.capacity() + rows_.capacity() * sizeof(InternedTerm) + index_.memory_bytes();
}

}  // namespace korvan::rdf_core
