// Start tags: the element's name, its attributes and their values, the defaults the internal
// subset declares for it, its namespace declarations, the nesting limit, the uniqueness of
// attributes by qualified and by expanded name, and the namespaces of the element and its
// prefixed attributes.
#include <algorithm>
#include <numeric>

#include "lex/xml/internal/reader_state.h"

namespace korvan::lex::xml_internal {
namespace {

constexpr std::string_view kXmlPrefixBound = "the `xml` prefix is bound to the XML namespace";
constexpr std::string_view kXmlnsPrefixDeclared = "the `xmlns` prefix cannot be declared";
constexpr std::string_view kXmlnsNamespaceDeclared = "the xmlns namespace cannot be declared";
constexpr std::string_view kOnlyXml = "only `xml` may be bound to the XML namespace";
constexpr std::string_view kXmlnsElement = "an element cannot have the `xmlns` prefix";

}  // namespace

[[nodiscard]] Result<ReaderState::StartTag> ReaderState::read_start_tag(size_t lt) {
  const Input input = current_input();
  const std::string_view t = input.text;
  if (options_.max_element_depth <= open_elements_.size()) {
    return std::unexpected(XmlError::with_number(XmlErrorKind::NestingLimit, error_offset(lt),
                                                 options_.max_element_depth));
  }
  const size_t name_end = KORVAN_TRY(read_name(t, lt + 1));
  auto name = split_read_name(t.substr(lt + 1, name_end - lt - 1));
  if (!name) return std::unexpected(error(XmlErrorKind::InvalidName, lt + 1));
  name->text = text_slice(input, lt + 1, name_end);
  tag_attributes_.clear();
  tag_namespaces_.clear();

  StartTag tag;
  size_t at = name_end;
  for (;;) {
    const size_t p = skip_space(t, at);
    if (p >= t.size()) return std::unexpected(error(XmlErrorKind::UnexpectedEnd, p));
    if (t[p] == '/') {
      if (p + 1 >= t.size() || t[p + 1] != '>') return std::unexpected(expected(p, "`/>`"));
      tag.empty = true;
      at = p + 2;
      break;
    }
    if (t[p] == '>') {
      at = p + 1;
      break;
    }
    if (p == at) return std::unexpected(expected(p, "whitespace"));
    const size_t attr_end = KORVAN_TRY(read_name(t, p));
    auto attr_name = split_read_name(t.substr(p, attr_end - p));
    if (!attr_name) return std::unexpected(error(XmlErrorKind::InvalidName, p));
    attr_name->text = text_slice(input, p, attr_end);
    const size_t eq = skip_space(t, attr_end);
    if (eq >= t.size() || t[eq] != '=') return std::unexpected(expected(eq, "`=`"));
    auto [value, after] = KORVAN_TRY(read_attribute_value(input, skip_space(t, eq + 1)));
    tag_attributes_.push_back(XmlAttribute{*attr_name, value, std::nullopt, error_offset(p)});
    at = after;
  }
  current_position() = at;
  const size_t element_offset = error_offset(lt);
  tag.offset = element_offset;

  KORVAN_TRY(check_duplicate_qnames(element_offset));
  if (!defaults_by_element_.empty()) KORVAN_TRY(apply_defaults(*name, element_offset));

  // Namespace declarations leave the attributes for the declaration list.
  auto fail = [&](XmlErrorKind kind, std::string_view text) {
    return std::unexpected(XmlError::at(kind, element_offset, std::string(text)));
  };
  size_t kept = 0;
  for (size_t i = 0; i < tag_attributes_.size(); ++i) {
    const XmlAttribute& a = tag_attributes_[i];
    const auto prefix = a.name.prefix();
    const bool is_decl = prefix ? *prefix == "xmlns" : a.name.text == "xmlns";
    if (!is_decl) {
      tag_attributes_[kept++] = a;
      continue;
    }
    if (prefix) {
      const std::string_view p = a.name.local();
      if (p == "xml") {
        if (a.value != kXmlNamespace) return fail(XmlErrorKind::ReservedNamespace, kXmlPrefixBound);
      } else if (p == "xmlns") {
        return fail(XmlErrorKind::ReservedNamespace, kXmlnsPrefixDeclared);
      } else if (a.value == kXmlnsNamespace) {
        return fail(XmlErrorKind::ReservedNamespace, kXmlnsNamespaceDeclared);
      } else if (a.value == kXmlNamespace) {
        return fail(XmlErrorKind::ReservedNamespace, kOnlyXml);
      } else if (a.value.empty()) {
        return fail(XmlErrorKind::EmptyNamespaceBinding, p);
      }
      tag_namespaces_.push_back(XmlNamespaceDecl{a.value, p});
    } else {
      if (a.value == kXmlnsNamespace) {
        return fail(XmlErrorKind::ReservedNamespace, kXmlnsNamespaceDeclared);
      }
      if (a.value == kXmlNamespace) return fail(XmlErrorKind::ReservedNamespace, kOnlyXml);
      tag_namespaces_.push_back(XmlNamespaceDecl{a.value, std::nullopt});
    }
  }
  tag_attributes_.resize(kept);

  const size_t stack_length = namespace_stack_.size();
  for (const XmlNamespaceDecl& d : tag_namespaces_) push_namespace(d);

  std::optional<std::string_view> element_namespace;
  {
    const auto prefix = name->prefix();
    if (prefix && *prefix == "xmlns") return fail(XmlErrorKind::ReservedNamespace, kXmlnsElement);
    std::string_view iri;
    switch (lookup_prefix(prefix, iri)) {
      case Lookup::Iri:
        element_namespace = iri;
        break;
      case Lookup::NoNamespace:
        break;
      case Lookup::Undeclared:
        return fail(XmlErrorKind::UndeclaredPrefix, *prefix);
    }
  }
  bool any_namespace = false;
  for (XmlAttribute& a : tag_attributes_) {
    const auto prefix = a.name.prefix();
    if (!prefix) continue;
    std::string_view iri;
    if (lookup_prefix(prefix, iri) != Lookup::Iri) {
      return fail(XmlErrorKind::UndeclaredPrefix, *prefix);
    }
    a.namespace_iri = iri;
    any_namespace = true;
  }
  if (any_namespace) KORVAN_TRY(check_duplicate_expanded(element_offset));

  // The element enters the tree with its attributes and declarations.
  const size_t node = append_node(XmlNodeKind::Element, element_offset);
  XmlElement element;
  element.name = *name;
  element.namespace_iri = element_namespace;
  element.attribute_begin = document_.attributes.size();
  document_.attributes.insert(document_.attributes.end(), tag_attributes_.begin(),
                              tag_attributes_.end());
  element.attribute_end = document_.attributes.size();
  element.namespace_decl_begin = document_.namespace_decls.size();
  document_.namespace_decls.insert(document_.namespace_decls.end(), tag_namespaces_.begin(),
                                   tag_namespaces_.end());
  element.namespace_decl_end = document_.namespace_decls.size();
  document_.nodes[node].payload = document_.elements.size();
  document_.elements.push_back(element);
  parent_ = node;
  bool keeps_blank_text = true;
  if (const std::optional<XmlAttributeMatch>& marker = options_.drop_blank_text_beside_elements) {
    keeps_blank_text = !open_elements_.empty() && open_elements_.back().keeps_blank_text;
    for (const XmlAttribute& a : tag_attributes_) {
      if (a.name.local() == marker->local && a.value == marker->value &&
          a.namespace_iri == std::optional<std::string_view>(marker->namespace_iri)) {
        keeps_blank_text = true;
      }
    }
  }
  open_elements_.push_back(
      OpenElement{*name, stack_length, element_offset, node, keeps_blank_text});
  return tag;
}

[[nodiscard]] Result<void> ReaderState::check_duplicate_qnames(size_t element_offset) const {
  const size_t n = tag_attributes_.size();
  if (n < 2) return {};
  auto duplicate = [&](std::string_view name) {
    return std::unexpected(
        XmlError::at(XmlErrorKind::DuplicateAttribute, element_offset, std::string(name)));
  };
  if (n <= 16) {
    for (size_t i = 1; i < n; ++i) {
      for (size_t j = 0; j < i; ++j) {
        if (tag_attributes_[i].name.text == tag_attributes_[j].name.text) {
          return duplicate(tag_attributes_[i].name.text);
        }
      }
    }
    return {};
  }
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const std::string_view x = tag_attributes_[a].name.text, y = tag_attributes_[b].name.text;
    return x != y ? x < y : a < b;
  });
  for (size_t i = 1; i < n; ++i) {
    if (tag_attributes_[order[i]].name.text == tag_attributes_[order[i - 1]].name.text) {
      return duplicate(tag_attributes_[order[i]].name.text);
    }
  }
  return {};
}

