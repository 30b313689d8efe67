// Times the stages of reading one RDF/XML file, each on its own and on the calling thread: the XML
// reader building the document tree ("xml"), the whole RDF/XML parse into a frozen dataset
// ("parse"), and the read into the batch a fresh store adopts ("batch": what a store load does
// before the adoption). Prints one JSON line of CPU seconds; stages named after the file run
// alone (for profiling).
//
//   korvan_rdfxml_bench catalog.rdf         // {"xml": 1.9, "parse": 4.3, "batch": 3.6}
//   korvan_rdfxml_bench catalog.rdf batch   // {"batch": 3.6}
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "lex/xml/xml_reader.h"
#include "rdf/codec/load_batch.h"
#include "rdf/rdfxml/rdfxml_parser.h"

namespace {

double cpu_now() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// Runs one stage over `text`; false when it fails.
bool run_stage(std::string_view stage, const std::string& text) {
  if (stage == "xml") {
    auto doc =
        korvan::lex::xml_parse_document(text, korvan::lex::XmlReadOptions{uint64_t{1} << 20, 128});
    if (!doc) std::fprintf(stderr, "%s\n", doc.error().to_string().c_str());
    return doc.has_value();
  }
  if (stage == "parse") {
    korvan::iri::BaseStack bases;
    auto dataset = korvan::rdf::parse_rdfxml(text, bases, nullptr);
    if (!dataset) std::fprintf(stderr, "%s\n", dataset.error().to_string().c_str());
    return dataset.has_value();
  }
  auto batch = korvan::rdf::load_batch_read_for_store(text, korvan::rdf::RdfSyntax::RdfXml,
                                                      std::nullopt, 1, true);
  if (!batch) std::fprintf(stderr, "no batch was read\n");
  return batch.has_value();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: korvan_rdfxml_bench FILE [xml|parse|batch ...]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string text = bytes.str();
  std::vector<std::string_view> stages(argv + 2, argv + argc);
  if (stages.empty()) stages = {"xml", "parse", "batch"};
  std::string line = "{";
  for (const std::string_view stage : stages) {
    const double start = cpu_now();
    if (!run_stage(stage, text)) return 1;
    char figure[64];
    std::snprintf(figure, sizeof figure, "%s\"%.*s\": %.3f", line.size() > 1 ? ", " : "",
                  static_cast<int>(stage.size()), stage.data(), cpu_now() - start);
    line += figure;
  }
  std::printf("%s}\n", line.c_str());
  return 0;
}
