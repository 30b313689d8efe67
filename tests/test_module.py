"""Shape of the korvan_native module: submodules, registration order and process-wide types."""

import importlib
import sys
import sysconfig

import pytest

import korvan
import korvan_native

SUBMODULES = ["rdf", "shacl", "entail", "shex", "retrieval", "slice"]

# Registration order of each submodule; only the members built so far are present, but those
# that are keep this relative order.
ORDER = {
    "rdf": [
        "project_statements_rdf12", "normalize_rdf12_to_owl", "loss_matrix_json",
        "rdf_gts_loss_matrix_json", "canonicalize_turtle", "CompiledJsonLdContext",
        "serialize_jsonld", "RdfFormat", "PreparedQuery", "CanonicalizationAlgorithm", "NamedNode",
        "BlankNode", "Literal", "Triple", "Quad", "DefaultGraph", "Variable", "QuerySolutions",
        "QuerySolution", "QueryTriples", "QueryQuads", "SerializeLoss", "QueryBoolean",
        "CancellationToken", "TrippedGovernor", "GovernorEvidence", "PartialAnswers",
        "QueryOutcome", "EntailmentQueryOutcome", "UpdateOutcome", "Store", "Dataset",
        "MutableDataset", "QuadIter", "parse", "serialize", "serialize_sparql_solutions",
        "serialize_sparql_boolean", "parse_sparql_results", "provenance_from_json",
        "provenance_from_xml", "xsd_value_compare", "xsd_canonical_lexical", "xsd_decode_binary",
        "xsd_normalize_whitespace", "ProjectionLoss", "ProjectionPackage", "ProjectionProgress",
        "ProjectionStream", "ProjectionLift", "project", "project_artifacts", "lift",
        "gts_from_rdf12_bytes", "gts_from_quads", "compile_gts_native", "compile_gts_with_report",
        "gts_ingest_report", "snapshot_content_id_native", "feedback_bundle_native", "to_json_ld",
        "from_json_ld", "to_rdf_xml", "from_rdf_xml", "RdfDataset", "GtsFoldViewNative",
        "GTS_ALL_SCOPE", "gts_relational_rows_from_bytes", "gts_columnar_rows_from_bytes",
        "gts_columnar_parquet_from_bytes", "validate_sssom", "sssom_to_rdf", "sssom_roundtrip_tsv",
        "sssom_default_validation_types",
    ],
    "shacl": [
        "validate", "entail", "pack_product", "apply_rules", "check_rules", "eval_node_expr",
        "lint_shapes", "Shapes", "ValidationReport", "PreparedShapes", "ChangeValidation",
        "ShapesProduct", "ShapesProductError", "ShapesImportError",
    ],
    "entail": [
        "Regime", "Reasoner", "materialize", "materialize_nt", "rules", "implemented_rules",
        "extensions", "consistency", "classify", "realize", "instances", "entails", "profile",
        "extract_module", "justify", "explain_conclusion", "certain_answers", "graph_entails",
        "verify_entailment", "prove", "check_proof", "proof_services",
    ],
    "shex": ["validate", "parse"],
    "retrieval": [
        "SCALE_DIGITS", "SCALE", "PlanDocumentError", "plan", "certify_plan", "explain_depth",
        "compile", "search", "weight_for_depth", "class_width", "deepest_rank_within_width",
        "crossing_rank_at",
    ],
    "slice": [
        "ArtifactRecord", "ManifestView", "SliceRecord", "SliceCatalog", "ManifestPatch",
        "DependencyEdge", "OwnershipReport", "OwnershipAnalyzer",
    ],
}


def test_module_loads_from_build_tree_with_six_submodules():
    assert korvan_native.__file__.endswith(".so")
    assert korvan_native.__all__ == SUBMODULES
    assert korvan_native.__doc__ == ""
    for name in SUBMODULES:
        sub = getattr(korvan_native, name)
        assert sub.__name__ == name
        assert getattr(korvan, name) is sub


def test_package_makes_submodules_importable():
    from korvan import rdf  # noqa: F401
    import korvan.shacl

    assert korvan.shacl is korvan_native.shacl


def test_submodules_are_not_in_the_interpreter_module_table():
    assert "rdf" not in sys.modules or sys.modules["rdf"] is not korvan_native.rdf
    with pytest.raises(ModuleNotFoundError):
        importlib.import_module("korvan_native.rdf")


@pytest.mark.parametrize("name", sorted(ORDER))
def test_all_lists_members_in_registration_order(name):
    sub = getattr(korvan_native, name)
    present = [member for member in ORDER[name] if hasattr(sub, member)]
    # `__all__` appears with the first member added.
    assert getattr(sub, "__all__", []) == present
    assert not hasattr(sub, "QuadStore")


def test_constants():
    assert korvan_native.rdf.GTS_ALL_SCOPE == "__all__"
    assert korvan_native.retrieval.SCALE == 10**12
    assert korvan_native.retrieval.SCALE_DIGITS == 12
    assert korvan_native.shacl.__all__[-2:] == ["ShapesProductError", "ShapesImportError"]


def test_functions_report_their_bare_submodule():
    for name in SUBMODULES:
        sub = getattr(korvan_native, name)
        for member in getattr(sub, "__all__", []):
            value = getattr(sub, member)
            if callable(value) and type(value).__name__ == "builtin_function_or_method":
                assert value.__module__ == name


def test_reimport_reuses_the_process_wide_types():
    first = korvan_native
    try:
        del sys.modules["korvan_native"]
        second = importlib.import_module("korvan_native")
        assert second is not first
        assert second.rdf is not first.rdf
        assert second.rdf.NamedNode is first.rdf.NamedNode
        assert second.shacl.ShapesImportError is first.shacl.ShapesImportError
    finally:
        sys.modules["korvan_native"] = first


@pytest.mark.skipif(not sysconfig.get_config_var("Py_GIL_DISABLED"),
                    reason="only a free-threaded interpreter shows the module's GIL declaration")
def test_import_keeps_a_free_threaded_interpreter_free_of_the_gil():
    assert not sys._is_gil_enabled()