[[nodiscard]] Result<void> ReaderState::check_duplicate_expanded(size_t element_offset) const {
  if (tag_attributes_.size() < 2) return {};
  struct Record {
    std::string_view ns, local;
    size_t index;
  };
  std::vector<Record> records;
  records.reserve(tag_attributes_.size());
  for (size_t i = 0; i < tag_attributes_.size(); ++i) {
    const XmlAttribute& a = tag_attributes_[i];
    records.push_back({a.namespace_iri.value_or(std::string_view()), a.name.local(), i});
  }
  std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
    if (a.ns != b.ns) return a.ns < b.ns;
    if (a.local != b.local) return a.local < b.local;
    return a.index < b.index;
  });
  for (size_t i = 1; i < records.size(); ++i) {
    if (records[i].ns == records[i - 1].ns && records[i].local == records[i - 1].local) {
      return std::unexpected(
          XmlError::at(XmlErrorKind::DuplicateAttribute, element_offset,
                       std::string(tag_attributes_[records[i].index].name.text)));
    }
  }
  return {};
}

[[nodiscard]] Result<void> ReaderState::apply_defaults(const XmlQName& name,
                                                       size_t element_offset) {
  const auto rows = defaults_by_element_.find(name.text);
  if (rows == defaults_by_element_.end()) return {};
  auto at_element = [&](XmlError e) {
    e.offset = element_offset;
    return e;
  };
  for (uint32_t row_index : rows->second) {
    const AttributeDefaultDecl& row = attribute_defaults_[row_index];
    auto present = std::find_if(tag_attributes_.begin(), tag_attributes_.end(),
                                [&](const XmlAttribute& a) { return a.name.text == row.attribute; });
    if (present != tag_attributes_.end()) {
      if (!row.is_cdata) {
        std::string collapsed = xml_collapse_spaces(present->value);
        if (collapsed != present->value) present->value = own(collapsed);
      }
      continue;
    }
    std::string_view value;
    if (row.kind == DefaultKind::Expanded) {
      // Every applied default adds bytes the document does not hold, so each application is
      // charged to the expansion total; a large default on a short repeated element cannot
      // multiply a small document past the cap.
      if (!charge(row.expanded.size())) {
        return std::unexpected(
            XmlError::with_number(XmlErrorKind::ExpansionLimit, element_offset, cap()));
      }
      value = row.expanded;
    } else if (row.kind == DefaultKind::Deferred) {
      value = KORVAN_TRY_MAP(read_attribute_value(Input{row.deferred, false}, 0), at_element).first;
    } else {
      continue;
    }
    if (!row.is_cdata) value = own(xml_collapse_spaces(value));
    auto attr_name = xml_qname_split(row.attribute_name);
    if (!attr_name) return std::unexpected(XmlError::at(XmlErrorKind::InvalidName, element_offset));
    tag_attributes_.push_back(XmlAttribute{*attr_name, value, std::nullopt, element_offset});
  }
  return {};
}

