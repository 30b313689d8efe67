"""The committed type stubs describe the built module: every public name, every signature and
every docstring. When a test here fails after the Python surface changed, regenerate them:

    KORVAN_BUILD_DIR=build .venv/bin/python tools/gen_stubs.py
"""

import ast
import builtins
import inspect
import pathlib

import korvan
import korvan_native
import pytest

ROOT = pathlib.Path(__file__).resolve().parent.parent
STUBS = ROOT / "python" / "korvan_native-stubs"
SUBMODULES = ["rdf", "shacl", "entail", "shex", "retrieval", "slice"]
REGENERATE = ("stubs out of date; regenerate them with "
              "KORVAN_BUILD_DIR=build .venv/bin/python tools/gen_stubs.py")
PROTOCOL = ("__iter__", "__next__", "__len__", "__int__", "__bool__", "__getitem__")


def stub_tree(sub):
    return ast.parse((STUBS / f"{sub}.pyi").read_text())


def definitions(body):
    """Stub definitions by name: functions, classes and annotated names."""
    found = {}
    for node in body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            found[node.name] = node
        elif isinstance(node, ast.AnnAssign):
            found[node.target.id] = node
    return found


def stub_parameters(function):
    """(name, kind, default) of each parameter, as inspect.Parameter would have them."""
    a = function.args
    positional = a.posonlyargs + a.args
    defaults = [None] * (len(positional) - len(a.defaults)) + a.defaults
    out = []
    for i, arg in enumerate(positional):
        kind = "POSITIONAL_ONLY" if i < len(a.posonlyargs) else "POSITIONAL_OR_KEYWORD"
        out.append((arg.arg, kind, ast.literal_eval(defaults[i]) if defaults[i] else "<none>"))
    for arg, default in zip(a.kwonlyargs, a.kw_defaults):
        out.append((arg.arg, "KEYWORD_ONLY", ast.literal_eval(default) if default else "<none>"))
    return out


def runtime_parameters(signature):
    return [(p.name, p.kind.name, "<none>" if p.default is p.empty else p.default)
            for p in signature.parameters.values()]


def public(names):
    return {n for n in names if not n.startswith("_")}


def stub_base_class(cls):
    for base in cls.__mro__[1:]:
        if base is object or getattr(builtins, base.__name__, None) is base:
            return base
    return object


def check_doc(where, runtime_doc, node):
    assert runtime_doc, f"{where} has no docstring"
    assert ast.get_docstring(node) == inspect.cleandoc(runtime_doc), f"{where}: {REGENERATE}"


def check_class(sub, cls, node):
    where = f"{sub}.{cls.__name__}"
    check_doc(where, cls.__doc__, node)
    members = definitions(node.body)
    runtime = public(dir(cls)) - public(dir(stub_base_class(cls)))
    if issubclass(cls, BaseException):
        # Attributes of a raised instance are set at the raise, so only the stub lists them.
        extra = public(members) - runtime
        assert all(isinstance(members[n], ast.AnnAssign) for n in extra), where
        assert runtime <= public(members), f"{where}: {REGENERATE}"
        return
    assert public(members) == runtime, f"{where}: {REGENERATE}"
    for name in PROTOCOL:
        assert (name in members) == hasattr(cls, name), f"{where}.{name}: {REGENERATE}"
    assert ("__hash__" in members) == (cls.__hash__ is None), f"{where}.__hash__: {REGENERATE}"
    if cls.__text_signature__ is None:
        assert "__init__" not in members, f"{where} has no constructor: {REGENERATE}"
    else:
        stub = stub_parameters(members["__init__"])[1:]  # without self
        assert stub == runtime_parameters(inspect.signature(cls)), f"{where}(): {REGENERATE}"
    for name in public(members) | (set(PROTOCOL) & set(members)):
        value, node = getattr(cls, name), members[name]
        if isinstance(value, cls):
            continue  # an enumeration member
        if inspect.isgetsetdescriptor(value):
            assert isinstance(node, ast.FunctionDef) and any(
                isinstance(d, ast.Name) and d.id == "property" for d in node.decorator_list)
            check_doc(f"{where}.{name}", value.__doc__, node)
            continue
        assert stub_parameters(node) == runtime_parameters(inspect.signature(value)), (
            f"{where}.{name}: {REGENERATE}")
        if not name.startswith("_"):
            check_doc(f"{where}.{name}", value.__doc__, node)


@pytest.mark.parametrize("sub", SUBMODULES)
def test_stubs_match_the_runtime_surface(sub):
    module = getattr(korvan_native, sub)
    stubs = definitions(stub_tree(sub).body)
    assert public(stubs) == public(dir(module)), REGENERATE
    for name in public(dir(module)):
        value, node = getattr(module, name), stubs[name]
        if inspect.isclass(value):
            check_class(sub, value, node)
        elif callable(value):
            assert stub_parameters(node) == runtime_parameters(inspect.signature(value)), (
                f"{sub}.{name}: {REGENERATE}")
            check_doc(f"{sub}.{name}", value.__doc__, node)
        else:
            assert isinstance(node, ast.AnnAssign), f"{sub}.{name}: {REGENERATE}"


def test_the_package_ships_its_stubs():
    package = pathlib.Path(korvan.__file__).parent
    assert (package / "py.typed").exists()
    init = ast.parse((package / "__init__.pyi").read_text())
    imported = {alias.asname for node in init.body if isinstance(node, ast.ImportFrom)
                for alias in node.names}
    assert imported == set(SUBMODULES) == set(korvan.__all__)
    for sub in SUBMODULES:
        text = (package / f"{sub}.pyi").read_text()
        assert f"from korvan_native.{sub} import *" in text, REGENERATE
