// Reference resolution and relativization; see resolve.h.
#include "iri/resolve.h"

#include <algorithm>
#include <vector>

#include "base/try.h"

namespace korvan::iri {
namespace {

// The components of one IRI reference as slices of its text.
struct Parts {
  std::optional<std::string_view> scheme, authority;
  std::string_view path;
  std::optional<std::string_view> query, fragment;
};

Parts parts_of(const ParsedIri& iri) {
  return {iri.scheme(), iri.authority(), iri.path(), iri.query(), iri.fragment()};
}

// Appends `path` with its dot segments removed to `out`; the part of `out` before the call is
// never touched.
void append_without_dot_segments(std::string& out, std::string_view in) {
  static constexpr std::string_view kSlash = "/";
  const size_t floor = out.size();
  auto pop_segment = [&] {
    const size_t slash = out.rfind('/');
    out.resize(slash == std::string::npos || slash < floor ? floor : slash);
  };
  while (!in.empty()) {
    if (in.starts_with("../")) {
      in.remove_prefix(3);
    } else if (in.starts_with("./")) {
      in.remove_prefix(2);
    } else if (in.starts_with("/./")) {
      in.remove_prefix(2);
    } else if (in == "/.") {
      in = kSlash;
    } else if (in.starts_with("/../")) {
      in.remove_prefix(3);
      pop_segment();
    } else if (in == "/..") {
      in = kSlash;
      pop_segment();
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      const size_t next = in.find('/', 1);
      const size_t len = next == std::string_view::npos ? in.size() : next;
      out.append(in.substr(0, len));
      in.remove_prefix(len);
    }
  }
}

// The transform of RFC 3986 section 5.2.2 (strict) and the recomposition of section 5.3.
[[nodiscard]] std::expected<ParsedIri, IriError> transform(const Parts& b, const Parts& r) {
  std::string out;
  out.reserve(b.path.size() + r.path.size() + (b.authority ? b.authority->size() : 0) + 16 +
              (r.query ? r.query->size() : 0) + (r.fragment ? r.fragment->size() : 0));
  std::optional<std::string_view> scheme = r.scheme ? r.scheme : b.scheme;
  std::optional<std::string_view> authority = r.scheme || r.authority ? r.authority : b.authority;
  if (scheme) {
    out += *scheme;
    out += ':';
  }
  if (authority) {
    out += "//";
    out += *authority;
  }
  std::optional<std::string_view> query = r.query;
  const size_t path_start = out.size();
  if (r.scheme || r.authority || r.path.starts_with('/')) {
    append_without_dot_segments(out, r.path);
  } else if (r.path.empty()) {
    out += b.path;
    if (!r.query) query = b.query;
  } else {
    std::string merged;
    if (b.authority && b.path.empty()) {
      merged = "/";
    } else {
      const size_t slash = b.path.rfind('/');
      if (slash != std::string_view::npos) merged = b.path.substr(0, slash + 1);
    }
    merged += r.path;
    append_without_dot_segments(out, merged);
  }
  if (!authority && std::string_view(out).substr(path_start).starts_with("//")) {
    // Dot-segment removal can leave a path that begins with "//" where there is no authority
    // ("s:/a" and "..//g" give the path "//g"); written as it is, the recomposed text would read
    // "g" as an authority and name another resource. "/." in front keeps it a path.
    out.insert(path_start, "/.");
  }
  if (query) {
    out += '?';
    out += *query;
  }
  if (r.fragment) {
    out += '#';
    out += *r.fragment;
  }
  return iri_parse_owned(std::move(out));
}

bool optional_equal(const std::optional<std::string_view>& a,
                    const std::optional<std::string_view>& b) {
  return a.has_value() == b.has_value() && (!a || *a == *b);
}

std::vector<std::string_view> split_segments(std::string_view path) {
  std::vector<std::string_view> segments;
  size_t start = 0;
  while (true) {
    const size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) {
      segments.push_back(path.substr(start));
      return segments;
    }
    segments.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
}

// The path part of a relative reference, for a target whose path differs from the base's.
std::string relative_path(std::string_view target_path, std::string_view base_path) {
  const auto base = split_segments(base_path);
  const auto target = split_segments(target_path);
  const size_t base_dirs = base.size() - 1;
  const size_t target_dirs = target.size() - 1;
  size_t common = 0;
  const size_t limit = std::min(base_dirs, target_dirs);
  while (common < limit && base[common] == target[common]) ++common;
  std::string out;
  for (size_t k = common; k < base_dirs; ++k) out += "../";
  for (size_t k = common; k < target_dirs; ++k) {
    out += target[k];
    out += '/';
  }
  out += target.back();
  if (out.empty()) out = "./";
  if (out.starts_with("//")) {
    out.insert(0, "/.");
  } else if (!out.starts_with('/')) {
    const std::string_view first = std::string_view(out).substr(0, out.find('/'));
    if (first.find(':') != std::string_view::npos) out.insert(0, "./");
  }
  return out;
}

}  // namespace

[[nodiscard]] std::expected<ParsedIri, IriError> iri_require_absolute_base(ParsedIri iri) {
  if (iri.is_absolute()) return iri;
  return std::unexpected(IriError::non_absolute_base(iri.text()));
}

[[nodiscard]] std::expected<ParsedIri, IriError> iri_resolve_against_base(
    const ParsedIri& base, std::string_view reference) {
  if (!base.is_absolute()) return std::unexpected(IriError::non_absolute_base(base.text()));
  if (reference.empty()) return transform(parts_of(base), Parts{});
  const auto parsed = KORVAN_TRY(iri_parse_components(reference));
  auto slice = [&](const std::optional<IriRange>& r) -> std::optional<std::string_view> {
    if (!r) return std::nullopt;
    return reference.substr(r->begin, r->size());
  };
  const Parts r{slice(parsed.scheme), slice(parsed.authority),
                reference.substr(parsed.path.begin, parsed.path.size()), slice(parsed.query),
                slice(parsed.fragment)};
  return transform(parts_of(base), r);
}

[[nodiscard]] std::expected<ParsedIri, IriError> iri_resolve_parsed_against_base(
    const ParsedIri& base, const ParsedIri& reference) {
  if (!base.is_absolute()) return std::unexpected(IriError::non_absolute_base(base.text()));
  return transform(parts_of(base), parts_of(reference));
}

std::string remove_dot_segments(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  append_without_dot_segments(out, path);
  return out;
}

std::optional<std::string> iri_relativize(const ParsedIri& target, const ParsedIri& base) {
  const Parts t = parts_of(target);
  const Parts b = parts_of(base);
  if (!optional_equal(t.scheme, b.scheme) || !optional_equal(t.authority, b.authority)) {
    return std::nullopt;
  }
  std::string reference;
  bool done = false;
  if (t.path == b.path) {
    if (optional_equal(t.query, b.query)) {
      done = true;
    } else if (t.query) {
      reference = "?";
      reference += *t.query;
      done = true;
    }
    if (done && t.fragment) {
      reference += '#';
      reference += *t.fragment;
    }
  }
  if (!done) {
    reference = relative_path(t.path, b.path);
    if (t.query) {
      reference += '?';
      reference += *t.query;
    }
    if (t.fragment) {
      reference += '#';
      reference += *t.fragment;
    }
  }
  auto resolved = iri_resolve_against_base(base, reference);
  if (!resolved || resolved->text() != target.text()) return std::nullopt;
  return reference;
}

}  // namespace korvan::iri