void ReaderState::push_namespace(const XmlNamespaceDecl& decl) {
  ++bindings_generation_;
  const size_t index = namespace_stack_.size();
  namespace_stack_.push_back(decl);
  if (decl.prefix) {
    prefix_bindings_[*decl.prefix].push_back(index);
  } else {
    default_bindings_.push_back(index);
  }
}

void ReaderState::pop_namespaces(size_t length) {
  if (namespace_stack_.size() > length) ++bindings_generation_;
  while (namespace_stack_.size() > length) {
    const XmlNamespaceDecl& decl = namespace_stack_.back();
    if (decl.prefix) {
      auto found = prefix_bindings_.find(*decl.prefix);
      if (found == prefix_bindings_.end() || found->second.empty()) {
        base::throw_internal_failure("every declaration on the stack has a binding");
      }
      found->second.pop_back();
    } else {
      default_bindings_.pop_back();
    }
    namespace_stack_.pop_back();
  }
}

ReaderState::Lookup ReaderState::lookup_prefix(std::optional<std::string_view> prefix,
                                               std::string_view& iri) const {
  if (!prefix) {
    if (default_bindings_.empty()) return Lookup::NoNamespace;
    iri = namespace_stack_[default_bindings_.back()].iri;
    return iri.empty() ? Lookup::NoNamespace : Lookup::Iri;
  }
  for (const CachedPrefix& cached : prefix_cache_) {
    if (cached.generation == bindings_generation_ && cached.prefix == *prefix) {
      iri = namespace_stack_[cached.declaration].iri;
      return iri.empty() ? Lookup::NoNamespace : Lookup::Iri;
    }
  }
  auto found = prefix_bindings_.find(*prefix);
  if (found != prefix_bindings_.end() && !found->second.empty()) {
    CachedPrefix& cached = prefix_cache_[prefix_cache_next_++ % prefix_cache_.size()];
    cached.prefix.assign(*prefix);
    cached.declaration = found->second.back();
    cached.generation = bindings_generation_;
    iri = namespace_stack_[found->second.back()].iri;
    return iri.empty() ? Lookup::NoNamespace : Lookup::Iri;
  }
  if (*prefix == "xml") {
    iri = kXmlNamespace;
    return Lookup::Iri;
  }
  return Lookup::Undeclared;
}

}  // namespace korvan::lex::xml_internal
