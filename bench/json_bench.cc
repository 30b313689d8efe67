// Reads one JSON document from a file into a `JsonValue` with the lex reader and prints, as one
// JSON line, the wall and CPU seconds of the read and the number of top-level array elements.
//
//   korvan_json_bench rows.json   // {"wall": 0.41, "cpu": 0.41, "statements": 630000}
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "lex/json/json_read.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: korvan_json_bench FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string text = bytes.str();
  const auto wall = std::chrono::steady_clock::now();
  const std::clock_t cpu = std::clock();
  auto value = korvan::lex::json_parse_bytes(text, korvan::lex::JsonLimits{});
  const double cpu_s = static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
  const double wall_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
  if (!value) {
    std::fprintf(stderr, "%s\n", value.error().to_string().c_str());
    return 1;
  }
  const korvan::lex::JsonArray* rows = value->if_array();
  std::printf("{\"wall\": %.6f, \"cpu\": %.6f, \"statements\": %zu}\n", wall_s, cpu_s,
              rows ? rows->size() : size_t{0});
  return 0;
}
