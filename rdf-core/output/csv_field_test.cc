#include "rdf-core/output/csv_field.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace korvan::rdf_core {
namespace {

struct Dialect {
  uint8_t delimiter = ',';
  std::optional<uint8_t> quote = '"';
  std::optional<uint8_t> escape;
  bool double_quote = true;
  bool always_quote = false;
  std::vector<std::string> terminators = {"\r\n", "\n"};
};

void add(std::array<bool, 256>& set, std::array<uint8_t, 8>& needles, uint8_t& count,
         size_t& distinct, uint8_t b) {
  if (set[b]) return;
  set[b] = true;
  if (distinct < 8) needles[distinct] = b;
  ++distinct;
  count = distinct <= 8 ? static_cast<uint8_t>(distinct) : 0;
}

// The writing form of a dialect, built the way the dialect compiler builds it.
FieldWriter compile(const Dialect& d) {
  FieldWriter w;
  w.delimiter = d.delimiter;
  w.quoting = d.quote.has_value();
  if (w.quoting) w.quote = *d.quote;
  w.escaping = d.escape.has_value() && (!d.quote.has_value() || *d.escape != *d.quote);
  if (d.escape.has_value()) w.escape = *d.escape;
  w.doubling = w.quoting && (d.double_quote || (d.escape.has_value() && *d.escape == *d.quote));
  w.always_quote = d.always_quote;
  size_t distinct = 0;
  auto quote_byte = [&](uint8_t b) {
    add(w.quote_set, w.quote_needles, w.quote_needle_count, distinct, b);
  };
  quote_byte(d.delimiter);
  quote_byte('\r');
  quote_byte('\n');
  if (w.quoting) quote_byte(w.quote);
  if (w.escaping) quote_byte(w.escape);
  for (const std::string& t : d.terminators) quote_byte(static_cast<uint8_t>(t[0]));
  size_t in_distinct = 0;
  if (w.quoting) {
    add(w.in_quote_set, w.in_quote_needles, w.in_quote_needle_count, in_distinct, w.quote);
  }
  if (w.escaping) {
    add(w.in_quote_set, w.in_quote_needles, w.in_quote_needle_count, in_distinct, w.escape);
  }
  return w;
}

struct Case {
  std::string field;
  bool force;
  std::string written;
};

void expect_written(const Dialect& d, const std::vector<Case>& cases) {
  const FieldWriter w = compile(d);
  for (const Case& c : cases) {
    std::string out = "prev|";
    ASSERT_TRUE(csv_field_write(w, c.field, c.force, out).has_value()) << c.field;
    EXPECT_EQ(out, "prev|" + c.written) << c.field;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(csv_field_write(w, c.field, c.force, bytes).has_value());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.written);
  }
}

TEST(CsvField, CommonDialect) {
  const std::string long_plain(40, 'x');
  expect_written(Dialect{}, {
                                {"", false, ""},
                                {"", true, "\"\""},
                                {"plain", false, "plain"},
                                {"plain", true, "\"plain\""},
                                {"a,b", false, "\"a,b\""},
                                {"a\nb", false, "\"a\nb\""},
                                {"a\rb", false, "\"a\rb\""},
                                {"say \"hi\"", false, "\"say \"\"hi\"\"\""},
                                {"\"", false, "\"\"\"\""},
                                {"back\\slash;tab\t", false, "back\\slash;tab\t"},
                                {long_plain, false, long_plain},
                                {long_plain + ",", false, "\"" + long_plain + ",\""},
                                {long_plain + "\"", false, "\"" + long_plain + "\"\"\""},
                            });
}

TEST(CsvField, AlwaysQuote) {
  Dialect d;
  d.always_quote = true;
  expect_written(d, {{"", false, "\"\""}, {"a", false, "\"a\""}, {"a\"b", false, "\"a\"\"b\""}});
}

