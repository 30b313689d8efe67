#!/usr/bin/env python3
"""Checks that the include edges between components match their declared dependencies.

Every component is a top-level folder whose CMakeLists.txt calls
`korvan_component(<name> DEPS ...)`; the bindings (bindings/python) see every component. The
check reads those declarations and every `#include "<component>/..."` in the tree and fails on:

  - an include of a component the includer does not declare (or of a component's
    `internal/` folder from outside that component),
  - an include of a `testing/` folder from production code (tests, that is `*_test.cc` files and
    files under `testing/`, may use their own component's `testing/` and a declared dep's),
  - a declared dep on a component that is never included (a stale edge),
  - a cycle in the declared graph, or a dep that points up the layer order below,
  - a component missing from the layer order.

The layer order is the one table LAYERS: a component may depend on components of a lower layer
and on its peers of the same layer (the cycle check keeps peers honest). A new component joins
the table when its first code arrives.

Usage: tools/check_layering.py [repository-root]   (exit status 1 on any finding)
"""

from __future__ import annotations

import re
import sys
from pathlib import Path

# Bottom-up; each entry is one layer of peers.
LAYERS: list[list[str]] = [
    ["base"],
    ["hash"],
    ["lex"],
    ["iri", "xsd", "sparql-algebra"],
    ["rdf-core", "sparql-results"],
    ["rdf", "datalog"],
    ["sparql-eval"],
    ["bindings"],
]

# The bindings live one folder deeper than the other components and link every component.
BINDINGS_DIR = "bindings/python"
BINDINGS = "bindings"

SOURCE_SUFFIXES = {".h", ".cc"}
COMPONENT_CALL = re.compile(r"korvan_component\(\s*([\w-]+)([^)]*)\)", re.S)
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def target_to_component(target: str) -> str | None:
    """Maps `korvan_rdf_core` to `rdf_core` (compared with hyphens as underscores)."""
    return target[len("korvan_"):] if target.startswith("korvan_") else None


def read_components(root: Path) -> dict[str, set[str]]:
    """Returns each component's folder name with the set of component folders it declares."""
    declared: dict[str, list[str]] = {}
    for cmake in sorted(root.glob("*/CMakeLists.txt")):
        match = COMPONENT_CALL.search(cmake.read_text(encoding="utf-8"))
        if not match:
            continue
        words = match.group(2).split()
        deps = words[words.index("DEPS") + 1:] if "DEPS" in words else []
        declared[cmake.parent.name] = [d for d in map(target_to_component, deps) if d]
    by_target = {name.replace("-", "_"): name for name in declared}
    components: dict[str, set[str]] = {}
    for name, deps in declared.items():
        components[name] = {by_target.get(dep, dep) for dep in deps}
    if (root / BINDINGS_DIR / "CMakeLists.txt").exists():
        components[BINDINGS] = set(declared)
    return components


def component_dir(root: Path, name: str) -> Path:
    return root / (BINDINGS_DIR if name == BINDINGS else name)


def is_test_file(relative: Path) -> bool:
    return relative.name.endswith("_test.cc") or "testing" in relative.parts


def check(root: Path) -> list[str]:
    problems: list[str] = []
    components = read_components(root)
    rank = {name: level for level, names in enumerate(LAYERS) for name in names}
    known = set(components) | {BINDINGS}

    for name in sorted(components):
        if name not in rank:
            problems.append(
                f"{name}: not in the layer order; add it to LAYERS in tools/check_layering.py")

    included: dict[str, set[str]] = {name: set() for name in components}
    undeclared: dict[tuple[str, str], list[str]] = {}
    for name in sorted(components):
        base = component_dir(root, name)
        for path in sorted(base.rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            relative = path.relative_to(base)
            shown = path.relative_to(root)
            test_file = is_test_file(relative)
            for header in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
                parts = header.split("/")
                if header.startswith(BINDINGS_DIR + "/"):
                    target, inner = BINDINGS, parts[2:]
                elif parts[0] in known and len(parts) > 1:
                    target, inner = parts[0], parts[1:]
                else:
                    continue  # a system or third-party header
                if "testing" in inner[:-1] and not test_file:
                    problems.append(f"{shown}: production code includes test support {header}")
                if target == name:
                    continue
                included[name].add(target)
                if target not in components[name]:
                    undeclared.setdefault((name, target), []).append(f"{shown}")
                if "internal" in inner[:-1]:
                    problems.append(f"{shown}: includes {header}, private to {target}")

    for (name, target), files in sorted(undeclared.items()):
        shown = ", ".join(sorted(set(files))[:3]) + (", ..." if len(set(files)) > 3 else "")
        problems.append(f"{name}: includes {target} headers without declaring {target} among its "
                        f"DEPS ({shown})")
    for name in sorted(components):
        if name == BINDINGS:
            continue
        for dep in sorted(components[name] - included[name]):
            problems.append(f"{name}: declares {dep} among its DEPS but never includes it")
        for dep in sorted(components[name]):
            if dep not in components:
                problems.append(f"{name}: declares {dep}, which is not a component")
            elif name in rank and dep in rank and rank[dep] > rank[name]:
                problems.append(f"{name}: depends on {dep}, which sits above it in the layer order")

    problems.extend(find_cycles(components))
    return problems


def find_cycles(components: dict[str, set[str]]) -> list[str]:
    """Reports each cycle of the declared graph once (iterative depth-first search)."""
    problems: list[str] = []
    state: dict[str, int] = {}  # 1 while on the current path, 2 when finished
    for start in sorted(components):
        if start in state:
            continue
        path: list[str] = [start]
        pending: list[list[str]] = [sorted(components[start] & components.keys())]
        state[start] = 1
        while path:
            if not pending[-1]:
                state[path.pop()] = 2
                pending.pop()
                continue
            dep = pending[-1].pop()
            if state.get(dep) == 1:
                loop = path[path.index(dep):]
                first = loop.index(min(loop))  # shown from its smallest name, so stably
                loop = loop[first:] + loop[:first]
                problems.append("cycle in the declared deps: " + " -> ".join(loop + loop[:1]))
            elif dep not in state:
                state[dep] = 1
                path.append(dep)
                pending.append(sorted(components[dep] & components.keys()))
    return problems


def main(argv: list[str]) -> int:
    root = Path(argv[1]) if len(argv) > 1 else Path(__file__).resolve().parent.parent
    problems = check(root)
    for problem in problems:
        print(f"check_layering: {problem}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
