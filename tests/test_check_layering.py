"""The layering check over small made-up trees, and over this repository."""

import importlib.util
import pathlib

import pytest

ROOT = pathlib.Path(__file__).resolve().parent.parent
_spec = importlib.util.spec_from_file_location("check_layering", ROOT / "tools/check_layering.py")
check_layering = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(check_layering)

# A sound tree: lex builds on hash, iri on lex; iri's test uses lex's test support.
SOUND = {
    "hash/CMakeLists.txt": "korvan_component(hash)",
    "hash/h.h": "",
    "lex/CMakeLists.txt": "korvan_component(lex DEPS korvan_hash TBB::tbb)",
    "lex/a.cc": '#include "lex/internal/x.h"\n#include "hash/h.h"\n#include <vector>',
    "lex/testing/suites.h": "",
    "iri/CMakeLists.txt": "korvan_component(iri\n  DEPS korvan_lex)",
    "iri/iri.cc": '#include "lex/a.h"',
    "iri/iri_test.cc": '#include "lex/testing/suites.h"',
    "bindings/python/CMakeLists.txt": "",
    "bindings/python/m.cc": '#include "iri/iri.h"\n#include "hash/h.h"',
}


def make_tree(root, files):
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)


def test_sound_tree_passes(tmp_path):
    make_tree(tmp_path, SOUND)
    assert check_layering.check(tmp_path) == []


@pytest.mark.parametrize(
    "changes, expected",
    [
        ({"iri/iri.cc": '#include "hash/h.h"\n#include "lex/a.h"'},
         "iri: includes hash headers without declaring hash among its DEPS (iri/iri.cc)"),
        ({"iri/iri.cc": '#include "lex/internal/x.h"'},
         "iri/iri.cc: includes lex/internal/x.h, private to lex"),
        ({"lex/b.cc": '#include "lex/testing/suites.h"'},
         "lex/b.cc: production code includes test support lex/testing/suites.h"),
        ({"iri/iri.cc": "", "iri/iri_test.cc": ""}, "iri: declares lex among its DEPS but never includes it"),
        ({"hash/CMakeLists.txt": "korvan_component(hash DEPS korvan_lex)",
          "hash/h.cc": '#include "lex/a.h"'},
         "hash: depends on lex, which sits above it in the layer order"),
        ({"xsd/CMakeLists.txt": "korvan_component(xsd DEPS korvan_iri)",
          "xsd/x.cc": '#include "iri/iri.h"',
          "iri/CMakeLists.txt": "korvan_component(iri DEPS korvan_lex korvan_xsd)",
          "iri/i.cc": '#include "xsd/x.h"'},
         "cycle in the declared deps: iri -> xsd -> iri"),
        ({"owl/CMakeLists.txt": "korvan_component(owl)"},
         "owl: not in the layer order; add it to LAYERS in tools/check_layering.py"),
        ({"lex/CMakeLists.txt": "korvan_component(lex DEPS korvan_hash korvan_nowhere)"},
         "lex: declares nowhere, which is not a component"),
    ],
)
def test_findings(tmp_path, changes, expected):
    make_tree(tmp_path, {**SOUND, **changes})
    assert expected in check_layering.check(tmp_path)


def test_repository_passes():
    problems = check_layering.check(ROOT)
    assert problems == [], "\n".join(problems)
