#include "rdf/turtle/quoted_text_escape.h"

#include "lex/escape/ntriples_escape.h"

namespace korvan::rdf {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void write_u00(unsigned code, std::string& out) {
  out += "\\u00";
  out += kHex[(code >> 4) & 0xF];
  out += kHex[code & 0xF];
}

}  // namespace

void escape_quoted_text(std::string_view text, QuotedTextMode mode, std::string& out) {
  if (mode == QuotedTextMode::TurtleShort) {
    lex::write_literal_string_escaped(text, out);
    return;
  }
  // The long form: the escapes of lex/ntriples_escape.h less the line feed and the double
  // quotes that cannot close the string.
  const size_t n = text.size();
  size_t run = 0;  // start of the pending run of bytes copied unchanged
  auto flush = [&](size_t end) { out.append(text.data() + run, end - run); };
  for (size_t i = 0; i < n; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    const char* two = nullptr;
    size_t length = 1;
    bool six = false;
    unsigned code = b;
    switch (b) {
      case 0x08:
        two = "\\b";
        break;
      case 0x09:
        two = "\\t";
        break;
      case 0x0A:
        continue;
      case 0x0C:
        two = "\\f";
        break;
      case 0x0D:
        two = "\\r";
        break;
      case 0x5C:
        two = "\\\\";
        break;
      case 0x22:
        if (i + 1 < n && text[i + 1] != '"') continue;
        two = "\\\"";
        break;
      default:
        if (b < 0x20 || b == 0x7F) {
          six = true;
        } else if (b == 0xC2 && i + 1 < n &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
          six = true;
          code = static_cast<unsigned char>(text[i + 1]);
          length = 2;
        } else if (b == 0xEF && i + 2 < n &&
                   static_cast<unsigned char>(text[i + 1]) == 0xBF &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xBE ||
                    static_cast<unsigned char>(text[i + 2]) == 0xBF)) {
          flush(i);
          out += static_cast<unsigned char>(text[i + 2]) == 0xBE ? "\\uFFFE" : "\\uFFFF";
          i += 2;
          run = i + 1;
          continue;
        } else {
          continue;
        }
    }
    flush(i);
    if (six) {
      write_u00(code, out);
    } else {
      out += two;
    }
    i += length - 1;
    run = i + 1;
  }
  flush(n);
}

}  // namespace korvan::rdf
