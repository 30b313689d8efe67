#!/usr/bin/env bash
# Builds korvan in Release (build-release/) and runs every benchmark in bench/, each printing a
# table of throughput and peak memory beside its peer on the same input. Not part of CI.
# Usage: bench/run.sh [name-filter]   (add --quick after the filter for small sizes)
set -euo pipefail
cd "$(dirname "$0")/.."
PYTHON="$(scripts/setup.sh | sed -n 's/^PYTHON=//p')"
# A build dir configured before the native benchmarks existed is switched on here.
if [ -f build-release/CMakeCache.txt ]; then cmake -B build-release -DKORVAN_BENCH=ON >/dev/null; fi
BUILD_DIR=build-release BUILD_TYPE=Release CMAKE_ARGS="-DKORVAN_TESTS=OFF -DKORVAN_BENCH=ON" \
  scripts/build.sh "$PYTHON"

# Peers and their Python packages go into a separate environment, never into the library's.
if [ ! -x bench/.venv/bin/python ]; then
  "$PYTHON" -m venv bench/.venv
  bench/.venv/bin/python -m pip install -q --disable-pip-version-check rdflib
fi

# serdi, the peer of the load and dump benchmarks, comes from Debian.
case "bench_load" in *"${1:-}"*)
  if ! command -v serdi >/dev/null; then
    apt-get install -y -q serdi >/dev/null 2>&1 || { apt-get update -q >/dev/null && apt-get install -y -q serdi >/dev/null; }
  fi ;;
esac

# rapper (raptor2-utils), the peer of the RDF/XML benchmark, comes from Debian too.
case "bench_rdfxml" in *"${1:-}"*)
  if ! command -v rapper >/dev/null; then
    apt-get install -y -q raptor2-utils >/dev/null 2>&1 || { apt-get update -q >/dev/null && apt-get install -y -q raptor2-utils >/dev/null; }
  fi ;;
esac

# Jena ARQ, the peer of the query benchmark, comes from Debian.
case "bench_query" in *"${1:-}"*)
  if [ ! -f /usr/share/java/jena-arq.jar ]; then
    apt-get install -y -q libapache-jena-java >/dev/null 2>&1 || { apt-get update -q >/dev/null && apt-get install -y -q libapache-jena-java >/dev/null; }
  fi ;;
esac

# gringo, the peer of the Datalog benchmark, comes from Debian.
case "bench_datalog" in *"${1:-}"*)
  if ! command -v gringo >/dev/null; then
    apt-get install -y -q gringo >/dev/null 2>&1 || { apt-get update -q >/dev/null && apt-get install -y -q gringo >/dev/null; }
  fi ;;
esac

# pyld (python3-pyld), the peer of the JSON-LD and canonicalization benchmarks, comes from
# Debian; the canonicalization benchmark runs it with the system Python.
case "bench_jsonld bench_canon" in *"${1:-}"*)
  if ! /usr/bin/python3 -c "import pyld" 2>/dev/null; then
    apt-get install -y -q python3-pyld >/dev/null 2>&1 || { apt-get update -q >/dev/null && apt-get install -y -q python3-pyld >/dev/null; }
  fi ;;
esac

shopt -s nullglob
for bench in bench/bench_*.py; do
  case "$bench" in *"${1:-}"*) ;; *) continue ;; esac
  echo "== $bench"
  PYTHONPATH="build-release/bindings/python:python" bench/.venv/bin/python "$bench" ${2:-}
done
case "native_bench" in *"${1:-}"*)
  echo "== bench/native_bench.cc"
  build-release/bench/korvan_native_bench ${2:-} ;;
esac
