// The XML Schema whitespace facets `replace` and `collapse` over UTF-8 bytes.
//
//   xsd_whitespace_replace("a\tb");        // "a b" (owned)
//   xsd_whitespace_collapse("  a \n\n b ");  // "a b" (owned)
//   xsd_whitespace_collapse("a b");         // "a b" (the input, borrowed)
//
// `replace` turns each tab, line feed and carriage return into a space; `collapse` also joins
// every run of those bytes and spaces into one space and drops leading and trailing whitespace.
// Both return their input itself when it needs no change, so the common case allocates nothing;
// the search for a byte that needs a change looks at 16 bytes at a time.
#ifndef KORVAN_XSD_WHITESPACE_FACET_H_
#define KORVAN_XSD_WHITESPACE_FACET_H_

#include <string_view>

#include "lex/text/cow_text.h"

namespace korvan::xsd {

lex::CowText xsd_whitespace_replace(std::string_view text);
lex::CowText xsd_whitespace_collapse(std::string_view text);

}  // namespace korvan::xsd

#endif  // KORVAN_XSD_WHITESPACE_FACET_H_
