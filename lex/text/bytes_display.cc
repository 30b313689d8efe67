#include "lex/text/bytes_display.h"

#include "lex/text/text_format.h"
#include "lex/text/utf8.h"

namespace korvan::lex {
namespace {

bool is_plain_text(std::string_view bytes) {
  if (!utf8_is_valid(bytes)) return false;
  for (size_t at = 0; at < bytes.size();) {
    Utf8Decoded d = utf8_decode(bytes.substr(at));
    if (d.c < 0x20 || (d.c >= 0x7f && d.c <= 0x9f)) return false;
    at += d.length;
  }
  return true;
}

}  // namespace

std::string bytes_display(std::string_view bytes) {
  std::string out;
  if (is_plain_text(bytes)) {
    out.reserve(bytes.size() + 2);
    out.push_back('"');
    out.append(bytes);
    out.push_back('"');
    return out;
  }
  out.reserve(2 + 2 * bytes.size());
  out.append("0x");
  for (unsigned char c : bytes) append_hex(out, c, false, 2);
  return out;
}

}  // namespace korvan::lex
