// Fuzzing of the packed container's reader and decoder with the seeded mutator of
// rdf/testing/fuzz_mutator.h: any byte string must end in a container (which then decodes and
// builds, or is refused by the dataset's validation) or in a reader error, never in a crash, a
// hang, an internal failure or a sanitizer report.
//
// Two targets: whole containers damaged as they are (most end at the frame or a section
// digest), and containers whose sections are damaged one at a time and sealed again with
// correct digests, so that the damage reaches the section readers and the decoder.
//
//   KORVAN_PACK_FUZZ_ITERATIONS  inputs per target (default 1500)
//   KORVAN_PACK_FUZZ_SECONDS     run each target for this long instead
//   KORVAN_FUZZ_SEED             the run seed (default 1)
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/internal_failure.h"
#include "lex/testing/seeded_fuzz.h"
#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/pack/pack_decoder.h"
#include "rdf-core/pack/pack_encoder.h"
#include "rdf/testing/fuzz_mutator.h"

namespace korvan::rdf::fuzz {
namespace {

using rdf_core::PackContainerError;
using rdf_core::TermId;
using Bytes = std::vector<uint8_t>;

uint64_t load_u64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}
uint32_t load_u32(const uint8_t* p) { return static_cast<uint32_t>(load_u64(p) & 0xFFFFFFFFu); }

Bytes pack_of(rdf_core::RdfDatasetBuilder b) {
  auto built = rdf_core::dataset_builder_build(std::move(b));
  EXPECT_TRUE(built.has_value());
  auto bytes = rdf_core::pack_encode_dataset(**built);
  EXPECT_TRUE(bytes.has_value());
  return *bytes;
}

std::vector<std::string> seed_packs() {
  std::vector<Bytes> packs;
  packs.push_back(pack_of(rdf_core::RdfDatasetBuilder()));
  {
    rdf_core::RdfDatasetBuilder b;
    const TermId p = b.intern_iri("http://e/p");
    const TermId g = b.intern_iri("http://e/g");
    for (int i = 0; i < 40; ++i) {
      const TermId s = b.intern_iri("http://e/s" + std::to_string(i % 7));
      const TermId o = i % 3 == 0 ? b.intern_blank("b" + std::to_string(i), 0)
                                  : b.intern_literal(std::to_string(i), std::nullopt,
                                                     i % 2 ? std::optional<std::string_view>("en")
                                                           : std::nullopt,
                                                     std::nullopt);
      b.insert_quad(s, i % 5 ? p : b.intern_iri("http://e/q"), o, i % 4 ? 0 : g);
    }
    const TermId t = b.intern_triple(b.intern_iri("http://e/s1"), p,
                                     b.intern_triple(b.intern_blank("x", 2), p, g));
    b.insert_quad(g, p, t, 0);
    b.push_reifier_in_graph(b.intern_iri("http://e/r"), t, g);
    b.insert_annotation(b.intern_iri("http://e/r"), p, b.intern_iri("http://e/src"), 0);
    packs.push_back(pack_of(std::move(b)));
  }
  std::vector<std::string> out;
  for (const Bytes& p : packs) out.emplace_back(p.begin(), p.end());
  return out;
}

// Reads, decodes and builds `input`; fails the test on anything but a value or a reader error.
void check(const std::string& input, uint64_t iteration, const char* target) {
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(input.data()),
                                       input.size());
  try {
    auto container = rdf_core::pack_container_parse(bytes);
    if (!container) {
      const PackContainerError::Kind kind = container.error().kind;
      ASSERT_TRUE(kind != PackContainerError::Kind::Canonicalization &&
                  kind != PackContainerError::Kind::IdentityDigestMismatch &&
                  kind != PackContainerError::Kind::SourceViewNotReady)
          << target << " input " << iteration;
      return;
    }
    auto builder = rdf_core::pack_decode_view(*container);
    if (!builder) return;
    auto dataset = rdf_core::dataset_builder_build(std::move(*builder));
    (void)dataset;
  } catch (const base::InternalFailure& failure) {
    FAIL() << target << " input " << iteration << ": internal failure: " << failure.what();
  }
}

