// The callable functions of the algebra: built-in functions, the system's own extension
// functions, the composite-datatype (CDT) functions and the aggregate functions, with their
// names.
//
// `BuiltinFunctionKind` numbers the 62 SPARQL built-ins 0 to 61 and then `Korvan` (62), `Cdt`
// (63) and `Custom` (64); the engine's compiled call tables use these numbers. Debug names are
// the variant names ("StrLen", "Sha3_256").
//
//   std::optional<CdtFunctionKind> k = cdt_function_from_iri(iri);  // "…/SPARQL-CDTs/get" -> Get
#ifndef KORVAN_SPARQL_ALGEBRA_AST_FUNCTIONS_H_
#define KORVAN_SPARQL_ALGEBRA_AST_FUNCTIONS_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace korvan::sparql_algebra {

enum class BuiltinFunctionKind : uint8_t {
  Str,
  Lang,
  LangMatches,
  Datatype,
  Iri,
  Uri,
  BNode,
  Rand,
  Abs,
  Ceil,
  Floor,
  Round,
  Concat,
  SubStr,
  StrLen,
  Replace,
  UCase,
  LCase,
  EncodeForUri,
  Contains,
  StrStarts,
  StrEnds,
  StrBefore,
  StrAfter,
  Year,
  Month,
  Day,
  Hours,
  Minutes,
  Seconds,
  Timezone,
  Tz,
  Adjust,
  Now,
  Uuid,
  StrUuid,
  Md5,
  Sha1,
  Sha256,
  Sha384,
  Sha512,
  Sha3_224,
  Sha3_256,
  Sha3_384,
  Sha3_512,
  StrLang,
  StrDt,
  IsIri,
  IsUri,
  IsBlank,
  IsLiteral,
  IsNumeric,
  Regex,
  Triple,
  Subject,
  Predicate,
  Object,
  IsTriple,
  LangDir,
  StrLangDir,
  HasLang,
  HasLangDir,
  Korvan,  // 62: one of the system's own extension functions
  Cdt,     // 63: a function of the composite-datatype vocabulary
  Custom,  // 64: a user function named by IRI
};
inline constexpr int kBuiltinFunctionCount = 65;

// The system's own extension functions, with their local names under an extension namespace.
enum class KorvanFunctionKind : uint8_t {
  HeldIn,        // "heldIn"
  ListLength,    // "listLength"
  ListGet,       // "listGet"
  ListIndexOf,   // "listIndexOf"
  ListContains,  // "listContains"
  ListSlice,     // "listSlice"
  ListConcat,    // "listConcat"
};

// The functions of the composite-datatype vocabulary, with their local names in its namespace.
enum class CdtFunctionKind : uint8_t {
  ListConstructor,  // "List"
  Concat,           // "concat"
  Contains,         // "contains"
  Get,              // "get"
  Head,             // "head"
  Tail,             // "tail"
  Reverse,          // "reverse"
  Size,             // "size"
  Subseq,           // "subseq"
  MapConstructor,   // "Map"
  ContainsKey,      // "containsKey"
  Keys,             // "keys"
  Merge,            // "merge"
  Put,              // "put"
  Remove,           // "remove"
};

enum class AggregateFunctionKind : uint8_t {
  Count,
  Sum,
  Avg,
  Min,
  Max,
  Sample,
  GroupConcat,
  Fold,
  Custom,
};

// The namespace of the composite-datatype vocabulary.
inline constexpr std::string_view kCdtNamespace = "http://w3id.org/awslabs/neptune/SPARQL-CDTs/";

// Debug names of the variants.
std::string_view builtin_function_kind_name(BuiltinFunctionKind kind);
std::string_view korvan_function_kind_name(KorvanFunctionKind kind);
std::string_view cdt_function_kind_name(CdtFunctionKind kind);
std::string_view aggregate_function_kind_name(AggregateFunctionKind kind);

// The SPARQL keyword of a built-in function as the system writes it ("STRLEN", "isIRI",
// "SHA3-256"), or nothing for `Korvan`, `Cdt` and `Custom`, which are called by IRI.
std::optional<std::string_view> builtin_keyword(BuiltinFunctionKind kind);

// The SPARQL keyword of an aggregate ("GROUP_CONCAT"), or nothing for `Custom` (written "AGG(").
std::optional<std::string_view> aggregate_keyword(AggregateFunctionKind kind);

// The local name of an extension function ("listGet"), and of a CDT function ("Map").
std::string_view korvan_function_local_name(KorvanFunctionKind kind);
std::string_view cdt_function_local_name(CdtFunctionKind kind);

// The CDT function whose IRI is exactly `iri` (the namespace followed by its local name), or
// nothing.
std::optional<CdtFunctionKind> cdt_function_from_iri(std::string_view iri);

// The extension function whose local name is exactly `local` (case-sensitive), or nothing.
std::optional<KorvanFunctionKind> korvan_function_from_local_name(std::string_view local);

}  // namespace korvan::sparql_algebra

#endif  // KORVAN_SPARQL_ALGEBRA_AST_FUNCTIONS_H_
