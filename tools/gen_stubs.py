#!/usr/bin/env python3
"""Writes the type stubs of the extension module from its runtime surface.

The stubs are python/korvan_native-stubs/ (a stub-only package for `korvan_native` and its six
submodules) and, in the `korvan` package, one small stub per submodule that re-exports it. Every
name, signature and docstring comes from the built module itself: classes with their methods,
getters, constants and constructor, module functions, constants and exceptions. Only the types
come from here, from the table TYPES; a callable without an entry gets a stub without types,
and an entry that names a parameter the runtime lacks stops the run.

    KORVAN_BUILD_DIR=build .venv/bin/python tools/gen_stubs.py          # writes the stubs
    KORVAN_BUILD_DIR=build .venv/bin/python tools/gen_stubs.py --check  # exit 1 when stale

tests/test_stubs.py compares the committed stubs with the runtime surface.
"""

from __future__ import annotations

import builtins
import inspect
import os
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
STUBS = ROOT / "python" / "korvan_native-stubs"
PACKAGE = ROOT / "python" / "korvan"
SUBMODULES = ["rdf", "shacl", "entail", "shex", "retrieval", "slice"]

# Shorthands for the types below; each stub module that uses one defines it.
ALIASES = {
    "_Subject": "NamedNode | BlankNode",
    "_Object": "NamedNode | BlankNode | Literal | Triple",
    "_GraphName": "NamedNode | BlankNode | DefaultGraph",
}

_READ_FORMS = "bytes | str | None"
_DUMP_OUTPUT = "_Writable | None"

# Types by qualified name (submodule.Class.member or submodule.function): each parameter's type
# by name, and the result under "return". Getters and constants take "return" only.
TYPES: dict[str, dict[str, str]] = {
    # Terms.
    "rdf.NamedNode.__init__": {"value": "str"},
    "rdf.NamedNode.value": {"return": "str"},
    "rdf.BlankNode.__init__": {"value": "str"},
    "rdf.BlankNode.value": {"return": "str"},
    "rdf.Literal.__init__": {"value": "str", "datatype": "NamedNode | None",
                             "language": "str | None", "direction": "str | None"},
    "rdf.Literal.value": {"return": "str"},
    "rdf.Literal.datatype": {"return": "NamedNode"},
    "rdf.Literal.language": {"return": "str | None"},
    "rdf.Literal.direction": {"return": "str | None"},
    "rdf.Triple.__init__": {"subject": "_Subject", "predicate": "NamedNode", "object": "_Object"},
    "rdf.Triple.subject": {"return": "_Subject"},
    "rdf.Triple.predicate": {"return": "NamedNode"},
    "rdf.Triple.object": {"return": "_Object"},
    "rdf.Quad.__init__": {"subject": "_Subject", "predicate": "NamedNode", "object": "_Object",
                          "graph_name": "_GraphName | None"},
    "rdf.Quad.subject": {"return": "_Subject"},
    "rdf.Quad.predicate": {"return": "NamedNode"},
    "rdf.Quad.object": {"return": "_Object"},
    "rdf.Quad.graph_name": {"return": "_GraphName"},
    "rdf.Variable.__init__": {"value": "str"},
    "rdf.Variable.value": {"return": "str"},
    "rdf.QuadIter.__iter__": {"return": "QuadIter"},
    "rdf.QuadIter.__next__": {"return": "Quad"},
    # Stores.
    "rdf.Dataset.__init__": {"quads": "Iterable[Quad] | None"},
    "rdf.Dataset.add": {"quad": "Quad", "return": "None"},
    "rdf.Dataset.canonicalize": {"algorithm": "CanonicalizationAlgorithm", "return": "None"},
    "rdf.Dataset.__iter__": {"return": "QuadIter"},
    "rdf.Dataset.__len__": {"return": "int"},
    "rdf.SerializeLoss.bytes": {"return": "bytes"},
    "rdf.SerializeLoss.statement_rows_dropped": {"return": "int"},
    "rdf.SerializeLoss.directional_literals_dropped": {"return": "int"},
    "rdf.SerializeLoss.named_graph_rows_dropped": {"return": "int"},
}