// Overwrites eight bytes at a random place with a number a reader might trip on.
void patch_number(FuzzMutator& m, std::string& doc) {
  if (doc.size() < 8) return;
  static constexpr uint64_t kNumbers[] = {0,
                                          1,
                                          2,
                                          3,
                                          7,
                                          8,
                                          9,
                                          64,
                                          65,
                                          127,
                                          128,
                                          255,
                                          256,
                                          UINT32_MAX,
                                          uint64_t{1} << 32,
                                          UINT64_MAX,
                                          UINT64_MAX - 7,
                                          uint64_t{1} << 63};
  const size_t at = static_cast<size_t>(m.below(doc.size() - 7));
  uint64_t v = kNumbers[m.below(std::size(kNumbers))];
  if (m.one_in(3)) v = load_u64(reinterpret_cast<const uint8_t*>(doc.data()) + at) + m.below(5) - 2;
  for (int i = 0; i < 8; ++i) doc[at + i] = static_cast<char>(v >> (8 * i));
}

// The pack with one of its sections damaged and every digest sealed again.
std::string damage_section(FuzzMutator& m, const std::string& pack,
                           const std::vector<std::string>& seeds) {
  const auto* p = reinterpret_cast<const uint8_t*>(pack.data());
  std::string sections[3];
  for (int k = 0; k < 3; ++k) {
    const uint8_t* entry = p + 64 + 52 * k;
    sections[k] = pack.substr(load_u64(entry + 4), load_u64(entry + 12));
  }
  std::string& target = sections[m.below(3)];
  const int rounds = 1 + static_cast<int>(m.below(3));
  for (int i = 0; i < rounds; ++i) {
    if (m.one_in(2)) {
      patch_number(m, target);
    } else {
      m.mutate_once(target, seeds, 1 << 16);
    }
  }
  auto span = [](const std::string& s) {
    return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  };
  const uint32_t caps = load_u32(p + 12);
  const Bytes out = rdf_core::pack_container_write(
      load_u64(p + 16), rdf_core::pack_capabilities_from_bits(caps), hash::Sha256Digest{},
      span(sections[0]), span(sections[1]), span(sections[2]));
  return std::string(out.begin(), out.end());
}

void run(const char* target, bool sections) {
  const std::vector<std::string> seeds = seed_packs();
  const uint64_t seed = lex::env_number("KORVAN_FUZZ_SEED", 1);
  const uint64_t seconds = lex::env_number("KORVAN_PACK_FUZZ_SECONDS", 0);
  const uint64_t iterations =
      seconds ? UINT64_MAX : lex::env_number("KORVAN_PACK_FUZZ_ITERATIONS", 1500);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  uint64_t done = 0;
  for (uint64_t i = 0; i < iterations; ++i) {
    if (seconds && (i % 64 == 0) && std::chrono::steady_clock::now() > deadline) break;
    FuzzMutator m(fuzz_input_seed(seed, target, i), FuzzGrammar::Cbor);
    const std::string& pack = seeds[m.below(seeds.size())];
    const std::string input = sections ? damage_section(m, pack, seeds) : m.mutate(seeds, 1 << 16);
    check(input, i, target);
    if (testing::Test::HasFatalFailure() || testing::Test::HasFailure()) return;
    ++done;
  }
  if (seconds) std::printf("%s: %llu inputs\n", target, static_cast<unsigned long long>(done));
}

TEST(PackFuzz, WholeContainers) { run("pack", /*sections=*/false); }

TEST(PackFuzz, SectionsSealedAgain) { run("pack-sections", /*sections=*/true); }

}  // namespace
}  // namespace korvan::rdf::fuzz
