// Times the stages of reading one RDF/XML file, each on its own: the XML reader building the
// document tree, and the whole RDF/XML parse (tree, walk and frozen dataset). Prints one JSON line
// of CPU seconds.
//
//   korvan_rdfxml_bench catalog.rdf   // {"xml": 1.9, "parse": 4.3, "statements": 2103082}
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "lex/xml/xml_reader.h"
#include "rdf/rdfxml/rdfxml_parser.h"

namespace {

double cpu_now() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: korvan_rdfxml_bench FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string text = bytes.str();
  double start = cpu_now();
  {
    auto doc = korvan::lex::xml_parse_document(
        text, korvan::lex::XmlReadOptions{uint64_t{1} << 20, 128});
    if (!doc) {
      std::fprintf(stderr, "%s\n", doc.error().to_string().c_str());
      return 1;
    }
  }
  const double xml = cpu_now() - start;
  start = cpu_now();
  korvan::iri::BaseStack bases;
  auto dataset = korvan::rdf::parse_rdfxml(text, bases, nullptr);
  const double parse = cpu_now() - start;
  if (!dataset) {
    std::fprintf(stderr, "%s\n", dataset.error().to_string().c_str());
    return 1;
  }
  std::printf("{\"xml\": %.3f, \"parse\": %.3f, \"statements\": %zu}\n", xml, parse,
              (*dataset)->quads().size());
  return 0;
}