# The methods both store classes have, typed once for both.
for _store, _edit in (("Store", "None"), ("MutableDataset", "bool")):
    TYPES.update({
        f"rdf.{_store}.__init__": {},
        f"rdf.{_store}.add": {"quad": "Quad", "return": _edit},
        f"rdf.{_store}.remove": {"quad": "Quad", "return": _edit},
        f"rdf.{_store}.load": {"input": _READ_FORMS, "format": "RdfFormat | None",
                               "path": "str | None", "base": "str | None",
                               "return": "list[tuple[str, str]]"},
        f"rdf.{_store}.dump": {"output": _DUMP_OUTPUT, "format": "RdfFormat | None",
                               "from_graph": "_GraphName | None", "jsonld_options": "str | None",
                               "jsonld_context": "CompiledJsonLdContext | None",
                               "yaml_schema_url": "str | None",
                               "base": "str | None", "return": "bytes | None"},
        f"rdf.{_store}.dump_with_loss": {"format": "RdfFormat", "return": "SerializeLoss"},
        f"rdf.{_store}.__iter__": {"return": "QuadIter"},
        f"rdf.{_store}.__len__": {"return": "int"},
    })
TYPES.update({
    "rdf.Store.bulk_load": TYPES["rdf.Store.load"],
    "rdf.Store.checkpoint": {"return": "None"},
    "rdf.Store.change_size": {"return": "tuple[int, int]"},
    "rdf.MutableDataset.contains": {"quad": "Quad", "return": "bool"},
    "rdf.MutableDataset.quads_for_pattern": {
        "subject": "_Subject | None", "predicate": "NamedNode | None", "object": "_Object | None",
        "graph_name": "_GraphName | None", "any_graph": "bool", "return": "list[Quad]"},
    "rdf.MutableDataset.compact": {"return": "None"},
    # Query results.
    "rdf.Store.query": {"query": "str"},
    "rdf.MutableDataset.query": {"query": "str"},
    "rdf.QuerySolutions.__iter__": {"return": "QuerySolutions"},
    "rdf.QuerySolutions.__next__": {"return": "QuerySolution"},
    "rdf.QuerySolutions.variables": {"return": "list[Variable]"},
    "rdf.QuerySolution.__getitem__": {"key": "int | str | Variable", "return": "_Object | None"},
    # XSD helpers.
    "rdf.xsd_value_compare": {"left_lexical": "str", "left_datatype": "str",
                              "right_lexical": "str", "right_datatype": "str",
                              "return": "int | None"},
    "rdf.xsd_canonical_lexical": {"lexical": "str", "datatype": "str", "return": "str | None"},
    "rdf.xsd_decode_binary": {"lexical": "str", "datatype": "str", "return": "bytes | None"},
    "rdf.xsd_normalize_whitespace": {"lexical": "str", "datatype": "str",
                                     "return": "str | None"},
    # Documents.
    "rdf.parse": {"input": "bytes | str", "format": "RdfFormat", "base": "str | None",
                  "return": "list[Quad]"},
    "rdf.from_rdf_xml": {"text": "str", "base": "str | None", "return": "bytes"},
    "rdf.from_json_ld": {"text": "str", "statement_vocab": "dict[str, str] | None",
                         "base": "str | None", "return": "bytes"},
    "rdf.CompiledJsonLdContext.__init__": {"options_json": "str"},
    "rdf.CompiledJsonLdContext.from_prefixes": {"prefixes": "dict[str, str]",
                                                "return": "CompiledJsonLdContext"},
    "rdf.CompiledJsonLdContext.canonical_context_json": {"return": "str"},
    "rdf.to_rdf_xml": {"data": "bytes", "format": "RdfFormat", "base": "str | None",
                       "return": "str"},
    "rdf.canonicalize_turtle": {"turtle_bytes": "bytes",
                                "extra_prefixes": "Sequence[tuple[str, str]]",
                                "return": "bytes"},
})

# Attributes a raised exception carries (set on the instance, so not seen on the class).
EXCEPTION_ATTRIBUTES: dict[str, dict[str, str]] = {
    "shacl.ShapesImportError": {"kind": "str", "iris": "list[str]"},
    "shacl.ShapesProductError": {"dimension": "str | None"},
    "retrieval.PlanDocumentError": {"refusal": "str"},
}

# Dunder methods that say something to a type checker (the others come from `object`), with
# the result type of those whose result does not depend on the class.
PROTOCOL = {"__iter__": None, "__next__": None, "__len__": "int", "__int__": "int",
            "__bool__": "bool", "__getitem__": None}
# Names from `typing` the stubs may use; a module imports those its text names.
TYPING = ["ClassVar", "Final", "Iterable", "Protocol", "Sequence"]

