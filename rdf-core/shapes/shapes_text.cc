#include "rdf-core/shapes/shapes_text.h"

#include <string_view>
#include <utility>

#include "lex/escape/ntriples_escape.h"
#include "lex/walk.h"
#include "rdf-core/terms/term_ntriples.h"

namespace korvan::rdf_core {

void shapes_term_write_ntriples(const ShapesTerm& root, std::string& out) {
  write_boxed_term_ntriples(
      root, [](const ShapesLiteral& literal) -> std::string_view { return literal.datatype; },
      kShownTermStyle, out);
}

[[nodiscard]] std::expected<void, lex::OutputWriteError> shapes_term_fmt_ntriples(
    const ShapesTerm& term, const lex::OutputWriteAll& write) {
  std::string text;
  shapes_term_write_ntriples(term, text);
  return write(text);
}

// ---- ShapePath -----------------------------------------------------------------------------

ShapePath::~ShapePath() { release_operands(); }

ShapePath& ShapePath::operator=(ShapePath&&) noexcept = default;

// Empties every nested operand list onto a work stack before the lists are dropped, so no
// destructor below this one has operands left to release.
void ShapePath::release_operands() {
  if (operands_.empty()) return;
  std::vector<std::vector<ShapePath>> pending;
  pending.push_back(std::move(operands_));
  while (!pending.empty()) {
    std::vector<ShapePath> list = std::move(pending.back());
    pending.pop_back();
    for (ShapePath& operand : list) {
      if (!operand.operands_.empty()) pending.push_back(std::move(operand.operands_));
    }
  }
}

ShapePath ShapePath::predicate(std::string iri) {
  return ShapePath(Kind::Predicate, std::move(iri), {});
}

ShapePath ShapePath::sequence(std::vector<ShapePath> paths) {
  return ShapePath(Kind::Sequence, {}, std::move(paths));
}

ShapePath ShapePath::alternative(std::vector<ShapePath> paths) {
  return ShapePath(Kind::Alternative, {}, std::move(paths));
}

namespace {

std::vector<ShapePath> one(ShapePath path) {
  std::vector<ShapePath> operands;
  operands.push_back(std::move(path));
  return operands;
}

}  // namespace

ShapePath ShapePath::inverse(ShapePath path) {
  return ShapePath(Kind::Inverse, {}, one(std::move(path)));
}
ShapePath ShapePath::zero_or_more(ShapePath path) {
  return ShapePath(Kind::ZeroOrMore, {}, one(std::move(path)));
}
ShapePath ShapePath::one_or_more(ShapePath path) {
  return ShapePath(Kind::OneOrMore, {}, one(std::move(path)));
}
ShapePath ShapePath::zero_or_one(ShapePath path) {
  return ShapePath(Kind::ZeroOrOne, {}, one(std::move(path)));
}

namespace {

// One frame of the path writer: fixed text, or a path (in parentheses unless it is a predicate
// path or the whole path).
struct PathFrame {
  const ShapePath* path = nullptr;
  std::string_view text;
  bool operand = false;
};

std::string_view path_suffix(ShapePath::Kind kind) {
  switch (kind) {
    case ShapePath::Kind::ZeroOrMore:
      return "*";
    case ShapePath::Kind::OneOrMore:
      return "+";
    case ShapePath::Kind::ZeroOrOne:
      return "?";
    default:
      return {};
  }
}

}  // namespace

std::string shape_path_fmt_sparql(const ShapePath& root) {
  std::string out;
  lex::WalkStack<PathFrame, 16> frames;
  frames.push(PathFrame{&root, {}, false});
  while (std::optional<PathFrame> frame = frames.pop()) {
    if (frame->path == nullptr) {
      out += frame->text;
      continue;
    }
    const ShapePath& path = *frame->path;
    if (path.kind() == ShapePath::Kind::Predicate) {
      lex::write_iri_ref_escaped(path.iri(), out);
      continue;
    }
    if (frame->operand) {
      out += '(';
      frames.push(PathFrame{nullptr, ")", false});
    }
    const std::vector<ShapePath>& operands = path.operands();
    switch (path.kind()) {
      case ShapePath::Kind::Inverse:
        out += '^';
        frames.push(PathFrame{&operands.at(0), {}, true});
        break;
      case ShapePath::Kind::Sequence:
      case ShapePath::Kind::Alternative: {
        const std::string_view separator = path.kind() == ShapePath::Kind::Sequence ? "/" : "|";
        for (size_t i = operands.size(); i-- > 0;) {
          frames.push(PathFrame{&operands[i], {}, true});
          if (i > 0) frames.push(PathFrame{nullptr, separator, false});
        }
        break;
      }
      default:
        frames.push(PathFrame{nullptr, path_suffix(path.kind()), false});
        frames.push(PathFrame{&operands.at(0), {}, true});
        break;
    }
  }
  return out;
}

}  // namespace korvan::rdf_core
