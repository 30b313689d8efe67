#!/usr/bin/env python3
"""Checks that every function returning `std::expected` is declared `[[nodiscard]]`.

A dropped `std::expected` is a dropped error, and libstdc++'s `std::expected` is not nodiscard
itself, so each function that returns one must say so. The check reads every .h and .cc file
under the given root (hidden folders and build trees, `build*`, excluded), with comments and
literals blanked, and finds each declaration or definition at namespace or class scope whose
return type is `std::expected<...>`, or an alias of it (`using PyResult = std::expected<...>`),
written before the name or after it (`auto f() -> std::expected<...>`). It reports those with
no `[[nodiscard]]` ahead of their specifiers. Lambdas and variables inside function bodies are
not declarations it looks at.

Usage: tools/check_nodiscard.py [repository-root]   (exit status 1 on any finding)
"""

from __future__ import annotations

import bisect
import os
import re
import sys
from typing import NamedTuple
from pathlib import Path

SOURCE_SUFFIXES = {".h", ".cc"}

# Comments, raw strings, strings, and character literals (a quote after a digit is a separator).
LITERAL = re.compile(
    r"(?=[/R\"'])(?://[^\n]*|/\*.*?\*/|(?<!\w)R\"([^()\\\s]{0,16})\(.*?\)\1\""
    r"|\"(?:\\.|[^\"\\\n])*\"|(?<![0-9A-Fa-f])'(?:\\.|[^'\\\n])*')", re.S)
NOT_NEWLINE = re.compile(r"[^\n]")
SCOPE_EVENT = re.compile(r"[{};]|(?:public|private|protected)\s*:(?!:)")
# Patterns start with a literal, which the regex engine finds fast; the caller checks that no
# word character precedes the match.
ALIAS = re.compile(r"using\s+(\w+)\s*=\s*(?:typename\s+)?(?:::)?((?:\w+::)*\w+)\s*")
SPECIFIERS = {"static", "inline", "constexpr", "consteval", "virtual", "friend", "explicit",
              "extern"}
NODISCARD_TAIL = re.compile(r"\[\[[^\]]*\bnodiscard\b[^\]]*\]\]\s*$")
# The text before a `{` that opens a scope rather than a body.
SCOPE_HEAD = re.compile(r"^\s*(?:template\s*<[^{};]*>\s*)?(?:class|struct|union|enum)\b"
                        r"|\bnamespace\b|^\s*extern\s*$")
PREPROCESSOR_LINE = re.compile(r"^\s*#.*$", re.M)
DECLARATOR = re.compile(r"\s*((?:[\w~]+::)*(?:operator\s*[^\s(]+|[\w~]+))\s*\(")
WORD_BEFORE = re.compile(r"(\w+)$")
TEMPLATE_BEFORE = re.compile(r"\btemplate\s*$")
QUALIFIER_BEFORE = re.compile(r"\b(const|noexcept|override|final|volatile)\s*$|(&&?)\s*$")
AUTO_NAME_BEFORE = re.compile(r"\bauto\s+((?:[\w~]+::)*(?:operator\s*\S+?|[\w~]+))\s*$")
# A type after these is a template argument, a parameter, an alias target or an expression.
PRECEDES_NON_RETURN_TYPE = re.compile(r"(?:[<,(=]|\busing|\btypedef|\breturn)$")


class Finding(NamedTuple):
    line: int
    name: str
    insert_at: int  # where `[[nodiscard]] ` belongs in the text


def blank(text: str) -> str:
    """The text with comments, string and character literals replaced by spaces (newlines kept,
    so positions and line numbers stay)."""
    return LITERAL.sub(lambda m: NOT_NEWLINE.sub(" ", m.group()), text)


def alias_edges(text: str) -> list[tuple[str, str]]:
    """`(alias, target)` for each `using alias = target<...>;` of a blanked text; the target is
    `std::expected` or the last part of its name."""
    edges = []
    for m in ALIAS.finditer(text):
        if word_before(text, m.start()):
            continue
        end = m.end()
        if text.startswith("<", end):
            end = skip_angles(text, end)
        if end < 0 or not text[end:].lstrip().startswith(";"):
            continue  # a function type or something else built on the target
        target = m.group(2)
        edges.append((m.group(1), target if target == "std::expected" else target.split("::")[-1]))
    return edges


