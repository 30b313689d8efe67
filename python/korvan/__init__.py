"""korvan: an RDF 1.2 data toolkit.

The work is done by the native extension module ``korvan_native``; this package re-exports its
six submodules so that ``import korvan`` gives ``korvan.rdf``, ``korvan.shacl``,
``korvan.entail``, ``korvan.shex``, ``korvan.retrieval`` and ``korvan.slice``, and
``from korvan.rdf import NamedNode`` works as well.
"""

import sys as _sys

import korvan_native as _native

rdf = _native.rdf
shacl = _native.shacl
entail = _native.entail
shex = _native.shex
retrieval = _native.retrieval
slice = _native.slice

__all__ = ["rdf", "shacl", "entail", "shex", "retrieval", "slice"]

for _name in __all__:
    _sys.modules.setdefault(f"{__name__}.{_name}", getattr(_native, _name))
del _name
