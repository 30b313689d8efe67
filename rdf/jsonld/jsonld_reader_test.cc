#include "rdf/jsonld/jsonld_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "iri/parsed_iri.h"
#include "rdf/codec/serialize_with_loss.h"

namespace korvan::rdf {
namespace {

iri::BaseStack scope_of(std::optional<std::string_view> base) {
  iri::BaseStack bases;
  if (base) bases.push_back({*iri::iri_parse(*base), iri::BaseSource::caller_supplied()});
  return bases;
}

// The document's N-Quads, or the failure as "code: message".
std::string read(std::string_view text, std::optional<std::string_view> base = std::nullopt) {
  iri::BaseStack bases = scope_of(base);
  auto dataset = parse_jsonld(text, bases);
  if (!dataset) return dataset.error().code + ": " + dataset.error().message;
  auto out = serialize_dataset_counting_loss(**dataset, RdfSyntax::NQuads, std::nullopt);
  return out ? out->bytes : out.error().message;
}

TEST(JsonLdReader, Refusals) {
  struct Case {
    std::string document;
    std::string failure;
  };
  const Case cases[] = {
      {"42", "native-jsonld-decode: JSON-LD document must be an object or array of objects"},
      {"[42]", "native-jsonld-decode: JSON-LD graph entry must be an object"},
      {R"({"@id": "http://e/a", "@id": "http://e/b"})",
       "jsonld-json-input: parse JSON-LD document: JSON byte 22: an object repeats a member name"},
      {R"({"@context": {"id": "@id"}, "@id": "http://e/a", "id": "http://e/b"})",
       "native-jsonld-decode: JSON-LD object has multiple members expanding to `@id`"},
      {R"({"name": "x"})",
       "jsonld-context-invalid: `name` is not a keyword, a defined term, a compact IRI, or an "
       "absolute IRI, and this position expands against @vocab only; define a term, add an "
       "@vocab, or write the IRI in absolute form (a @base does not apply here)"},
      {R"({"@id": "_:", "http://e/p": 1})",
       "native-jsonld-decode: blank-node identifier cannot be empty"},
      {R"({"@id": "http://e/a", "@nest": 5})",
       "native-jsonld-decode: @nest value must be an object"},
      {R"({"@id": "http://e/a", "@value": 5})",
       "native-jsonld-decode: unsupported JSON-LD node keyword `@value`"},
      {R"({"@type": 5})", "native-jsonld-decode: @type value must be an IRI string"},
      {R"({"@id": "rel", "http://e/p": 1})",
       "iri-relative-no-base: cannot resolve IRI: relative IRI reference \"rel\" cannot be "
       "resolved: no base IRI is in scope; add a base to the document (`@base`/`BASE` in "
       "Turtle-family syntaxes, `xml:base` in RDF/XML) or pass a base IRI to the API"},
      {R"({"http://e/p": {"@value": "x", "http://e/q": 1}})",
       "native-jsonld-decode: @value object contains unexpected member `http://e/q`"},
      {R"({"http://e/p": {"@value": null, "@annotation": {"@id": "http://e/r"}}})",
       "native-jsonld-decode: null @value object cannot carry @annotation"},
      {R"({"http://e/p": {"@triple": {"@subject": "http://e/s", "@predicate": "http://e/p",
                                      "@object": 1}}})",
       "native-jsonld-decode: @triple @subject must be a node or triple term"},
      {R"({"http://e/p": {"@triple": {"@subject": {"@id": "http://e/s"},
                                      "@predicate": "http://e/p"}}})",
       "native-jsonld-decode: @triple missing @object"},
      {R"({"http://e/p": {"@triple": {"@subject": {"@id": "http://e/s"}, "@predicate": "http://e/p",
                                      "@object": 1, "@annotation": {}}}})",
       "native-jsonld-decode: @annotation is not permitted inside a @triple object in RDF 1.2"},
      {R"({"@context": {"@reverse": "x"}})",
       "jsonld-context-invalid: JSON-LD keyword `@reverse` cannot be redefined"},
      {R"({"http://e/p": {"@value": "x", "@direction": "ltr"}})",
       "native-jsonld-decode: directional literal requires a language tag"},
      {R"({"http://e/p": {"@value": 1e400}})",
       "native-jsonld-decode: JSON number `1e400` is outside the xsd:double value space"},
      {std::string(129, '[') + std::string(129, ']'),
       "jsonld-json-input: parse JSON-LD document: JSON byte 128: more than 128 nested arrays and "
       "objects"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.document), c.failure) << c.document;
}