HEADER = "# Generated by tools/gen_stubs.py from the built module; do not edit by hand.\n"
# What `dump` writes to: any object with a `write` of bytes.
WRITABLE = "class _Writable(Protocol):\n    def write(self, data: bytes, /) -> int: ...\n\n"


def load_module():
    build = pathlib.Path(os.environ.get("KORVAN_BUILD_DIR", ROOT / "build"))
    if not build.is_absolute():
        build = ROOT / build
    sys.path[:0] = [str(build / "bindings" / "python")]
    import korvan_native  # found only once the build dir is on the path

    return korvan_native


def public(names):
    return [n for n in names if not n.startswith("_")]


def quoted_doc(doc: str | None, indent: str) -> str:
    if not doc:
        return ""
    text = doc.replace("\\", "\\\\").replace('"""', '\\"\\"\\"')
    if text.endswith('"'):
        text = text[:-1] + '\\"'
    lines = text.split("\n")
    body = "\n".join(indent + line if line else "" for line in lines[1:])
    if len(lines) == 1:
        return f'{indent}"""{lines[0]}"""\n'
    return f'{indent}"""{lines[0]}\n{body}\n{indent}"""\n'


def exported_classes(native) -> set[type]:
    found = set()
    for sub in SUBMODULES:
        module = getattr(native, sub)
        found.update(v for v in vars(module).values() if inspect.isclass(v))
    return found


def is_python_builtin(cls: type) -> bool:
    return getattr(builtins, cls.__name__, None) is cls


def class_members(cls: type, exported: set[type]) -> dict[str, object]:
    """The class's own members and those of bases the module does not export, nearest first."""
    members: dict[str, object] = {}
    for base in cls.__mro__:
        if base is not cls and (base in exported or is_python_builtin(base)):
            break
        for name, value in vars(base).items():
            members.setdefault(name, value)
    return members


def stub_base(cls: type, exported: set[type]) -> str | None:
    """The nearest base a stub can name: an exported class or a Python builtin besides object."""
    for base in cls.__mro__[1:]:
        if base is object:
            return None
        if base in exported or is_python_builtin(base):
            return base.__name__
    return None


def render_signature(qualified: str, sig: inspect.Signature, name: str) -> str:
    types = dict(TYPES.get(qualified, {}))
    if PROTOCOL.get(name):
        types.setdefault("return", PROTOCOL[name])
    unknown = set(types) - {"return"} - set(sig.parameters)
    if unknown:
        raise SystemExit(f"gen_stubs: TYPES[{qualified!r}] names {sorted(unknown)}, which the "
                         f"runtime signature {sig} lacks; update TYPES in tools/gen_stubs.py")
    parts = []
    saw_keyword_only = False
    params = list(sig.parameters.values())
    for i, p in enumerate(params):
        if p.kind is p.KEYWORD_ONLY and not saw_keyword_only:
            parts.append("*")
            saw_keyword_only = True
        text = p.name
        if p.name in types:
            text += f": {types[p.name]}"
        if p.default is not p.empty:
            text += f" = {p.default!r}" if p.name in types else f"={p.default!r}"
        parts.append(text)
        last_positional_only = p.kind is p.POSITIONAL_ONLY and (
            i + 1 == len(params) or params[i + 1].kind is not p.POSITIONAL_ONLY)
        if last_positional_only:
            parts.append("/")
    result = f" -> {types['return']}" if "return" in types else ""
    if name == "__init__":
        result = " -> None"
    return f"def {name}({', '.join(parts)}){result}:"


