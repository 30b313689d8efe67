#include "xsd/datatype.h"

namespace korvan::xsd {

#define KORVAN_XSD_NS "http://www.w3.org/2001/XMLSchema#"
#define KORVAN_XSD_TYPES(X)                                                                     \
  X("integer")                                                                                  \
  X("long")                                                                                     \
  X("int")                                                                                      \
  X("short")                                                                                    \
  X("byte")                                                                                     \
  X("unsignedLong")                                                                             \
  X("unsignedInt") X("unsignedShort") X("unsignedByte") X("nonNegativeInteger")                 \
      X("positiveInteger") X("nonPositiveInteger") X("negativeInteger") X("decimal") X("float") \
          X("double") X("boolean") X("string") X("date") X("time") X("dateTime") X("duration")  \
              X("dayTimeDuration") X("yearMonthDuration") X("gYear") X("gMonth") X("gDay")      \
                  X("gYearMonth") X("gMonthDay") X("hexBinary") X("base64Binary")

#define KORVAN_XSD_LOCAL(name) name,
#define KORVAN_XSD_IRI(name) KORVAN_XSD_NS name,

const std::string_view kXsdLocalNames[kXsdDatatypeCount] = {KORVAN_XSD_TYPES(KORVAN_XSD_LOCAL)};
const std::string_view kXsdDatatypeIris[kXsdDatatypeCount] = {KORVAN_XSD_TYPES(KORVAN_XSD_IRI)};

#undef KORVAN_XSD_IRI
#undef KORVAN_XSD_LOCAL
#undef KORVAN_XSD_TYPES
#undef KORVAN_XSD_NS

std::optional<XsdDatatypeCode> xsd_datatype_code_from_local_name(std::string_view local_name) {
  for (int i = 0; i < kXsdDatatypeCount; ++i) {
    // string_view equality compares the lengths first, then the bytes.
    if (kXsdLocalNames[i] == local_name) return static_cast<XsdDatatypeCode>(i);
  }
  return std::nullopt;
}

std::optional<XsdDatatypeCode> xsd_datatype_code_from_iri(std::string_view iri) {
  if (!iri.starts_with(kXsdNamespace)) return std::nullopt;
  return xsd_datatype_code_from_local_name(iri.substr(kXsdNamespace.size()));
}

}  // namespace korvan::xsd