def close_aliases(edges: list[tuple[str, str]], known: set[str]) -> set[str]:
    """The names among `edges` that alias `std::expected` or a name of `known`, with `known`."""
    names = set(known) | {"std::expected"}
    grown = True
    while grown:
        grown = False
        for alias, target in edges:
            if target in names and alias not in names:
                names.add(alias)
                grown = True
    names.discard("std::expected")
    return names


class ScopeMap:
    """Which positions of a blanked text lie at namespace or class scope (not in a body)."""

    def __init__(self, text: str) -> None:
        self.starts = [0]  # positions where the answer changes
        self.at_scope = [True]
        stack: list[bool] = []
        statement_start = 0
        current = True
        for m in SCOPE_EVENT.finditer(text):
            c = m.group()
            if len(c) > 1 and word_before(text, m.start()):
                continue
            if c == "{":
                stack.append(current)
                current = current and SCOPE_HEAD.search(
                    PREPROCESSOR_LINE.sub("", text[statement_start:m.start()])) is not None
            elif c == "}":
                current = stack.pop() if stack else True
            statement_start = m.end()
            if c in "{}" and current != self.at_scope[-1]:
                self.starts.append(m.end())
                self.at_scope.append(current)

    def __call__(self, position: int) -> bool:
        return self.at_scope[bisect.bisect_right(self.starts, position) - 1]


def skip_angles(text: str, i: int) -> int:
    """`i` at a `<`: the position after its matching `>`, or -1."""
    depth = 0
    parens = 0
    while i < len(text):
        c = text[i]
        if c == "(":
            parens += 1
        elif c == ")":
            parens -= 1
        elif parens == 0 and c == "<":
            depth += 1
        elif parens == 0 and c == ">":
            depth -= 1
            if depth == 0:
                return i + 1
        elif c in ";{}":
            return -1
        i += 1
    return -1


def skip_angles_back(text: str, i: int) -> int:
    """`i` just after a `>`: the position of its matching `<`, or -1."""
    depth = 0
    j = i - 1
    while j >= 0:
        c = text[j]
        if c == ">":
            depth += 1
        elif c == "<":
            depth -= 1
            if depth == 0:
                return j
        elif c in ";{}":
            return -1
        j -= 1
    return -1


WINDOW = 4096  # how far back a declaration's specifiers and template head may reach


def declaration_start(text: str, i: int) -> tuple[int, bool]:
    """From the start `i` of a return type (or of `auto`), walks back over specifiers and
    template heads. Returns where the specifiers begin, and whether `[[nodiscard]]` stands
    ahead of them (or need not: a friend declaration that is no definition takes no attribute;
    the function's own declaration carries it)."""
    insert_at = i
    j = i
    friend = False
    while True:
        k = j
        while k > 0 and text[k - 1].isspace():
            k -= 1
        word = WORD_BEFORE.search(text, max(0, k - 64), k)
        if word and word.group(1) in SPECIFIERS:
            friend = friend or word.group(1) == "friend"
            j = word.start(1)
            insert_at = j
            continue
        if k > 0 and text[k - 1] == ">":
            opening = skip_angles_back(text, k)
            keyword = opening >= 0 and TEMPLATE_BEFORE.search(text, max(0, opening - 64), opening)
            if keyword:
                j = keyword.start()
                continue
        break
    if friend and not is_definition(text, i):
        return insert_at, True
    # `[[nodiscard]]` may stand before or after the template head.
    return insert_at, any(NODISCARD_TAIL.search(text, max(0, end - 256), end)
                          for end in (insert_at, j))


def word_before(text: str, i: int) -> bool:
    return i > 0 and (text[i - 1].isalnum() or text[i - 1] == "_")


