#include "lex/cbor/cbor_decode.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "base/internal_failure.h"
#include "base/try.h"
#include "lex/text/text_format.h"
#include "lex/text/utf8.h"

namespace korvan::lex {
namespace {

constexpr std::string_view kBreakOutside = "a break outside an indefinite array or map";
constexpr std::string_view kIndefiniteKind = "only strings, arrays and maps have an indefinite length";
constexpr std::string_view kReserved = "additional information 28 to 30 is reserved";
constexpr std::string_view kChunkDefinite = "an indefinite string's chunks must be definite";
constexpr std::string_view kChunkType =
    "an indefinite string's chunks must be strings of its own type";
constexpr std::string_view kSimpleTooSmall = "a two-byte simple value must be at least 32";

std::unexpected<CborError> fail(CborErrorKind kind, uint64_t offset,
                                std::string_view detail = {}) {
  CborError e;
  e.kind = kind;
  e.offset = offset;
  e.detail = detail;
  return std::unexpected(e);
}

// An open array, map or tag.
struct Frame {
  CborKind kind;
  bool definite = true;
  uint64_t remaining = 0;  // items still expected (definite); a map counts keys and values
  uint64_t tag = 0;
  std::vector<CborValue> items;
};

class Decoder {
 public:
  explicit Decoder(CborReader& reader) : r_(reader) {}

  [[nodiscard]] std::expected<CborValue, CborError> run();

 private:
  uint64_t size() const { return r_.input.size(); }
  // The argument of the head whose additional information is `ai` (24..27 read more bytes).
  [[nodiscard]] std::expected<uint64_t, CborError> argument(uint8_t ai, uint64_t at);
  [[nodiscard]] std::expected<std::string, CborError> string_payload(uint8_t major, bool definite,
                                                                     uint64_t length, uint64_t at);
  // Places a finished item; returns the root when no container is left open.
  std::optional<CborValue> complete(CborValue item);

