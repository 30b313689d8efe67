#include "rdf/turtle/turtle_writer.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "iri/curie.h"
#include "lex/escape/ntriples_escape.h"
#include "rdf-core/dataset/quad_index.h"
#include "rdf-core/terms/term_table.h"
#include "rdf/turtle/quoted_text_escape.h"
#include "rdf/statements/rdf_collections.h"

namespace korvan::rdf {
namespace {

using rdf_core::TermId;
using rdf_core::TermKind;
using rdf_core::TermTable;
using rdf_core::TermView;

constexpr std::string_view kXsdNs = "http://www.w3.org/2001/XMLSchema#";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_integer_form(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  if (s.empty() || !std::all_of(s.begin(), s.end(), is_digit)) return false;
  return s[0] != '0' || s.size() == 1;
}

bool is_decimal_form(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  const size_t dot = s.find('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view whole = s.substr(0, dot);
  const std::string_view fraction = s.substr(dot + 1);
  return !fraction.empty() && std::all_of(whole.begin(), whole.end(), is_digit) &&
         std::all_of(fraction.begin(), fraction.end(), is_digit);
}

bool is_double_form(std::string_view s) {
  const size_t e = s.find_first_of("eE");
  if (e == std::string_view::npos) return false;
  std::string_view mantissa = s.substr(0, e);
  std::string_view exponent = s.substr(e + 1);
  if (!mantissa.empty() && (mantissa[0] == '+' || mantissa[0] == '-')) mantissa.remove_prefix(1);
  const size_t dot = mantissa.find('.');
  const std::string_view whole = mantissa.substr(0, dot);
  const std::string_view fraction =
      dot == std::string_view::npos ? std::string_view{} : mantissa.substr(dot + 1);
  if (!std::all_of(whole.begin(), whole.end(), is_digit) ||
      !std::all_of(fraction.begin(), fraction.end(), is_digit)) {
    return false;
  }
  if (whole.empty() && (dot == std::string_view::npos || fraction.empty())) return false;
  if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) exponent.remove_prefix(1);
  return !exponent.empty() && std::all_of(exponent.begin(), exponent.end(), is_digit);
}

// The short form of a literal without a language, when its datatype has one and the lexical
// form fits it.
bool literal_short_form(std::string_view datatype, std::string_view lexical) {
  if (!datatype.starts_with(kXsdNs)) return false;
  const std::string_view local = datatype.substr(kXsdNs.size());
  if (local == "boolean") return lexical == "true" || lexical == "false";
  if (local == "integer") return is_integer_form(lexical);
  if (local == "decimal") return is_decimal_form(lexical);
  if (local == "double") return is_double_form(lexical);
  return false;
}

// One pending piece of the document.
struct WriteTask {
  enum class Kind : uint8_t { Text, Object, Node, PredicateList } kind;
  TermId term = rdf_core::kNoTerm;
  uint32_t level = 0;
  bool top_level = false;
  std::string text;
};

class TurtleDocumentWriter {
 public:
  explicit TurtleDocumentWriter(TurtleRenderPlan& plan)
      : plan_(plan), terms_(plan.dataset->terms()) {}

  // Writes everything `task` stands for, with what it expands into, to `out`.
  void run(WriteTask task, std::string& out) {
    stack_.push_back(std::move(task));
    while (!stack_.empty()) {
      WriteTask next = std::move(stack_.back());
      stack_.pop_back();
      switch (next.kind) {
        case WriteTask::Kind::Text:
          out += next.text;
          break;
        case WriteTask::Kind::Node:
          write_node(next.term, out);
          break;
        case WriteTask::Kind::Object:
          write_object(next.term, next.level, out);
          break;
        case WriteTask::Kind::PredicateList:
          expand_predicate_list(next.term, next.level, next.top_level);
          break;
      }
    }
  }

 private:
  void push_text(std::string text) {
    stack_.push_back({WriteTask::Kind::Text, 0, 0, false, std::move(text)});
  }
  void push_object(TermId t, uint32_t level) {
    stack_.push_back({WriteTask::Kind::Object, t, level, false, {}});
  }
  void push_node(TermId t) { stack_.push_back({WriteTask::Kind::Node, t, 0, false, {}}); }

  void write_node(TermId t, std::string& out) {
    const TermView view = terms_.get(t);
    if (view.kind == TermKind::Iri) {
      out += turtle_iri_text(plan_, view.text);
    } else if (const std::string* label =
                   view.kind == TermKind::Blank ? plan_.label_of(t) : nullptr) {
      out += *label;
    } else {
      out += "[]";
    }
  }