def is_definition(text: str, i: int) -> bool:
    """Whether the declaration from `i` has a body (its first `{` or `;` outside brackets is a
    `{`)."""
    depth = 0
    for j in range(i, len(text)):
        c = text[j]
        if c in "(<":
            depth += 1
        elif c in ")>":
            depth -= 1
        elif depth <= 0 and c in "{;":
            return c == "{"
    return False


def type_pattern(aliases: set[str]) -> re.Pattern[str]:
    names = ["std::expected"] + sorted(aliases)
    return re.compile("(?:" + "|".join(map(re.escape, names)) + r")\b")


def type_start(code: str, i: int) -> int:
    """The start of the type name at `i` with the qualifiers before it (`::k::PyResult`)."""
    while code.startswith("::", i - 2):
        i -= 2
        while word_before(code, i):
            i -= 1
    return i


def findings(code: str, aliases: set[str]) -> list[Finding]:
    """The unmarked functions of one blanked source text."""
    at_scope = ScopeMap(code)
    found: list[Finding] = []
    for m in type_pattern(aliases).finditer(code):
        if word_before(code, m.start()):
            continue  # the end of a longer name
        start = type_start(code, m.start())
        if not at_scope(start):
            continue
        end = m.end()
        if code[end:end + 64].lstrip().startswith("<"):
            end = skip_angles(code, code.index("<", end))
            if end < 0:
                continue
        window = max(0, start - WINDOW)
        before = code[window:start].rstrip()
        if before.endswith("->"):
            found.extend(trailing_finding(code, window + len(before) - 2, start))
            continue
        if PRECEDES_NON_RETURN_TYPE.search(before):
            continue
        declarator = DECLARATOR.match(code, end)
        if not declarator:
            continue
        insert_at, marked = declaration_start(code, start)
        if not marked:
            found.append(Finding(code.count("\n", 0, start) + 1, declarator.group(1), insert_at))
    return found


def trailing_finding(code: str, arrow: int, start: int) -> list[Finding]:
    """A trailing return type `auto name(...) ... -> T`, the `->` at `arrow`."""
    j = arrow
    while True:
        while j > 0 and code[j - 1].isspace():
            j -= 1
        word = QUALIFIER_BEFORE.search(code, max(0, j - 64), j)
        if not word:
            break
        j = word.start()
    if j == 0 or code[j - 1] != ")":
        return []
    depth = 0
    k = j - 1
    while k >= 0:
        if code[k] == ")":
            depth += 1
        elif code[k] == "(":
            depth -= 1
            if depth == 0:
                break
        k -= 1
    name = AUTO_NAME_BEFORE.search(code, max(0, k - 256), k)
    if not name:
        return []  # a lambda or a function type
    insert_at, marked = declaration_start(code, name.start())
    if marked:
        return []
    return [Finding(code.count("\n", 0, start) + 1, name.group(1), insert_at)]


def source_files(root: Path) -> list[Path]:
    files = []
    for folder, dirs, names in os.walk(root):
        dirs[:] = sorted(d for d in dirs if not d.startswith((".", "build")))
        files.extend(Path(folder) / name for name in sorted(names)
                     if Path(name).suffix in SOURCE_SUFFIXES)
    return files


def check(root: Path) -> list[str]:
    files = source_files(root)
    blanked = {path: blank(path.read_text(encoding="utf-8")) for path in files}
    # Aliases of headers hold everywhere; those of a source file only there.
    shared = close_aliases([e for path, code in blanked.items() if path.suffix == ".h"
                            for e in alias_edges(code)], set())
    problems = []
    for path in files:
        aliases = close_aliases(alias_edges(blanked[path]), shared)
        for f in findings(blanked[path], aliases):
            problems.append(f"{path.relative_to(root)}:{f.line}: `{f.name}` returns "
                            "std::expected without [[nodiscard]]")
    return problems


def main(argv: list[str]) -> int:
    root = Path(argv[1]) if len(argv) > 1 else Path(__file__).resolve().parent.parent
    problems = check(root)
    for problem in problems:
        print(f"check_nodiscard: {problem}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
