// A text that either borrows its caller's input or owns a new string.
//
// Escaping and decoding routines return their input itself when nothing changes, so the common
// case costs no allocation. `CowText` carries that answer: borrowed, it is a view of the input
// (which must outlive it); owned, it holds the new text.
//
//   CowText escaped = percent_encode_with_set(path, scan_path_escape);
//   out.append(escaped.view());
//   if (escaped.borrowed()) { ... the input came back unchanged ... }
#ifndef KORVAN_LEX_TEXT_COW_TEXT_H_
#define KORVAN_LEX_TEXT_COW_TEXT_H_

#include <string>
#include <string_view>
#include <utility>

namespace korvan::lex {

class CowText {
 public:
  // An empty borrowed text.
  CowText() = default;

  static CowText borrow(std::string_view text) {
    CowText result;
    result.borrowed_ = text;
    return result;
  }
  static CowText own(std::string text) {
    CowText result;
    result.owned_ = std::move(text);
    result.is_owned_ = true;
    return result;
  }

  // True when the text is the caller's input itself.
  bool borrowed() const { return !is_owned_; }

  std::string_view view() const { return is_owned_ ? std::string_view(owned_) : borrowed_; }
  operator std::string_view() const { return view(); }

  // An owned string of the text: the owned one moved out, or a copy of the borrowed one.
  std::string into_string() && {
    return is_owned_ ? std::move(owned_) : std::string(borrowed_);
  }

  friend bool operator==(const CowText& a, std::string_view b) { return a.view() == b; }

 private:
  std::string_view borrowed_;
  std::string owned_;
  bool is_owned_ = false;
};

}  // namespace korvan::lex

#endif  // KORVAN_LEX_TEXT_COW_TEXT_H_