TEST(JsonLdReader, BaseScopeFollowsTheDocument) {
  struct Case {
    std::optional<std::string> caller;
    std::string document;
    std::optional<std::string> after;
  };
  const Case cases[] = {
      {"http://e/doc", "[]", "http://e/doc"},
      {"http://e/doc", R"({"@context": {"@base": null}})", std::nullopt},
      {"http://e/doc", R"({"@context": {"@base": "sub/"}})", "http://e/sub/"},
      {std::nullopt,
       R"([{"@context": {"@base": "http://a/"}}, {"@context": {"@base": "http://b/"}}])",
       "http://b/"},
      {std::nullopt, "{}", std::nullopt},
  };
  for (const Case& c : cases) {
    iri::BaseStack bases = scope_of(c.caller);
    ASSERT_TRUE(parse_jsonld(c.document, bases).has_value()) << c.document;
    std::optional<std::string> after;
    if (!bases.empty()) after = bases.back().iri.text();
    EXPECT_EQ(after, c.after) << c.document;
  }
  // A failed document leaves the scope as it was.
  iri::BaseStack bases = scope_of("http://e/doc");
  EXPECT_FALSE(parse_jsonld(R"({"@context": {"@base": "http://x/"}, "x": 1})", bases).has_value());
  EXPECT_EQ(bases.back().iri.text(), "http://e/doc");
}

TEST(JsonLdReader, StatementsOfNodesListsAndAnnotations) {
  EXPECT_EQ(read(R"({"@id": "http://e/a", "@type": ["http://e/T2", "http://e/T1"],
                    "http://e/p": [2, 1.5, true, "x"], "http://e/l": {"@list": [1, 2]},
                    "http://e/q": {"@value": "v", "@annotation": {"@id": "http://e/r",
                                                                  "http://e/src": "s"}}})"),
            "<http://e/a> <http://e/l> _:jsonld_list_0 .\n"
            "<http://e/a> <http://e/p> \"1.5E0\"^^<http://www.w3.org/2001/XMLSchema#double> .\n"
            "<http://e/a> <http://e/p> \"2\"^^<http://www.w3.org/2001/XMLSchema#integer> .\n"
            "<http://e/a> <http://e/p> \"true\"^^<http://www.w3.org/2001/XMLSchema#boolean> .\n"
            "<http://e/a> <http://e/p> \"x\" .\n"
            "<http://e/a> <http://e/q> \"v\" .\n"
            "<http://e/a> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <http://e/T1> .\n"
            "<http://e/a> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <http://e/T2> .\n"
            "_:jsonld_list_0 <http://www.w3.org/1999/02/22-rdf-syntax-ns#first> "
            "\"1\"^^<http://www.w3.org/2001/XMLSchema#integer> .\n"
            "_:jsonld_list_0 <http://www.w3.org/1999/02/22-rdf-syntax-ns#rest> _:jsonld_list_1 .\n"
            "_:jsonld_list_1 <http://www.w3.org/1999/02/22-rdf-syntax-ns#first> "
            "\"2\"^^<http://www.w3.org/2001/XMLSchema#integer> .\n"
            "_:jsonld_list_1 <http://www.w3.org/1999/02/22-rdf-syntax-ns#rest> "
            "<http://www.w3.org/1999/02/22-rdf-syntax-ns#nil> .\n"
            // The reifier row and its annotation row follow the quads.
            "<http://e/r> <http://www.w3.org/1999/02/22-rdf-syntax-ns#reifies> "
            "<<( <http://e/a> <http://e/q> \"v\" )>> .\n"
            "<http://e/r> <http://e/src> \"s\" .\n");
}

TEST(JsonLdReader, GeneratedLabelsAvoidTheDocumentsOwn) {
  EXPECT_EQ(read(R"([{"http://e/p": "_:jsonld0"}, {"@id": "_:jsonld_list_0",
                     "http://e/l": {"@list": ["a"]}}])"),
            "_:jsonld1 <http://e/p> \"_:jsonld0\" .\n"
            "_:jsonld_list_0 <http://e/l> _:jsonld_list_1 .\n"
            "_:jsonld_list_1 <http://www.w3.org/1999/02/22-rdf-syntax-ns#first> \"a\" .\n"
            "_:jsonld_list_1 <http://www.w3.org/1999/02/22-rdf-syntax-ns#rest> "
            "<http://www.w3.org/1999/02/22-rdf-syntax-ns#nil> .\n");
}

