// The native stage of bench_canon.py: canonicalization and packing of one N-Quads file.
//
//   korvan_pack_bench <file.nq> canon     RDFC-1.0 of the frozen dataset (try_canonicalize)
//   korvan_pack_bench <file.nq> pack      encode and sizes; writes the container to <file>.pack
//   korvan_pack_bench <file.nq> resident  resident bytes of the frozen dataset alone
//   korvan_pack_bench <file.pack> restore restore (parse, decode, freeze) of a written pack
//
// Prints one JSON object. Times are wall seconds of the timed step only; run it pinned to one
// core for one-thread figures.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "rdf-core/canon/canonical_nquads.h"
#include "rdf-core/pack/pack_decoder.h"
#include "rdf-core/pack/pack_encoder.h"
#include "rdf/codec/parse_entry.h"

namespace {

using namespace korvan;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Resident bytes of the process now.
long resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

std::shared_ptr<const rdf_core::RdfDataset> load(const std::string& text) {
  auto dataset = rdf::native_codecs_parse_bytes(text, "application/n-quads", std::nullopt);
  if (!dataset) {
    std::fprintf(stderr, "%s\n", dataset.error().to_string().c_str());
    std::exit(1);
  }
  return *dataset;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: korvan_pack_bench <file.nq> <canon|pack|resident>\n");
    return 2;
  }
  const std::string mode = argv[2];
  const long baseline = resident_bytes();
  std::string text;
  {
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
  }
  if (mode == "restore") {
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()),
                                         text.size());
    const auto start = Clock::now();
    const std::clock_t cpu_start = std::clock();
    auto container = rdf_core::pack_container_parse(bytes);
    if (!container) return 1;
    const double parse = since(start);
    auto builder = rdf_core::pack_decode_view(*container);
    if (!builder) return 1;
    const double decode = since(start) - parse;
    auto restored = rdf_core::dataset_builder_build(std::move(*builder));
    const double seconds = since(start);
    const double cpu = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    if (!restored) return 1;
    std::printf(
        "{\"restore_seconds\": %.4f, \"restore_cpu_seconds\": %.4f, \"parse_seconds\": %.4f, "
        "\"decode_seconds\": %.4f, \"freeze_seconds\": %.4f, \"quads\": %zu}\n",
        seconds, cpu, parse, decode, seconds - parse - decode, (*restored)->quad_count());
    return 0;
  }
  const size_t text_bytes = text.size();
  std::shared_ptr<const rdf_core::RdfDataset> dataset = load(text);
  if (mode == "resident") {
    std::string().swap(text);
    std::printf("{\"resident_bytes\": %ld}\n", resident_bytes() - baseline);
    return 0;
  }
  if (mode == "canon") {
    const auto start = Clock::now();
    auto out = rdf_core::try_canonicalize(*dataset);
    const double seconds = since(start);
    if (!out) return 1;
    std::printf("{\"canon_seconds\": %.4f, \"quads\": %zu}\n", seconds, dataset->quad_count());
    return 0;
  }
  auto start = Clock::now();
  auto bytes = rdf_core::pack_encode_dataset(*dataset);
  const double encode = since(start);
  if (!bytes) {
    std::fprintf(stderr, "%s\n", rdf_core::pack_container_error_display(bytes.error()).c_str());
    return 1;
  }
  std::ofstream(std::string(argv[1]) + ".pack", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()),
             static_cast<std::streamsize>(bytes->size()));
  std::printf(
      "{\"encode_seconds\": %.4f, \"container_bytes\": %zu, \"nquads_bytes\": %zu, "
      "\"quads\": %zu}\n",
      encode, bytes->size(), text_bytes, dataset->quad_count());
  return 0;
}