  void write_literal(const TermView& view, std::string& out) {
    const std::string quoted = turtle_quote_string(view.text);
    if (view.language) {
      out += quoted;
      out += '@';
      out += *view.language;
      if (view.direction) {
        out += "--";
        out += rdf_core::base_direction_string(*view.direction);
      }
      return;
    }
    std::string_view datatype;
    if (terms_.contains(view.datatype)) {
      const TermView dt = terms_.get(view.datatype);
      if (dt.kind == TermKind::Iri) datatype = dt.text;
    }
    if (datatype == lex::kXsdString) {
      out += quoted;
    } else if (literal_short_form(datatype, view.text)) {
      out += view.text;
    } else {
      out += quoted;
      out += "^^";
      out += turtle_iri_text(plan_, datatype);
    }
  }

  void write_object(TermId t, uint32_t level, std::string& out) {
    const TermView view = terms_.get(t);
    switch (view.kind) {
      case TermKind::Iri:
        out += turtle_iri_text(plan_, view.text);
        return;
      case TermKind::Literal:
        write_literal(view, out);
        return;
      case TermKind::Triple:
        out += "<<( ";
        push_text(" )>>");
        push_object(view.o, level);
        push_text(" ");
        push_node(view.p);
        push_text(" ");
        push_object(view.s, level);
        return;
      case TermKind::Blank:
        break;
    }
    if (!plan_.is_inline_blank(t)) {
      const std::string* label = plan_.label_of(t);
      out += label != nullptr ? std::string_view(*label) : std::string_view("[]");
      return;
    }
    if (std::optional<std::vector<TermId>> members = turtle_collection_members(plan_, t)) {
      out += "( ";
      push_text(" )");
      for (size_t i = members->size(); i-- > 0;) {
        push_object((*members)[i], level);
        if (i > 0) push_text(" ");
      }
      return;
    }
    const std::vector<PredicateObjects>* predicates = plan_.predicates_of(t);
    if (predicates == nullptr || predicates->empty()) {
      out += "[]";
      return;
    }
    out += "[\n";
    push_text(std::string(4 * static_cast<size_t>(level), ' ') + "]");
    stack_.push_back({WriteTask::Kind::PredicateList, t, level + 1, false, {}});
  }

  // Pushes the lines of one subject's predicate list, in writing order.
  void expand_predicate_list(TermId s, uint32_t level, bool top_level) {
    const std::vector<PredicateObjects>* predicates = plan_.predicates_of(s);
    if (predicates == nullptr) return;
    std::vector<const PredicateObjects*> ordered;
    for (const PredicateObjects& po : *predicates) ordered.push_back(&po);
    auto rank = [&](const PredicateObjects* po) {
      const TermView view = terms_.get(po->predicate);
      return std::make_tuple(
          plan_.rdf_type != rdf_core::kNoTerm && po->predicate == plan_.rdf_type ? 0 : 1,
          plan_.rdf_reifies != rdf_core::kNoTerm && po->predicate == plan_.rdf_reifies ? 0 : 1,
          view.kind == TermKind::Iri ? view.text : std::string_view{});
    };
    std::stable_sort(
        ordered.begin(), ordered.end(),
        [&](const PredicateObjects* a, const PredicateObjects* b) { return rank(a) < rank(b); });
    const std::string indent(4 * static_cast<size_t>(level), ' ');
    std::vector<WriteTask> tasks;
    for (size_t i = 0; i < ordered.size(); ++i) {
      const PredicateObjects& po = *ordered[i];
      const std::string closing = top_level && i + 1 == ordered.size() ? " ." : " ;";
      const size_t m = po.objects.size();
      tasks.push_back({WriteTask::Kind::Text, 0, 0, false, indent});
      if (plan_.rdf_type != rdf_core::kNoTerm && po.predicate == plan_.rdf_type) {
        tasks.push_back({WriteTask::Kind::Text, 0, 0, false, "a"});
      } else {
        tasks.push_back({WriteTask::Kind::Node, po.predicate, 0, false, {}});
      }
      tasks.push_back({WriteTask::Kind::Text, 0, 0, false, " "});
      for (size_t j = 0; j < m; ++j) {
        if (j > 0) tasks.push_back({WriteTask::Kind::Text, 0, 0, false, indent + "    "});
        tasks.push_back(
            {WriteTask::Kind::Object, po.objects[j].id, j == 0 ? level : level + 1, false, {}});
        tasks.push_back(
            {WriteTask::Kind::Text, 0, 0, false, (j + 1 < m ? std::string(" ,") : closing) + "\n"});
      }
    }
    for (auto it = tasks.rbegin(); it != tasks.rend(); ++it) stack_.push_back(std::move(*it));
  }

