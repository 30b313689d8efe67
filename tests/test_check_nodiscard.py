"""The nodiscard check over small made-up sources, and over this repository."""

import importlib.util
import pathlib

import pytest

ROOT = pathlib.Path(__file__).resolve().parent.parent
_spec = importlib.util.spec_from_file_location("check_nodiscard", ROOT / "tools/check_nodiscard.py")
check_nodiscard = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(check_nodiscard)

# Declarations the check accepts: marked ones, and things that are no such declaration.
GOOD = """
#include <expected>
namespace k {
template <class T>
using Outcome = std::expected<T, Error>;
using Step = Outcome<void>;
using Callback = std::expected<int, Error> (*)(int);
[[nodiscard]] std::expected<int, Error> parse(std::string_view text);
[[nodiscard]] inline Outcome<int> twice(int v) { return 2 * v; }
[[nodiscard]] static std::expected<std::vector<int>,
                                   Error> many(int n);
template <class T>
[[nodiscard]] constexpr Outcome<T> wrap(T v);
[[nodiscard]] auto late(int v) -> std::expected<int, Error>;
void take(std::expected<int, Error> in, Outcome<int> other);
std::vector<std::expected<int, Error>> list(int n);
// std::expected<int, Error> commented_out(int n);
const char* kText = "std::expected<int, Error> quoted(int n);";
class Reader {
 public:
  [[nodiscard]] virtual Outcome<int> read() const = 0;
  Outcome<int> cached_;
  friend std::expected<int, Error> make_reader(int fd);
};
int body() {
  std::expected<int, Error> local(5);
  auto f = [](int v) -> std::expected<int, Error> { return v; };
  Step done = step();
  return 0;
}
}  // namespace k
"""


def test_marked_declarations_and_non_declarations_pass(tmp_path):
    (tmp_path / "good.h").write_text(GOOD)
    assert check_nodiscard.check(tmp_path) == []


@pytest.mark.parametrize(
    "source, name",
    [
        ("std::expected<int, Error> parse(std::string_view text);", "parse"),
        ("static inline std::expected<int, Error> helper(int v) { return v; }", "helper"),
        ("std::expected<std::pair<int, int>,\n              Error>\nsplit(int v);", "split"),
        ("template <class T>\nconstexpr Outcome<T> wrap(T v);", "wrap"),
        ("Step run_step();", "run_step"),
        ("auto late(int v) -> std::expected<int, Error>;", "late"),
        ("class Reader {\n public:\n  virtual Outcome<int> read() const = 0;\n};", "read"),
        ("std::expected<int, Error> Reader::next() { return 1; }", "Reader::next"),
        ("class Reader {\n  friend Step reset(Reader& r) { return {}; }\n};", "reset"),
        ("::std::expected<void, Error> k::check(int v);", "k::check"),
    ],
)
def test_unmarked_functions_are_reported(tmp_path, source, name):
    header = ("template <class T>\nusing Outcome = std::expected<T, Error>;\n"
              "using Step = Outcome<void>;\n")
    (tmp_path / "api.h").write_text(header)
    (tmp_path / "bad.cc").write_text(source)
    problems = check_nodiscard.check(tmp_path)
    assert len(problems) == 1, problems
    assert f"`{name}` returns std::expected without [[nodiscard]]" in problems[0]
    assert problems[0].startswith("bad.cc:")


def test_aliases_of_a_source_file_stay_in_it(tmp_path):
    (tmp_path / "a.cc").write_text("using Result = std::expected<int, E>;\n"
                                   "[[nodiscard]] Result a();\n")
    (tmp_path / "b.cc").write_text("using Result = std::vector<int>;\nResult b();\n")
    assert check_nodiscard.check(tmp_path) == []


def test_repository_passes():
    problems = check_nodiscard.check(ROOT)
    assert problems == [], "\n".join(problems)