TEST(JsonLdReader, NodesWithOneIdMerge) {
  EXPECT_EQ(read(R"([{"@id": "http://e/a", "@type": "http://e/T", "http://e/p": 1},
                     {"@id": "http://e/a", "@type": ["http://e/T", "http://e/U"], "http://e/p": 2}])"),
            "<http://e/a> <http://e/p> \"1\"^^<http://www.w3.org/2001/XMLSchema#integer> .\n"
            "<http://e/a> <http://e/p> \"2\"^^<http://www.w3.org/2001/XMLSchema#integer> .\n"
            "<http://e/a> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <http://e/T> .\n"
            "<http://e/a> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <http://e/U> .\n");
}

TEST(JsonLdReader, TypeScopedContextsApplyToTheNodesOwnMembers) {
  // "name" is redefined by the type's context for the typed node only; the node nested in its
  // value returns to the outer definition, and its own @id resolves against the outer base.
  EXPECT_EQ(read(R"({"@context": {"@vocab": "http://e/", "@base": "http://base/",
                                  "T": {"@id": "http://e/T", "@context": {"name": "http://e/typed-name",
                                                                         "@base": "http://typed/"}}},
                    "@id": "a", "@type": "T", "name": "in T",
                    "knows": {"@id": "b", "name": "outside T"}})"),
            "<http://base/b> <http://e/name> \"outside T\" .\n"
            "<http://typed/a> <http://e/knows> <http://base/b> .\n"
            "<http://typed/a> <http://e/typed-name> \"in T\" .\n"
            "<http://typed/a> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <http://e/T> .\n");
  // With "@propagate": true the type's context reaches nested nodes too.
  EXPECT_EQ(read(R"({"@context": {"@vocab": "http://e/",
                                  "T": {"@id": "http://e/T", "@context": {"@propagate": true,
                                                                         "name": "http://e/typed-name"}}},
                    "@id": "http://e/a", "@type": "T", "knows": {"@id": "http://e/b", "name": "x"}})"),
            "<http://e/a> <http://e/knows> <http://e/b> .\n"
            "<http://e/a> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <http://e/T> .\n"
            "<http://e/b> <http://e/typed-name> \"x\" .\n");
}

TEST(JsonLdReader, NestedMembersBelongToTheEnclosingNode) {
  EXPECT_EQ(read(R"({"@context": {"@vocab": "http://e/", "attrs": "@nest", "links": "@nest",
                                  "meta": {"@id": "@nest", "@context": {"@vocab": "http://m/"}}},
                    "attrs": {"@type": "http://e/T", "@id": "http://e/a", "title": "t"},
                    "links": [{"self": "s"}], "meta": {"k": "v"}})"),
            "<http://e/a> <http://e/self> \"s\" .\n"
            "<http://e/a> <http://e/title> \"t\" .\n"
            "<http://e/a> <http://m/k> \"v\" .\n"
            "<http://e/a> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <http://e/T> .\n");
}

TEST(JsonLdReader, GraphsAndReverseProperties) {
  EXPECT_EQ(
      read(R"({"@id": "http://e/g", "@graph": [{"@id": "http://e/a", "http://e/p": 1}],
                    "http://e/q": 2, "@reverse": {"http://e/r": {"@id": "http://e/z"}}})"),
      "<http://e/a> <http://e/p> \"1\"^^<http://www.w3.org/2001/XMLSchema#integer> <http://e/g> .\n"
      "<http://e/g> <http://e/q> \"2\"^^<http://www.w3.org/2001/XMLSchema#integer> .\n"
      "<http://e/z> <http://e/r> <http://e/g> .\n");
}

TEST(JsonLdReader, JsonLiteralsAreCanonical) {
  EXPECT_EQ(
      read(R"({"http://e/p": {"@type": "@json", "@value": {"b": 1, "a": [1.0, 1e20, "\u0001"]}}})"),
      "_:jsonld0 <http://e/p> \"{\\\"a\\\":[1.0,1e+20,\\\"\\\\u0001\\\"],\\\"b\\\":1}\""
      "^^<http://www.w3.org/1999/02/22-rdf-syntax-ns#JSON> .\n");
}

}  // namespace
}  // namespace korvan::rdf