  CborReader& r_;
  std::vector<Frame> stack_;
};

[[nodiscard]] std::expected<uint64_t, CborError> Decoder::argument(uint8_t ai, uint64_t at) {
  if (ai <= 23) return ai;
  if (ai >= 28 && ai <= 30) return fail(CborErrorKind::Malformed, at, kReserved);
  const int bytes = ai == 24 ? 1 : ai == 25 ? 2 : ai == 26 ? 4 : 8;
  if (size() - r_.position < static_cast<uint64_t>(bytes)) {
    return fail(CborErrorKind::UnexpectedEnd, size());
  }
  uint64_t n = 0;
  for (int i = 0; i < bytes; ++i) n = (n << 8) | r_.input[r_.position++];
  return n;
}

[[nodiscard]] std::expected<std::string, CborError> Decoder::string_payload(uint8_t major,
                                                                            bool definite,
                                                                            uint64_t length,
                                                                            uint64_t at) {
  auto take = [&](uint64_t n, std::string& out) -> std::expected<void, CborError> {
    if (size() - r_.position < n) return fail(CborErrorKind::UnexpectedEnd, size());
    out.append(reinterpret_cast<const char*>(r_.input.data() + r_.position), n);
    r_.position += n;
    return {};
  };
  std::string out;
  if (definite) {
    KORVAN_TRY(take(length, out));
    if (major == 3 && !utf8_is_valid(out)) return fail(CborErrorKind::InvalidUtf8, at);
    return out;
  }
  for (;;) {
    if (r_.position >= size()) return fail(CborErrorKind::UnexpectedEnd, size());
    const uint64_t c = r_.position;
    const uint8_t b = r_.input[r_.position++];
    if (b == 0xFF) break;
    if (b >> 5 != major) return fail(CborErrorKind::Malformed, c, kChunkType);
    const uint8_t ai = b & 31;
    if (ai == 31) return fail(CborErrorKind::Malformed, c, kChunkDefinite);
    const uint64_t n = KORVAN_TRY(argument(ai, c));
    const size_t before = out.size();
    KORVAN_TRY(take(n, out));
    if (major == 3 && !utf8_is_valid(std::string_view(out).substr(before))) {
      return fail(CborErrorKind::InvalidUtf8, c);
    }
  }
  return out;
}

std::optional<CborValue> Decoder::complete(CborValue item) {
  for (;;) {
    if (stack_.empty()) return item;
    Frame& f = stack_.back();
    f.items.push_back(std::move(item));
    if (f.kind == CborKind::Tag) {
      CborValue done = CborValue::container(CborKind::Tag, f.tag, std::move(f.items));
      stack_.pop_back();
      item = std::move(done);
      continue;
    }
    if (!f.definite) return std::nullopt;
    if (--f.remaining != 0) return std::nullopt;
    CborValue done = CborValue::container(f.kind, 0, std::move(f.items));
    stack_.pop_back();
    item = std::move(done);
  }
}

[[nodiscard]] std::expected<CborValue, CborError> Decoder::run() {
  for (;;) {
    if (r_.position >= size()) return fail(CborErrorKind::UnexpectedEnd, size());
    const uint64_t p = r_.position;
    const uint8_t b = r_.input[r_.position++];
    const uint8_t major = b >> 5;
    const uint8_t ai = b & 31;
    std::optional<CborValue> item;
    if (b == 0xFF) {
      if (stack_.empty()) return fail(CborErrorKind::Malformed, p, kBreakOutside);
      Frame& f = stack_.back();
      const bool pending_key = f.kind == CborKind::Map && f.items.size() % 2 != 0;
      if (f.kind == CborKind::Tag || f.definite || pending_key) {
        return fail(CborErrorKind::Malformed, p, kBreakOutside);
      }
      item = CborValue::container(f.kind, 0, std::move(f.items));
      stack_.pop_back();
    } else {
      if (ai >= 28 && ai <= 30) return fail(CborErrorKind::Malformed, p, kReserved);
      const bool indefinite = ai == 31;
      const uint64_t n = indefinite ? 0 : KORVAN_TRY(argument(ai, p));
      if ((major == 4 || major == 5 || major == 6) && stack_.size() >= kCborMaxOpenContainers) {
        CborError e;
        e.kind = CborErrorKind::TooDeep;
        e.limit = kCborMaxOpenContainers;
        e.offset = p;
        return std::unexpected(e);
      }
      if (indefinite) {
        switch (major) {
          case 2:
          case 3: {
            std::string s = KORVAN_TRY(string_payload(major, false, 0, p));
            item = major == 2 ? CborValue::bytes({s.begin(), s.end()}) : CborValue::text(std::move(s));
            break;
          }
          case 4:
          case 5:
            stack_.push_back(Frame{major == 4 ? CborKind::Array : CborKind::Map, false, 0, 0, {}});
            continue;
          default:
            return fail(CborErrorKind::Malformed, p, kIndefiniteKind);
        }
      } else {
        switch (major) {
          case 0:
            item = CborValue::integer(static_cast<__int128>(n));
            break;
          case 1:
            item = CborValue::integer(-1 - static_cast<__int128>(n));
            break;
          case 2:
          case 3: {
            std::string s = KORVAN_TRY(string_payload(major, true, n, p));
            item = major == 2 ? CborValue::bytes({s.begin(), s.end()}) : CborValue::text(std::move(s));
            break;
          }
          case 4:
          case 5:
            if (n == 0) {
              item = CborValue::container(major == 4 ? CborKind::Array : CborKind::Map, 0, {});
              break;
            }
            // A map expects twice its entry count; a count near 2^64 saturates (it is never
            // reached: every item needs a byte).
            stack_.push_back(Frame{major == 4 ? CborKind::Array : CborKind::Map, true,
                                   major == 5 && n > UINT64_MAX / 2 ? UINT64_MAX : n * (major == 5 ? 2 : 1),
                                   0, {}});
            continue;
          case 6:
            stack_.push_back(Frame{CborKind::Tag, true, 1, n, {}});
            continue;
          default:
            item = KORVAN_TRY(cbor_decode_major7(b, n, p));
            break;
        }
      }
    }
    if (auto root = complete(std::move(*item))) return std::move(*root);
  }
}

}  // namespace

std::string CborError::message() const {
  switch (kind) {
    case CborErrorKind::UnexpectedEnd:
      return "the input ends inside an item";
    case CborErrorKind::Malformed:
      return str_cat("not well-formed: ", detail);
    case CborErrorKind::InvalidUtf8:
      return "a text string is not UTF-8";
    case CborErrorKind::TooDeep:
      return str_cat("more than ", limit, " nested arrays, maps and tags");
    case CborErrorKind::LengthOverflow:
      return "a length exceeds the address space";
    case CborErrorKind::NotDeterministic:
      return str_cat("not deterministically encoded: ", detail);
    case CborErrorKind::TrailingBytes:
      return "bytes follow the item";
    case CborErrorKind::ReadFailed:
      return str_cat("read failed: ", detail);
  }
  return "unknown CBOR error";
}

std::string CborError::to_string() const { return str_cat("CBOR byte ", offset, ": ", message()); }

[[nodiscard]] std::expected<CborValue, CborError> cbor_decode_major7(uint8_t initial,
                                                                     uint64_t argument,
                                                                     uint64_t offset) {
  const uint8_t ai = initial & 31;
  if (ai <= 19 || ai == 23) return CborValue::simple(ai);
  if (ai == 20 || ai == 21) return CborValue::boolean(ai == 21);
  if (ai == 22) return CborValue::null();
  if (ai == 24) {
    if (argument < 32) return fail(CborErrorKind::Malformed, offset, kSimpleTooSmall);
    return CborValue::simple(static_cast<uint8_t>(argument));
  }
  if (ai == 25) {
    const uint16_t h = static_cast<uint16_t>(argument);
    const bool negative = (h & 0x8000) != 0;
    const int e = (h >> 10) & 0x1F;
    const uint64_t f = h & 0x3FF;
    double v;
    if (e == 0) {
      v = std::ldexp(static_cast<double>(f), -24);
    } else if (e == 31) {
      if (f == 0) {
        v = INFINITY;
      } else {
        v = std::bit_cast<double>(uint64_t{0x7FF0000000000000ULL} | (f << 42));
      }
    } else {
      v = std::ldexp(1.0 + static_cast<double>(f) / 1024.0, e - 15);
    }
    return CborValue::float64(negative ? -v : v);
  }
  if (ai == 26) {
    return CborValue::float64(static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(argument))));
  }
  return CborValue::float64(std::bit_cast<double>(argument));
}

[[nodiscard]] std::expected<CborValue, CborError> cbor_decode(CborReader& reader) {
  Decoder d(reader);
  return d.run();
}

[[nodiscard]] std::expected<CborValue, CborError> cbor_decode_exact(
    std::span<const uint8_t> bytes) {
  CborReader reader{bytes, 0};
  CborValue item = KORVAN_TRY(cbor_decode(reader));
  if (reader.position != bytes.size()) return fail(CborErrorKind::TrailingBytes, reader.position);
  return item;
}

}  // namespace korvan::lex
