#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz/ and runs each for SECONDS
# over a seed corpus copied from the shared test data (into fuzz/corpus-<target>/,
# ignored by git). Crashing inputs land in fuzz/artifacts/. Exits non-zero
# when any target found a fault.
#   fuzz/run.sh SECONDS [TARGET...]
set -euo pipefail
seconds=${1:?usage: fuzz/run.sh SECONDS [TARGET...]}
shift
cd "$(dirname "$0")/.."
real=${VLD_TESTDATA_REAL:-$PWD/../shared/testdata/real}

# Seeds for each target: name patterns of the shared test files it reads.
declare -A seeds=(
  [fuzz_ply_reader]='*.ply'
  [fuzz_stl_check]='*.stl *.STL'
  [fuzz_obj_reader]='*.obj *.mtl'
)
max_len=65536

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVLD_FUZZ=ON -DVLD_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
available=$(cmake --build build-fuzz --target help | sed -n 's/^\(fuzz_[a-z_]*\):.*/\1/p' | grep -v '_autogen' | sort -u)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && mapfile -t targets <<< "$available"
cmake --build build-fuzz -j"${FUZZ_BUILD_JOBS:-4}" --target "${targets[@]}"

mkdir -p fuzz/artifacts
status=0
for t in "${targets[@]}"; do
  corpus=fuzz/corpus-$t
  mkdir -p "$corpus"
  # Hand-made seeds that show a target's input layout (fuzz/seeds-<target>/).
  [ -d "fuzz/seeds-$t" ] && cp -n "fuzz/seeds-$t"/* "$corpus/"
  if [ -d "$real" ]; then
    for pattern in ${seeds[$t]:-}; do
      find "$real" -name "$pattern" -size -$((max_len + 1))c -exec cp -n {} "$corpus/" \; 2>/dev/null || true
    done
  fi
  exe=$(find build-fuzz -type f -name "$t" -perm -u+x | head -1)
  echo "== $t: $seconds s over $(ls "$corpus" | wc -l) inputs"
  if ! "$exe" -max_total_time="$seconds" -max_len=$max_len -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="fuzz/artifacts/$t-" "$corpus"; then
    echo "== $t FOUND A FAULT (see fuzz/artifacts/)"
    status=1
  fi
done
exit $status
