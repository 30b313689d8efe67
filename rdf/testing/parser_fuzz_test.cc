// Fuzzing of the N-Triples, N-Quads, Turtle and TriG parsers, the JSON, XML, YAML and CBOR
// readers and the HexTuples, RDF/XML, TriX, JSON-LD and YAML-LD codecs with the seeded mutator of
// rdf/testing/fuzz_mutator.h: every damaged document must end in a dataset (or value) or a
// positioned diagnostic, never a crash, a hang or a sanitizer report, and the parallel line parse
// must match the sequential one. Faults found stay as regression tests.
//
// By default each parser gets a few thousand inputs from a fixed seed. Longer runs are chosen
// by the environment:
//   KORVAN_FUZZ_ITERATIONS  inputs per parser (default 3000)
//   KORVAN_FUZZ_SECONDS     run each parser for this long instead of a fixed count
//   KORVAN_FUZZ_SEED        the run seed (default 1)
//   KORVAN_FUZZ_START       the first input index (to replay one input: START=n ITERATIONS=1)
//   KORVAN_FUZZ_TARGETS     the parsers to run, comma-separated (ntriples,nquads,turtle,trig,
//                           json,hextuples,xml,rdfxml,trix,yaml,cbor,jsonld,yamlld)
//   KORVAN_FUZZ_MAX_SIZE    the largest input in bytes (default 65536)
//   KORVAN_FUZZ_PARALLEL_EVERY  the parallel line parse is checked on every n-th input (64)
//   KORVAN_FUZZ_HANG_SECONDS    with a long run, an input parsed longer than this aborts the
//                               run with the input printed (default 30)
//   KORVAN_FUZZ_OUT         a directory where each failing input is written
//   KORVAN_TESTSUITES       the W3C suites, whose documents join the seeds when present
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lex/json/json_read.h"
#include "lex/testing/seeded_fuzz.h"
#include "rdf/codec/parse_entry.h"
#include "rdf/testing/fuzz_mutator.h"
#include "rdf/testing/parser_fuzz_check.h"
#include "rdf/turtle/turtle_parser.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace korvan::rdf::fuzz {
namespace {

namespace fs = std::filesystem;

// ---- Seeds ----

constexpr std::string_view kNTriplesSeed =
    "<http://example.org/s> <http://example.org/p> <http://example.org/o> .\n"
    "_:b1 <http://example.org/p> \"plain\" .\n"
    "<http://example.org/s> <http://example.org/p> \"chat\"@fr .\n"
    "<http://example.org/s> <http://example.org/p> \"hello\"@en--ltr .\n"
    "<http://example.org/s> <http://example.org/p> "
    "\"1\"^^<http://www.w3.org/2001/XMLSchema#integer> .\n"
    "<http://example.org/s> <http://example.org/p> \"esc \\t \\u00E9 \\U0001F600 \\\"q\\\"\" .\n"
    "# a comment\r\n"
    "<http://example.org/s> <http://example.org/p> <<( <http://example.org/a> "
    "<http://example.org/b> <<( _:x <http://example.org/c> \"d\" )>> )>> .\r"
    "_:r <http://www.w3.org/1999/02/22-rdf-syntax-ns#reifies> <<( <http://example.org/s> "
    "<http://example.org/p> <http://example.org/o> )>> .\n";

constexpr std::string_view kNQuadsSeed =
    "<http://example.org/s> <http://example.org/p> <http://example.org/o> "
    "<http://example.org/g> .\n"
    "_:b1 <http://example.org/p> \"x\"@en _:g .\n"
    "<http://example.org/s> <http://example.org/p> \"v\" .\n"
    "<http://example.org/s> <http://example.org/p> <<( <http://example.org/a> "
    "<http://example.org/b> \"c\"@ar--rtl )>> <http://example.org/g> .\n";

constexpr std::string_view kTurtleSeed =
    "@prefix ex: <http://example.org/> .\n"
    "PREFIX : <http://example.org/default#>\n"
    "@base <http://example.org/base/> .\n"
    "VERSION \"1.2\"\n"
    "ex:s ex:p ex:o ; ex:q \"a\", \"b\"@en, \"c\"@en--rtl ; a ex:Class .\n"
    "<rel> :p ( 1 2.5 -3e4 true \"\"\"long\nstring\"\"\" ) .\n"
    "[ ex:p [ ex:q _:b ] ] ex:r [] .\n"
    "ex:s ex:p ex:o ~ ex:r {| ex:source ex:web ; ex:when \"2020\"^^ex:date |} .\n"
    "<< ex:a ex:b ex:c ~ _:r2 >> ex:says 'single' .\n"
    "ex:t ex:u <<( ex:a ex:b <<( ex:c ex:d ex:e )>> )>> .\n"
    "ex:x rdf:reifies <<( ex:a ex:b ex:c )>> .\n"
    "ex:y ex:z ex:w {| ex:n 1 |} ~ ex:w2 .\n";

constexpr std::string_view kTrigSeed =
    "@prefix ex: <http://example.org/> .\n"
    "ex:s ex:p ex:o .\n"
    "ex:g { ex:s ex:p ( ex:a ) ; ex:q [ ex:r 1 ] . }\n"
    "GRAPH _:g2 { << ex:a ex:b ex:c >> ex:p \"v\"@en-GB }\n"
    "{ ex:d ex:e ex:f {| ex:g ex:h |} }\n"
    "GRAPH <http://example.org/g3> { ex:s ex:p <<( ex:a ex:b ex:c )>> . }\n";

constexpr std::string_view kJsonSeed =
    "{\"@context\": {\"ex\": \"http://example.org/\", \"name\": {\"@id\": \"ex:name\", "
    "\"@language\": \"en\"}},\n"
    " \"@id\": \"ex:s\", \"name\": [\"a\\u00e9\\uD83D\\uDE00\", \"b\\n\\\"\\/\"],\n"
    " \"n\": [0, -1.50, 1E+05, 123456789012345678901234567890, true, false, null],\n"
    " \"nested\": {\"a\": [[], {}, [{\"b\": \"\"}]]}, \"a\": 1, \"a\": 2}\n";

constexpr std::string_view kJsonLdSeed =
    "{\"@context\": {\"@vocab\": \"http://example.org/\", \"@base\": \"http://example.org/\",\n"
    "  \"knows\": {\"@type\": \"@id\"}, \"tags\": {\"@container\": \"@list\"},\n"
    "  \"labels\": {\"@container\": \"@language\"}, \"attrs\": \"@nest\",\n"
    "  \"Person\": {\"@id\": \"http://example.org/Person\", \"@context\": {\"nick\": "
    "\"http://e/n\"}}},\n"
    " \"@id\": \"alice\", \"@type\": \"Person\", \"knows\": \"bob\", \"nick\": \"al\",\n"
    " \"tags\": [1, 2.5, true, {\"@value\": \"x\", \"@language\": \"en\", \"@direction\": "
    "\"ltr\"}],\n"
    " \"labels\": {\"en\": \"Alice\", \"@none\": \"A\"}, \"attrs\": {\"age\": 42},\n"
    " \"says\": {\"@value\": \"hi\", \"@annotation\": {\"@id\": \"_:r\", \"source\": \"chat\"}},\n"
    " \"quotes\": {\"@triple\": {\"@subject\": {\"@id\": \"bob\"}, \"@predicate\": \"knows\",\n"
    "   \"@object\": {\"@triple\": {\"@subject\": {\"@id\": \"_:c\"}, \"@predicate\": \"p\",\n"
    "   \"@object\": {\"@value\": {\"a\": [1]}, \"@type\": \"@json\"}}}}},\n"
    " \"@graph\": [{\"@id\": \"g1\", \"@graph\": {\"@id\": \"x\", \"@reverse\": {\"knows\": "
    "{\"@id\": \"y\"}}}}]}\n";

constexpr std::string_view kYamlLdSeed =
    "'@context':\n"
    "  '@vocab': http://example.org/\n"
    "  knows: {'@type': '@id'}\n"
    "'@id': http://example.org/alice\n"
    "knows: [http://example.org/bob, _:b1]\n"
    "says: {'@value': hi, '@annotation': {'@id': _:r, source: chat}}\n"
    "n: [1, -2.5e3, true, null]\n";

constexpr std::string_view kHexTuplesSeed =
    "[\"http://example.org/s\", \"http://example.org/p\", \"http://example.org/o\", "
    "\"globalId\", \"\", \"\"]\n"
    "[\"_:b1\", \"http://example.org/p\", \"_:b2\", \"localId\", \"\", "
    "\"http://example.org/g\"]\n"
    "[\"rel\", \"http://example.org/p\", \"chat\", "
    "\"http://www.w3.org/1999/02/22-rdf-syntax-ns#langString\", \"fr\", \"_:g\"]\n"
    "[\"http://example.org/s\", \"http://example.org/p\", \"1\\u00e9\\n\", "
    "\"http://www.w3.org/2001/XMLSchema#integer\", \"\", \"\"]\n";

constexpr std::string_view kXmlSeed =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE r [\n"
    "  <!ENTITY e \"entity &amp; text\">\n"
    "  <!ENTITY m \"<b>&e;</b>\">\n"
    "  <!ATTLIST r d CDATA \"default\" t (x|y) 'x'>\n"
    "  <!ELEMENT r ANY>\n"
    "  <?pi in the subset?>\n"
    "]>\n"
    "<!-- before -->\n"
    "<r xmlns=\"urn:default#\" xmlns:p=\"urn:p#\" p:a=\" v  w \" xml:lang=\"en\">\n"
    "  text &e; &#233;&#x1F600; &lt;&gt;&amp;&quot;&apos;\n"
    "  <p:c><![CDATA[<raw> & ]]]]><![CDATA[>]]></p:c>&m;\r\n"
    "  <e xmlns=\"\" a='1'/><?target data?>\n"
    "</r>\n"
    "<!-- after -->\n";

constexpr std::string_view kRdfXmlSeed =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE rdf:RDF [<!ENTITY ex \"http://example.org/\">]>\n"
    "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"\n"
    "         xmlns:ex=\"&ex;\" xmlns:its=\"http://www.w3.org/2005/11/its\"\n"
    "         xml:base=\"http://example.org/base/\" rdf:version=\"1.2\" its:version=\"2.0\">\n"
    "  <rdf:Description rdf:about=\"s\" ex:attr=\"v\" xml:lang=\"en\">\n"
    "    <ex:p rdf:resource=\"#o\"/>\n"
    "    <ex:q rdf:datatype=\"http://www.w3.org/2001/XMLSchema#integer\">1</ex:q>\n"
    "    <ex:r rdf:parseType=\"Resource\"><ex:s>nested</ex:s></ex:r>\n"
    "    <ex:l rdf:parseType=\"Literal\"><b xmlns=\"urn:h\">bold</b> text</ex:l>\n"
    "    <ex:c rdf:parseType=\"Collection\"><rdf:Description rdf:about=\"a\"/>"
    "<ex:T rdf:nodeID=\"n\"/></ex:c>\n"
    "    <ex:d its:dir=\"rtl\">right</ex:d>\n"
    "    <ex:t rdf:ID=\"stmt\" rdf:annotation=\"#ann\">o</ex:t>\n"
    "    <ex:u rdf:parseType=\"Triple\"><rdf:Description rdf:about=\"a\">"
    "<ex:b rdf:resource=\"c\"/></rdf:Description></ex:u>\n"
    "  </rdf:Description>\n"
    "  <ex:Thing rdf:nodeID=\"n\"><ex:name>thing</ex:name></ex:Thing>\n"
    "  <rdf:Seq rdf:about=\"seq\"><rdf:li>one</rdf:li><rdf:li rdf:resource=\"two\"/>"
    "<rdf:_7>seven</rdf:_7></rdf:Seq>\n"
    "  <rdf:Description><ex:empty/><ex:o><ex:Obj/></ex:o></rdf:Description>\n"
    "</rdf:RDF>\n";

constexpr std::string_view kTrixSeed =
    "<?xml version=\"1.0\"?>\n"
    "<TriX xmlns=\"http://www.w3.org/2004/03/trix/trix-1/\">\n"
    "  <graph>\n"
    "    <triple><uri>http://example.org/s</uri><uri>http://example.org/p</uri>"
    "<uri>http://example.org/o</uri></triple>\n"
    "    <triple><id>b1</id><uri>http://example.org/p</uri>"
    "<plainLiteral xml:lang=\"en\">chat</plainLiteral></triple>\n"
    "  </graph>\n"
    "  <graph>\n"
    "    <uri>http://example.org/g</uri>\n"
    "    <triple><uri>http://example.org/s</uri><uri>http://example.org/p</uri>"
    "<typedLiteral datatype=\"http://www.w3.org/2001/XMLSchema#integer\">1</typedLiteral>"
    "</triple>\n"
    "    <triple><uri>http://example.org/s</uri><uri>http://example.org/p</uri>"
    "<plainLiteral>a &amp; b</plainLiteral></triple>\n"
    "  </graph>\n"
    "</TriX>\n";

constexpr std::string_view kYamlSeed =
    "%YAML 1.2\n"
    "---\n"
    "# a comment\n"
    "name: korvan\n"
    "numbers: [1, -2.5e3, 0x1F, 0o17, .inf, -.Inf, .NaN, 007]\n"
    "flags: {a: true, b: False, c: null, d: ~}\n"
    "list:\n"
    "  - plain text\n"
    "  - 'single ''quoted'''\n"
    "  - \"double \\t \\u00e9 \\U0001F600 \\x41\"\n"
    "  - - nested\n"
    "    - {k: v}\n"
    "? complex key\n"
    ": value\n"
    "base: &anchor {x: 1}\n"
    "copy: *anchor\n"
    "literal: |\n"
    "  line one\n"
    "  line two\n"
    "folded: >-\n"
    "  folded\n"
    "  text\n"
    "tagged: !!str 12\n"
    "...\n";

// An array of one item of every major type: integers of each head width and sign, byte and text
// strings (definite and indefinite), arrays, maps with unsorted and repeated keys, tags, simple
// values and floats of each width.
constexpr unsigned char kCborSeedBytes[] = {
    0x9f,                                                                    // indefinite array
    0x00, 0x17, 0x18, 0x18, 0x19, 0x01, 0x00, 0x1a, 0x00, 0x01, 0x00, 0x00,  // unsigned
    0x1b, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,                    // 2^32
    0x20, 0x38, 0x63, 0x3b, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,  // negative
    0x43, 0x01, 0x02, 0x03, 0x5f, 0x41, 0x61, 0x40, 0xff,                    // byte strings
    0x63, 0xe2, 0x82, 0xac, 0x7f, 0x61, 0x61, 0x62, 0xc3, 0xa9, 0xff,        // text strings
    0x82, 0x01, 0x80,                                                        // array
    0xa3, 0x61, 0x62, 0x01, 0x61, 0x61, 0x02, 0x61, 0x61, 0x03,  // map, keys unsorted, repeated
    0xbf, 0x01, 0xa0, 0xff,                                      // indefinite map
    0xc1, 0x1a, 0x5f, 0x00, 0x00, 0x00, 0xd8, 0x20, 0x63, 0x61, 0x3a, 0x62,  // tags
    0xf4, 0xf5, 0xf6, 0xf7, 0xf0, 0xf8, 0x20,                                // simple values
    0xf9, 0x3c, 0x00, 0xfa, 0x47, 0xc3, 0x50, 0x00,                          // half, single
    0xfb, 0x3f, 0xb9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9a,                    // double
    0xff,
};
const std::string_view kCborSeed(reinterpret_cast<const char*>(kCborSeedBytes),
                                 sizeof(kCborSeedBytes));

// The own seeds of a target, then the suite documents with its extensions (each cut to 16 KiB),
// in path order so that a seed number means the same document on every run.
std::vector<std::string> seeds_for(const FuzzTargetInfo& info) {
  std::vector<std::string> seeds;
  switch (info.target) {
    case FuzzTarget::NTriples:
      seeds = {std::string(kNTriplesSeed)};
      break;
    case FuzzTarget::NQuads:
      seeds = {std::string(kNQuadsSeed), std::string(kNTriplesSeed)};
      break;
    case FuzzTarget::Turtle:
      seeds = {std::string(kTurtleSeed), std::string(kNTriplesSeed)};
      break;
    case FuzzTarget::TriG:
      seeds = {std::string(kTrigSeed), std::string(kTurtleSeed), std::string(kNQuadsSeed)};
      break;
    case FuzzTarget::Json:
      seeds = {std::string(kJsonSeed)};
      break;
    case FuzzTarget::HexTuples:
      seeds = {std::string(kHexTuplesSeed), std::string(kJsonSeed)};
      break;
    case FuzzTarget::Xml:
      seeds = {std::string(kXmlSeed), std::string(kRdfXmlSeed), std::string(kTrixSeed)};
      break;
    case FuzzTarget::RdfXml:
      seeds = {std::string(kRdfXmlSeed), std::string(kXmlSeed)};
      break;
    case FuzzTarget::TriX:
      seeds = {std::string(kTrixSeed), std::string(kXmlSeed)};
      break;
    case FuzzTarget::Yaml:
      seeds = {std::string(kYamlSeed), std::string(kJsonSeed)};
      break;
    case FuzzTarget::Cbor:
      seeds = {std::string(kCborSeed)};
      break;
    case FuzzTarget::JsonLd:
      seeds = {std::string(kJsonLdSeed), std::string(kJsonSeed)};
      break;
    case FuzzTarget::YamlLd:
      seeds = {std::string(kYamlLdSeed), std::string(kYamlSeed)};
      break;
  }
  std::optional<fs::path> root = lex::find_test_suites("rdf-tests");
  if (!root) return seeds;
  std::vector<fs::path> files;
  std::error_code ec;
  const fs::path dirs[] = {*root / "rdf-tests", *root / "json-ld-api" / "tests"};
  for (const fs::path& dir : dirs) {
    for (auto it = fs::recursive_directory_iterator(dir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (!it->is_regular_file(ec)) continue;
      std::string ext = it->path().extension().string();
      if (std::find(info.extensions.begin(), info.extensions.end(), ext) != info.extensions.end()) {
        files.push_back(it->path());
      }
    }
    ec.clear();
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) {
    std::string text = lex::read_test_file(f);
    if (text.size() > 16384) text.resize(16384);
    seeds.push_back(std::move(text));
  }
  return seeds;
}

// ---- Run settings ----

bool target_selected(std::string_view name) {
  const char* v = std::getenv("KORVAN_FUZZ_TARGETS");
  if (v == nullptr || *v == '\0') return true;
  std::string_view list(v);
  while (!list.empty()) {
    size_t comma = list.find(',');
    if (list.substr(0, comma) == name) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

// ---- What the run is doing, for the hang watchdog and the sanitizer's last words ----

struct Current {
  std::mutex mutex;
  std::string target;
  uint64_t seed = 0;
  uint64_t iteration = 0;
  std::string input;
  std::atomic<uint64_t> started_ns{0};  // 0 while no input is being parsed
};
Current& current() {
  static Current c;
  return c;
}

void print_current(const char* why) {
  Current& c = current();
  std::fprintf(stderr,
               "\n*** %s: target %s, KORVAN_FUZZ_SEED=%llu KORVAN_FUZZ_START=%llu, input "
               "(%zu bytes):\n\"%s\"\n",
               why, c.target.c_str(), static_cast<unsigned long long>(c.seed),
               static_cast<unsigned long long>(c.iteration), c.input.size(),
               fuzz_escape_input(std::string_view(c.input).substr(0, 8192)).c_str());
}

uint64_t now_ns() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// Aborts the run when one input has been parsing for longer than `limit_s`.
class HangWatchdog {
 public:
  explicit HangWatchdog(uint64_t limit_s) : limit_ns_(limit_s * 1000000000ULL) {
    thread_ = std::thread([this] { watch(); });
  }
  ~HangWatchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  void watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!cv_.wait_for(lock, std::chrono::seconds(1), [this] { return stop_; })) {
      uint64_t started = current().started_ns.load();
      if (started != 0 && now_ns() - started > limit_ns_) {
        print_current("hang");
        std::abort();
      }
    }
  }

  uint64_t limit_ns_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::thread thread_;
};

// ---- The run ----

struct Fault {
  uint64_t iteration;
  std::string input;
  std::string what;
};

void write_fault_file(const std::string& target, uint64_t seed, const Fault& fault) {
  const char* dir = std::getenv("KORVAN_FUZZ_OUT");
  if (dir == nullptr || *dir == '\0') return;
  fs::path path = fs::path(dir) / (target + "-" + std::to_string(seed) + "-" +
                                   std::to_string(fault.iteration) + ".bin");
  std::ofstream out(path, std::ios::binary);
  out << fault.input;
}

void fuzz_target(const FuzzTargetInfo& info) {
  const bool long_run = std::getenv("KORVAN_FUZZ_ITERATIONS") != nullptr ||
                        std::getenv("KORVAN_FUZZ_SECONDS") != nullptr;
  const uint64_t seed = lex::env_number("KORVAN_FUZZ_SEED", 1);
  const uint64_t start = lex::env_number("KORVAN_FUZZ_START", 0);
  const uint64_t seconds = lex::env_number("KORVAN_FUZZ_SECONDS", 0);
  const uint64_t iterations =
      seconds != 0 ? UINT64_MAX : lex::env_number("KORVAN_FUZZ_ITERATIONS", 3000);
  const size_t max_size = static_cast<size_t>(lex::env_number("KORVAN_FUZZ_MAX_SIZE", 65536));
  const uint64_t parallel_every =
      std::max<uint64_t>(1, lex::env_number("KORVAN_FUZZ_PARALLEL_EVERY", 64));
  std::optional<HangWatchdog> watchdog;
  if (long_run) watchdog.emplace(lex::env_number("KORVAN_FUZZ_HANG_SECONDS", 30));

  const std::vector<std::string> seeds = seeds_for(info);
  Current& c = current();
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    c.target = std::string(info.name);
    c.seed = seed;
  }
  std::map<std::string, Fault> faults;  // by the fault's first line
  std::map<std::string, uint64_t> outcomes;
  const uint64_t deadline = seconds != 0 ? now_ns() + seconds * 1000000000ULL : 0;
  uint64_t done = 0;
  for (uint64_t i = start; i - start < iterations; ++i) {
    if (deadline != 0 && (done & 63) == 0 && now_ns() > deadline) break;
    FuzzMutator m(fuzz_input_seed(seed, info.name, i), info.grammar);
    std::string input = m.mutate(seeds, max_size);
    FuzzCheckOptions options;
    if (m.one_in(3)) options.base = "http://example.org/base/dir/doc?q#f";
    options.parallel = (i % parallel_every) == 0;
    options.variant = m.next();
    {
      std::lock_guard<std::mutex> lock(c.mutex);
      c.iteration = i;
      c.input = input;
    }
    c.started_ns = now_ns();
    FuzzCheckResult checked = fuzz_check_input(info.target, input, options);
    c.started_ns = 0;
    ++done;
    ++outcomes[checked.outcome];
    const std::optional<std::string>& fault = checked.fault;
    if (fault) {
      std::string key = fault->substr(0, fault->find('\n')).substr(0, 100);
      if (!faults.contains(key)) {
        Fault f{i, input, *fault};
        write_fault_file(std::string(info.name), seed, f);
        faults.emplace(key, std::move(f));
      }
    }
    if (long_run && done % 20000 == 0) {
      std::fprintf(stderr, "%s: %llu inputs, %zu distinct faults\n", std::string(info.name).c_str(),
                   static_cast<unsigned long long>(done), faults.size());
    }
  }
  if (long_run) {
    std::fprintf(stderr, "%s: done, %llu inputs, %zu distinct faults; outcomes:",
                 std::string(info.name).c_str(), static_cast<unsigned long long>(done),
                 faults.size());
    for (const auto& [outcome, n] : outcomes) {
      std::fprintf(stderr, " %s %llu", outcome.c_str(), static_cast<unsigned long long>(n));
    }
    std::fprintf(stderr, "\n");
  }
  for (const auto& [key, f] : faults) {
    ADD_FAILURE() << info.name << " input KORVAN_FUZZ_SEED=" << seed
                  << " KORVAN_FUZZ_START=" << f.iteration << ": " << f.what << "\ninput: \""
                  << fuzz_escape_input(std::string_view(f.input).substr(0, 4096)) << "\"";
  }
}

#if defined(__SANITIZE_ADDRESS__)
void on_sanitizer_death() { print_current("sanitizer report"); }
#endif

class ParserFuzzTest : public ::testing::TestWithParam<FuzzTarget> {
 protected:
  static void SetUpTestSuite() {
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(on_sanitizer_death);
#endif
  }
};

TEST_P(ParserFuzzTest, MutatedDocumentsEndInADatasetOrAPositionedError) {
  const FuzzTargetInfo& info = fuzz_target_info(GetParam());
  if (!target_selected(info.name)) GTEST_SKIP() << "not selected by KORVAN_FUZZ_TARGETS";
  fuzz_target(info);
}

// Every prefix of a seed document is a truncated file: a dataset or a positioned error.
TEST_P(ParserFuzzTest, EveryTruncationOfASeedIsRefusedCleanly) {
  const FuzzTargetInfo& info = fuzz_target_info(GetParam());
  const std::string seed = seeds_for(info).front();
  for (size_t n = 0; n <= seed.size(); ++n) {
    FuzzCheckOptions options;
    options.parallel = n % 97 == 0;
    options.variant = n;
    if (auto fault =
            fuzz_check_input(info.target, std::string_view(seed).substr(0, n), options).fault) {
      ADD_FAILURE() << info.name << " cut at " << n << ": " << *fault;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Parsers, ParserFuzzTest,
                         ::testing::Values(FuzzTarget::NTriples, FuzzTarget::NQuads,
                                           FuzzTarget::Turtle, FuzzTarget::TriG, FuzzTarget::Json,
                                           FuzzTarget::HexTuples, FuzzTarget::Xml,
                                           FuzzTarget::RdfXml, FuzzTarget::TriX, FuzzTarget::Yaml,
                                           FuzzTarget::Cbor, FuzzTarget::JsonLd,
                                           FuzzTarget::YamlLd),
                         [](const ::testing::TestParamInfo<FuzzTarget>& p) {
                           return std::string(fuzz_target_info(p.param).name);
                         });

// ---- Inputs that must be refused, or read, cleanly ----

std::string repeat(std::string_view piece, size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// A document nesting `depth` levels of `open`/`close` around `core`, inside `before`/`after`.
std::string nested(std::string_view before, std::string_view open, std::string_view core,
                   std::string_view close, std::string_view after, size_t depth) {
  return std::string(before) + repeat(open, depth) + std::string(core) + repeat(close, depth) +
         std::string(after);
}

// An RDF/XML document whose rdf:RDF element (with `attributes`) holds `body`.
std::string rdfxml_doc(std::string_view body, std::string_view attributes = "") {
  return "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
         "xmlns:ex=\"http://example.org/\"" +
         std::string(attributes) + ">" + std::string(body) + "</rdf:RDF>";
}

// Declarations of e1 .. e`n`, each entity twice the one before.
std::string doubling_entities(int n) {
  std::string out;
  for (int i = 1; i <= n; ++i) {
    out += "<!ENTITY e" + std::to_string(i) + " \"&e" + std::to_string(i - 1) + ";&e" +
           std::to_string(i - 1) + ";\">";
  }
  return out;
}

struct EdgeCase {
  const char* name;
  FuzzTarget target;
  std::string input;
  // The expected outcome: empty for a dataset, else a part of the error's message.
  std::string error;
};

std::vector<EdgeCase> edge_cases() {
  const std::string nt_triple_term = "<urn:s> <urn:p> <<( <urn:s> <urn:p> ";
  const std::string nest_msg = "term nesting exceeds the parser limit of 128 levels";
  std::vector<EdgeCase> cases = {
      // The parser reads 128 levels; a dataset holds triple terms 16 deep.
      {"nt nesting 16", FuzzTarget::NTriples,
       nested("<urn:s> <urn:p> ", "<<( <urn:s> <urn:p> ", "<urn:o>", " )>>", " .\n", 16), ""},
      {"nt nesting 127", FuzzTarget::NTriples,
       nested("<urn:s> <urn:p> ", "<<( <urn:s> <urn:p> ", "<urn:o>", " )>>", " .\n", 127),
       "triple-term nesting depth exceeds the limit of 16"},
      {"nt nesting 129", FuzzTarget::NTriples,
       nested("<urn:s> <urn:p> ", "<<( <urn:s> <urn:p> ", "<urn:o>", " )>>", " .\n", 129),
       nest_msg},
      {"nt nesting 20000 unclosed", FuzzTarget::NTriples,
       "<urn:s> <urn:p> " + repeat("<<( <urn:s> <urn:p> ", 20000), nest_msg},
      {"nq nesting 129", FuzzTarget::NQuads,
       nested("<urn:s> <urn:p> ", "<<( <urn:s> <urn:p> ", "<urn:o>", " )>>", " <urn:g> .\n", 129),
       nest_msg},
      {"ttl collections 20000", FuzzTarget::Turtle,
       nested("<urn:s> <urn:p> ", "(", "1", ")", " .\n", 20000), nest_msg},
      {"ttl property lists 20000", FuzzTarget::Turtle,
       nested("", "[ <urn:p> ", "1", " ]", " .\n", 20000), nest_msg},
      {"ttl reified triples 20000", FuzzTarget::Turtle,
       nested("", "<< ", "<urn:a>", " <urn:p> <urn:o> >>", " <urn:p> <urn:o> .\n", 20000),
       nest_msg},
      {"ttl triple terms 20000", FuzzTarget::Turtle,
       nested("<urn:s> <urn:p> ", "<<( <urn:s> <urn:p> ", "<urn:o>", " )>>", " .\n", 20000),
       nest_msg},
      {"ttl annotations 20000", FuzzTarget::Turtle,
       "<urn:s> <urn:p> <urn:o> " + repeat("{| <urn:p> <urn:o> ", 20000), nest_msg},
      {"trig nesting in a graph 20000", FuzzTarget::TriG,
       nested("<urn:g> { <urn:s> <urn:p> ", "[ <urn:p> ", "1", " ]", " }\n", 20000), nest_msg},
      {"nt literal of 1 MiB", FuzzTarget::NTriples,
       "<urn:s> <urn:p> \"" + std::string(1 << 20, 'a') + "\" .\n", ""},
      {"nt literal of 1 MiB unterminated", FuzzTarget::NTriples,
       "<urn:s> <urn:p> \"" + std::string(1 << 20, 'a') + "\n", "unterminated"},
      {"ttl long literal of 1 MiB", FuzzTarget::Turtle,
       "<urn:s> <urn:p> \"\"\"" + repeat("ab\n", 1 << 18) + "\"\"\" .\n", ""},
      {"ttl long literal unterminated", FuzzTarget::Turtle,
       "<urn:s> <urn:p> \"\"\"" + repeat("ab\n", 1 << 18), "unterminated"},
      {"nt invalid utf-8", FuzzTarget::NTriples, "<urn:s> <urn:p> \"\xC3\x28\" .\n", "utf-8"},
      {"ttl surrogate in utf-8", FuzzTarget::Turtle, "<urn:s> <urn:p> \"\xED\xA0\x80\" .\n",
       "utf-8"},
      {"ttl cut inside a utf-8 sequence", FuzzTarget::Turtle, "<urn:s> <urn:p> \"\xE2\x82",
       "utf-8"},
      // RDF/XML: 128 open elements are read, the 129th is refused, however deep the rest goes.
      {"rdfxml nesting 128", FuzzTarget::RdfXml,
       rdfxml_doc(nested("<rdf:Description><ex:p>", "<a:b xmlns:a=\"urn:a#\">", "", "</a:b>",
                         "</ex:p></rdf:Description>", 125),
                  " rdf:parseType=\"Literal\""),
       ""},
      {"rdfxml nesting 129", FuzzTarget::RdfXml,
       rdfxml_doc(nested("", "<rdf:Description><ex:p>", "", "</ex:p></rdf:Description>", "", 64)),
       "element nesting reaches 129 levels, past the parser limit"},
      {"rdfxml nesting 20000 unclosed", FuzzTarget::RdfXml,
       rdfxml_doc(repeat("<rdf:Description><ex:p rdf:parseType=\"Resource\">", 10000)),
       "element nesting reaches 129 levels"},
      {"rdfxml entities doubling past the expansion cap", FuzzTarget::RdfXml,
       "<!DOCTYPE rdf:RDF [<!ENTITY e0 \"" + std::string(64, 'x') + "\">" + doubling_entities(20) +
           "]>" + rdfxml_doc("<rdf:Description><ex:p>&e20;</ex:p></rdf:Description>"),
       "entity expansion exceeds the limit of 1048576 bytes"},
      {"rdfxml recursive entity", FuzzTarget::RdfXml,
       "<!DOCTYPE rdf:RDF [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]>" +
           rdfxml_doc("<rdf:Description><ex:p>&a;</ex:p></rdf:Description>"),
       "entity `a` refers to itself at byte "},
      {"rdfxml literal of 1 MiB", FuzzTarget::RdfXml,
       rdfxml_doc("<rdf:Description><ex:p>" + std::string(1 << 20, 'a') +
                  "</ex:p></rdf:Description>"),
       ""},
      {"trix nesting 129", FuzzTarget::TriX,
       "<TriX xmlns=\"http://www.w3.org/2004/03/trix/trix-1/\">" +
           nested("", "<graph>", "", "</graph>", "", 128) + "</TriX>",
       "element nesting reaches 129 levels, past the parser limit"},
  };
  return cases;
}

TEST(ParserEdgeCases, AreReadOrRefusedWithAPositionedMessage) {
  for (const EdgeCase& c : edge_cases()) {
    SCOPED_TRACE(c.name);
    const FuzzTargetInfo& info = fuzz_target_info(c.target);
    FuzzCheckOptions options;
    options.parallel = c.input.size() < (1 << 20);
    options.variant = c.input.size() / 2;
    if (auto fault = fuzz_check_input(c.target, c.input, options).fault) {
      ADD_FAILURE() << *fault;
    }
    auto r = native_codecs_parse_bytes(c.input, info.media_type, std::nullopt);
    if (c.error.empty()) {
      EXPECT_TRUE(r.has_value()) << r.error().to_string();
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_NE(r.error().to_string().find(c.error), std::string::npos) << r.error().to_string();
    }
  }
}

// JSON nested far beyond any limit is read, copied, compared, written and dropped without
// recursion, or refused at the depth limit.
TEST(ParserEdgeCases, DeepJsonIsReadWithoutRecursionOrRefusedAtTheLimit) {
  const std::string docs[] = {repeat("[", 200000) + repeat("]", 200000),
                              repeat("{\"a\":", 100000) + "1" + repeat("}", 100000),
                              repeat("[{\"a\":", 50000)};
  for (const std::string& doc : docs) {
    for (uint64_t variant = 0; variant < 4; ++variant) {
      FuzzCheckOptions options;
      options.variant = variant;
      if (auto fault = fuzz_check_input(FuzzTarget::Json, doc, options).fault) {
        ADD_FAILURE() << variant << ": " << *fault;
      }
    }
  }
  auto r = lex::json_parse_bytes(repeat("[", 129) + repeat("]", 129), {.max_depth = 128});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, lex::JsonErrorKind::TooDeep);
}

// Faults the fuzzing found, each kept with the input that shows it.

// The prefix of generated blank labels was sought by rescanning every token once per underscore
// it gained: labels clashing under a thousand underscore counts behind 80000 other tokens took
// quadratic time (a 6 MB document loaded in a minute). One pass now finds it.
TEST(ParserFuzzRegressions, GeneratedBlankPrefixAvoidsEveryClashInOnePass) {
  std::string doc = repeat("<urn:s> <urn:p> <urn:o> .\n", 20000);
  for (size_t i = 1000; i-- > 0;) doc += "_:" + std::string(i, '_') + "gts_x <urn:p> 1 .\n";
  doc += "<urn:s> <urn:p> [] .\n";
  iri::BaseStack bases;
  std::vector<std::pair<std::string, std::string>> prefixes;
  std::vector<ParsedTerm> graphs;
  auto r = turtle_parse_document(doc, bases, false, prefixes, graphs);
  ASSERT_TRUE(r.has_value()) << r.error().to_string();
  EXPECT_EQ(r->back().spo[2].value, counter_blank_label(std::string(1000, '_') + "gts_", 0));
}

}  // namespace
}  // namespace korvan::rdf::fuzz