  TurtleRenderPlan& plan_;
  const TermTable& terms_;
  std::vector<WriteTask> stack_;
};

}  // namespace

std::string turtle_quote_string(std::string_view text) {
  std::string out;
  if (text.find('\n') != std::string_view::npos) {
    out += "\"\"\"";
    escape_quoted_text(text, QuotedTextMode::TurtleLong, out);
    out += "\"\"\"";
  } else {
    out += '"';
    escape_quoted_text(text, QuotedTextMode::TurtleShort, out);
    out += '"';
  }
  return out;
}

std::string turtle_iri_text(TurtleRenderPlan& plan, std::string_view iri) {
  if (std::optional<iri::TurtleCurie> curie = iri::curie_compact_for_turtle(iri, plan.prefix_map)) {
    plan.used_prefixes.emplace(curie->text.substr(0, curie->colon));
    return std::move(curie->text);
  }
  std::string out;
  lex::write_iri_ref_escaped(iri, out);
  return out;
}

std::optional<std::vector<TermId>> turtle_collection_members(const TurtleRenderPlan& plan,
                                                             TermId head) {
  if (plan.rdf_rest == rdf_core::kNoTerm) return std::nullopt;
  RdfListWalk walk = rdf_list_walk(*plan.dataset, head, rdf_core::GraphMode::AllGraphs);
  if (walk.end != RdfListWalkEnd::ReachedNil || walk.members.empty()) return std::nullopt;
  TermId cell = head;
  for (size_t i = 0; i < walk.members.size(); ++i) {
    const std::vector<PredicateObjects>* predicates = plan.predicates_of(cell);
    if (predicates == nullptr || !plan.is_inline_blank(cell) || predicates->size() != 2) {
      return std::nullopt;
    }
    const auto rest =
        std::find_if(predicates->begin(), predicates->end(),
                     [&](const PredicateObjects& po) { return po.predicate == plan.rdf_rest; });
    if (rest == predicates->end() || rest->objects.empty()) return std::nullopt;
    cell = rest->objects.front().id;
  }
  return std::move(walk.members);
}

std::string canonical_turtle_render(std::shared_ptr<const rdf_core::RdfDataset> dataset,
                                    std::vector<PrefixPair> prefixes) {
  prefix_list_sort(prefixes);
  TurtleRenderPlan plan = turtle_plan_build(std::move(dataset), std::move(prefixes));
  const TermTable& terms = plan.dataset->terms();

  // Block subjects: everything but the blank nodes written where they are referenced.
  struct SubjectKey {
    int kind_class;
    std::string text;
    size_t position;
    TermId subject;
  };
  std::vector<SubjectKey> keys;
  for (size_t i = 0; i < plan.subjects().size(); ++i) {
    const TermId s = plan.subjects()[i];
    if (plan.is_inline_blank(s)) continue;
    const TermView view = terms.get(s);
    SubjectKey key{2, {}, i, s};
    if (view.kind == TermKind::Iri) {
      key.kind_class = 0;
      std::optional<iri::TurtleCurie> curie =
          iri::curie_compact_for_turtle(view.text, plan.prefix_map);
      key.text = curie ? std::move(curie->text) : std::string(view.text);
    } else if (view.kind == TermKind::Blank) {
      key.kind_class = 1;
      if (const std::string* label = plan.label_of(s)) key.text = *label;
    }
    keys.push_back(std::move(key));
  }
  std::stable_sort(keys.begin(), keys.end(), [](const SubjectKey& a, const SubjectKey& b) {
    return std::tie(a.kind_class, a.text, a.position) < std::tie(b.kind_class, b.text, b.position);
  });

  TurtleDocumentWriter writer(plan);
  std::string body;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) body += '\n';
    const TermId s = keys[i].subject;
    if (terms.get(s).kind == TermKind::Triple) {
      writer.run({WriteTask::Kind::Object, s, 0, false, {}}, body);
    } else {
      writer.run({WriteTask::Kind::Node, s, 0, false, {}}, body);
    }
    body += '\n';
    writer.run({WriteTask::Kind::PredicateList, s, 1, true, {}}, body);
  }

  std::string header;
  for (const PrefixPair& pair : plan.prefixes) {
    if (!plan.used_prefixes.contains(pair.first)) continue;
    header += "@prefix ";
    header += pair.first;
    header += ": <";
    header += pair.second;
    header += "> .\n";
  }
  if (header.empty()) return body;
  header += '\n';
  header += body;
  return header;
}

}  // namespace korvan::rdf