def render_class(prefix: str, cls: type, exported: set[type], out: list[str]) -> None:
    qual = f"{prefix}.{cls.__name__}"
    base = stub_base(cls, exported)
    out.append(f"class {cls.__name__}{f'({base})' if base else ''}:\n")
    doc = quoted_doc(cls.__doc__, "    ")
    body: list[str] = [doc] if doc else []
    if issubclass(cls, BaseException):
        for attr, kind in EXCEPTION_ATTRIBUTES.get(qual, {}).items():
            body.append(f"    {attr}: {kind}\n")
    else:
        members = class_members(cls, exported)
        if cls.__text_signature__ is not None:
            sig = inspect.signature(cls)
            params = [inspect.Parameter("self", inspect.Parameter.POSITIONAL_OR_KEYWORD)]
            params += list(sig.parameters.values())
            full = sig.replace(parameters=params)
            body.append("    " + render_signature(f"{qual}.__init__", full, "__init__")
                        + " ...\n")
        if members.get("__hash__", 0) is None:
            body.append("    __hash__: ClassVar[None]  # type: ignore[assignment]\n")
        for name in PROTOCOL:
            if name in members:
                sig = inspect.signature(members[name])
                body.append("    " + render_signature(f"{qual}.{name}", sig, name) + " ...\n")
        for name in sorted(public(members)):
            value = members[name]
            if isinstance(value, cls):
                body.append(f"    {name}: ClassVar[{cls.__name__}]\n")
            elif inspect.isgetsetdescriptor(value) or inspect.ismemberdescriptor(value):
                kind = TYPES.get(f"{qual}.{name}", {}).get("return")
                body.append("    @property\n")
                body.append(f"    def {name}(self){' -> ' + kind if kind else ''}:\n")
                body.append(quoted_doc(value.__doc__, "        ") or "        ...\n")
            elif isinstance(value, staticmethod):
                function = value.__func__
                line = render_signature(f"{qual}.{name}", inspect.signature(function), name)
                doc = quoted_doc(function.__doc__, "        ")
                body.append("    @staticmethod\n")
                body.append(f"    {line}\n{doc}" if doc else f"    {line} ...\n")
            elif callable(value):
                sig = inspect.signature(value)
                line = render_signature(f"{qual}.{name}", sig, name)
                doc = quoted_doc(value.__doc__, "        ")
                body.append(f"    {line}\n{doc}" if doc else f"    {line} ...\n")
            else:
                body.append(f"    {name}: {type(value).__name__}\n")
    out.extend(body or ["    ...\n"])
    out.append("\n")


def render_module(native, sub: str) -> str:
    module = getattr(native, sub)
    exported = exported_classes(native)
    body: list[str] = []
    for name in sorted(public(dir(module))):
        value = getattr(module, name)
        if inspect.isclass(value):
            render_class(sub, value, exported, body)
        elif callable(value):
            line = render_signature(f"{sub}.{name}", inspect.signature(value), name)
            doc = quoted_doc(value.__doc__, "    ")
            body.append(f"{line}\n{doc}\n" if doc else f"{line} ...\n\n")
        else:
            body.append(f"{name}: Final[{type(value).__name__}]\n\n")
    if hasattr(module, "__all__"):
        body.append(f"__all__ = {list(module.__all__)!r}\n\n")
    if "_Writable" in "".join(body):
        body.insert(0, WRITABLE)
    text = "".join(body)
    aliases = "".join(f"{a} = {t}\n" for a, t in ALIASES.items() if a in text)
    # A typing name in a type is followed by its parameters or ends a class's bases.
    imports = [name for name in TYPING if re.search(rf"\b{name}[\[)]", text)]
    head = HEADER + (f"from typing import {', '.join(imports)}\n" if imports else "") + "\n"
    return (head + (aliases + "\n" if aliases else "") + text).rstrip("\n") + "\n"


def render_all(native) -> dict[pathlib.Path, str]:
    files = {STUBS / f"{sub}.pyi": render_module(native, sub) for sub in SUBMODULES}
    files[STUBS / "__init__.pyi"] = HEADER + "\n" + "".join(
        f"from . import {sub} as {sub}\n" for sub in SUBMODULES) + (
        f"\n__all__ = {list(native.__all__)!r}\n" if hasattr(native, "__all__") else "")
    for sub in SUBMODULES:
        files[PACKAGE / f"{sub}.pyi"] = HEADER + f"\nfrom korvan_native.{sub} import *\n" + (
            f"from korvan_native.{sub} import __all__ as __all__\n"
            if hasattr(getattr(native, sub), "__all__") else "")
    files[PACKAGE / "__init__.pyi"] = HEADER + "\n" + "".join(
        f"from korvan_native import {sub} as {sub}\n" for sub in SUBMODULES) + (
        "\n__all__ = [" + ", ".join(f'"{sub}"' for sub in SUBMODULES) + "]\n")
    return files


def main(argv: list[str]) -> int:
    files = render_all(load_module())
    stale = [p for p, text in files.items() if not p.exists() or p.read_text() != text]
    if "--check" in argv:
        for p in stale:
            print(f"gen_stubs: {p.relative_to(ROOT)} is stale", file=sys.stderr)
        return 1 if stale else 0
    STUBS.mkdir(parents=True, exist_ok=True)
    for p in stale:
        p.write_text(files[p])
        print(f"gen_stubs: wrote {p.relative_to(ROOT)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