TEST(CsvField, EscapeEqualToQuoteDoubles) {
  Dialect d;
  d.escape = '"';
  d.double_quote = false;
  expect_written(d, {{"a\"b", false, "\"a\"\"b\""}});
}

TEST(CsvField, BackslashEscapeWithoutDoubling) {
  Dialect d;
  d.escape = '\\';
  d.double_quote = false;
  const std::string pad(20, 'p');
  expect_written(d, {
                        {"a\"b", false, "\"a\\\"b\""},
                        {"a\\b", false, "\"a\\\\b\""},
                        {pad + "\\", false, "\"" + pad + "\\\\\""},
                        {pad + "\"" + pad, false, "\"" + pad + "\\\"" + pad + "\""},
                    });
}

TEST(CsvField, TabDelimitedWithManyTerminators) {
  // More than eight bytes force quoting: the searches fall back to the table.
  Dialect d;
  d.delimiter = '\t';
  d.escape = '\\';
  d.terminators = {"\n", "\r\n", "|", "#", "~", "^", "!"};
  const FieldWriter w = compile(d);
  ASSERT_EQ(w.quote_needle_count, 0);
  const std::string pad(30, 'p');
  expect_written(d, {
                        {pad, false, pad},
                        {pad + "!", false, "\"" + pad + "!\""},
                        {pad + "\t", false, "\"" + pad + "\t\""},
                        {"a,b", false, "a,b"},
                    });
}

// The fast needle search and the byte scan find the same byte at the end of long fields.
TEST(CsvField, SpecialByteAtTheEndOfLongFields) {
  const FieldWriter w = compile(Dialect{});
  for (size_t len = 1; len <= 70; ++len) {
    std::string field(len - 1, 'x');
    field += ',';
    std::string out;
    ASSERT_TRUE(csv_field_write(w, field, false, out).has_value());
    EXPECT_EQ(out, "\"" + field + "\"") << len;
    field.back() = '"';
    out.clear();
    ASSERT_TRUE(csv_field_write(w, field, false, out).has_value());
    EXPECT_EQ(out, "\"" + field + "\"\"") << len;
  }
}

struct Refusal {
  std::string field;
  bool force;
  std::optional<uint8_t> byte;
};

void expect_refused(const Dialect& d, const std::vector<Refusal>& cases) {
  const FieldWriter w = compile(d);
  for (const Refusal& c : cases) {
    // A refused field leaves the record exactly as it was.
    std::string out = "kept,";
    auto result = csv_field_write(w, c.field, c.force, out);
    ASSERT_FALSE(result.has_value()) << c.field;
    EXPECT_EQ(result.error().byte, c.byte) << c.field;
    EXPECT_EQ(out, "kept,") << c.field;
    std::vector<uint8_t> bytes = {'k'};
    ASSERT_FALSE(csv_field_write(w, c.field, c.force, bytes).has_value());
    EXPECT_EQ(bytes, std::vector<uint8_t>{'k'});
  }
}

TEST(CsvField, QuoteWithoutDoublingOrEscapeRefusesTheQuote) {
  Dialect d;
  d.double_quote = false;
  const std::string pad(40, 'p');
  expect_refused(d, {
                        {"a\"b", false, '"'},
                        {"a,b\"", false, '"'},
                        {pad + "," + pad + "\"" + pad, false, '"'},
                    });
  expect_written(d, {{"a,b", false, "\"a,b\""}});
}

TEST(CsvField, NoQuoteByteRefusesWhatNeedsQuoting) {
  Dialect d;
  d.quote.reset();
  d.escape = '\\';
  d.terminators = {"\n", ";"};
  expect_refused(d, {
                        {"a,b", false, ','},
                        {"a;b", false, ';'},
                        {"a\nb", false, '\n'},
                        {"a\\b", false, '\\'},
                        {"plain", true, std::nullopt},
                        {"a,b", true, ','},
                    });
  expect_written(d, {{"plain \"quoted\"", false, "plain \"quoted\""}});
}

}  // namespace
}  // namespace korvan::rdf_core
