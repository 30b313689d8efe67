#include "sparql-algebra/ast/functions.h"

#include <array>

namespace korvan::sparql_algebra {
namespace {

constexpr std::array<std::string_view, kBuiltinFunctionCount> kBuiltinNames = {
    "Str",      "Lang",      "LangMatches", "Datatype",   "Iri",          "Uri",        "BNode",
    "Rand",     "Abs",       "Ceil",        "Floor",      "Round",        "Concat",     "SubStr",
    "StrLen",   "Replace",   "UCase",       "LCase",      "EncodeForUri", "Contains",   "StrStarts",
    "StrEnds",  "StrBefore", "StrAfter",    "Year",       "Month",        "Day",        "Hours",
    "Minutes",  "Seconds",   "Timezone",    "Tz",         "Adjust",       "Now",        "Uuid",
    "StrUuid",  "Md5",       "Sha1",        "Sha256",     "Sha384",       "Sha512",     "Sha3_224",
    "Sha3_256", "Sha3_384",  "Sha3_512",    "StrLang",    "StrDt",        "IsIri",      "IsUri",
    "IsBlank",  "IsLiteral", "IsNumeric",   "Regex",      "Triple",       "Subject",    "Predicate",
    "Object",   "IsTriple",  "LangDir",     "StrLangDir", "HasLang",      "HasLangDir", "Korvan",
    "Cdt",      "Custom",
};

// The keywords of the 62 SPARQL built-ins, in variant order.
constexpr std::array<std::string_view, 62> kBuiltinKeywords = {
    "STR",
    "LANG",
    "LANGMATCHES",
    "DATATYPE",
    "IRI",
    "URI",
    "BNODE",
    "RAND",
    "ABS",
    "CEIL",
    "FLOOR",
    "ROUND",
    "CONCAT",
    "SUBSTR",
    "STRLEN",
    "REPLACE",
    "UCASE",
    "LCASE",
    "ENCODE_FOR_URI",
    "CONTAINS",
    "STRSTARTS",
    "STRENDS",
    "STRBEFORE",
    "STRAFTER",
    "YEAR",
    "MONTH",
    "DAY",
    "HOURS",
    "MINUTES",
    "SECONDS",
    "TIMEZONE",
    "TZ",
    "ADJUST",
    "NOW",
    "UUID",
    "STRUUID",
    "MD5",
    "SHA1",
    "SHA256",
    "SHA384",
    "SHA512",
    "SHA3-224",
    "SHA3-256",
    "SHA3-384",
    "SHA3-512",
    "STRLANG",
    "STRDT",
    "isIRI",
    "isURI",
    "isBLANK",
    "isLITERAL",
    "isNUMERIC",
    "REGEX",
    "TRIPLE",
    "SUBJECT",
    "PREDICATE",
    "OBJECT",
    "isTRIPLE",
    "LANGDIR",
    "STRLANGDIR",
    "hasLANG",
    "hasLANGDIR",
};

constexpr std::array<std::string_view, 8> kAggregateKeywords = {
    "COUNT", "SUM", "AVG", "MIN", "MAX", "SAMPLE", "GROUP_CONCAT", "FOLD",
};

constexpr std::array<std::string_view, 7> kKorvanNames = {
    "HeldIn", "ListLength", "ListGet", "ListIndexOf", "ListContains", "ListSlice", "ListConcat",
};
constexpr std::array<std::string_view, 7> kKorvanLocalNames = {
    "heldIn", "listLength", "listGet", "listIndexOf", "listContains", "listSlice", "listConcat",
};

constexpr std::array<std::string_view, 15> kCdtNames = {
    "ListConstructor", "Concat",         "Contains",    "Get",  "Head",  "Tail", "Reverse", "Size",
    "Subseq",          "MapConstructor", "ContainsKey", "Keys", "Merge", "Put",  "Remove",
};
constexpr std::array<std::string_view, 15> kCdtLocalNames = {
    "List",   "concat", "contains",    "get",  "head",  "tail", "reverse", "size",
    "subseq", "Map",    "containsKey", "keys", "merge", "put",  "remove",
};

constexpr std::array<std::string_view, 9> kAggregateNames = {
    "Count", "Sum", "Avg", "Min", "Max", "Sample", "GroupConcat", "Fold", "Custom",
};

}  // namespace

std::string_view builtin_function_kind_name(BuiltinFunctionKind kind) {
  return kBuiltinNames[static_cast<size_t>(kind)];
}
std::string_view korvan_function_kind_name(KorvanFunctionKind kind) {
  return kKorvanNames[static_cast<size_t>(kind)];
}
std::string_view cdt_function_kind_name(CdtFunctionKind kind) {
  return kCdtNames[static_cast<size_t>(kind)];
}
std::string_view aggregate_function_kind_name(AggregateFunctionKind kind) {
  return kAggregateNames[static_cast<size_t>(kind)];
}
std::optional<std::string_view> builtin_keyword(BuiltinFunctionKind kind) {
  const auto index = static_cast<size_t>(kind);
  if (index >= kBuiltinKeywords.size()) return std::nullopt;
  return kBuiltinKeywords[index];
}

std::optional<std::string_view> aggregate_keyword(AggregateFunctionKind kind) {
  const auto index = static_cast<size_t>(kind);
  if (index >= kAggregateKeywords.size()) return std::nullopt;
  return kAggregateKeywords[index];
}

std::string_view korvan_function_local_name(KorvanFunctionKind kind) {
  return kKorvanLocalNames[static_cast<size_t>(kind)];
}
std::string_view cdt_function_local_name(CdtFunctionKind kind) {
  return kCdtLocalNames[static_cast<size_t>(kind)];
}

std::optional<CdtFunctionKind> cdt_function_from_iri(std::string_view iri) {
  if (!iri.starts_with(kCdtNamespace)) return std::nullopt;
  const std::string_view local = iri.substr(kCdtNamespace.size());
  for (size_t i = 0; i < kCdtLocalNames.size(); ++i) {
    if (kCdtLocalNames[i] == local) return static_cast<CdtFunctionKind>(i);
  }
  return std::nullopt;
}

std::optional<KorvanFunctionKind> korvan_function_from_local_name(std::string_view local) {
  for (size_t i = 0; i < kKorvanLocalNames.size(); ++i) {
    if (kKorvanLocalNames[i] == local) return static_cast<KorvanFunctionKind>(i);
  }
  return std::nullopt;
}

}  // namespace korvan::sparql_algebra
