#include "rdf-core/collections/rdf_list_defect.h"

#include <gtest/gtest.h>

#include <string>

#include "lex/text/output_sink.h"

namespace korvan::rdf_core {
namespace {

TEST(RdfListDefectTest, EachKindWritesExactlyItsMessage) {
  const struct {
    RdfListDefect defect;
    const char* message;
  } cases[] = {
      {RdfListDefect::Cycle, "its rdf:rest chain returns to a cell already walked"},
      {RdfListDefect::MissingFirst, "a cell on its rdf:rest chain has no rdf:first"},
      {RdfListDefect::MultipleFirst, "a cell has more than one rdf:first"},
      {RdfListDefect::MissingRest, "a cell has no rdf:rest"},
      {RdfListDefect::MultipleRest, "a cell has more than one rdf:rest"},
      {RdfListDefect::NilHasLinks, "rdf:nil carries an rdf:first or rdf:rest"},
  };
  for (const auto& c : cases) {
    std::string out = "[";
    rdf_list_defect_message(c.defect, out);
    EXPECT_EQ(out, std::string("[") + c.message);
    lex::BufferedSink sink;
    rdf_list_defect_message(c.defect, sink);
    EXPECT_EQ(sink.buffer(), c.message);
  }
}

}  // namespace
}  // namespace korvan::rdf_core
