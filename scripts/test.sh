#!/usr/bin/env bash
# Builds and runs every test: the optimised program first, whose whole job
# on every rack runs beside the rest (some of it under Valgrind's memcheck);
# the threaded tests under ThreadSanitizer, the fuzz targets for a few
# seconds each, the whole suite under AddressSanitizer and
# UndefinedBehaviorSanitizer; last the tests of real time, alone.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
jobs="$(nproc)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1"
# Tests that stream to the simulated units in real time run alone: beside a
# full parallel run a late poll can starve a unit, which says nothing of the
# code under test.
realtime='OfRealTime'
# A compiler cache, where the machine has one, lets repeated runs and several
# checkouts share what they compiled; the test programs' precompiled header
# is cached only where the cache may overlook its macros and time stamps.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_SLOPPINESS="pch_defines,time_macros"
fi

# The tests that run the whole program through a calibration and a full
# test take the optimised program that scripts/run.sh builds; some of them
# run it under Valgrind's memcheck, whose reports name file and line from
# its line tables (-g1 changes no code).
echo "== the program, optimised"
release="$root/build/release"
cmake -S "$root" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O3 -DNDEBUG -g1" \
      -DMERETH_BUILD_TESTS=OFF -DMERETH_BUILD_BENCH=OFF -DMERETH_WERROR=ON -DMERETH_PROGRAM_RUNS=ON "${launcher[@]}" >/dev/null
cmake --build "$release" -j "$jobs" --target mereth
# Its whole-job runs take minutes each and need nothing of the other
# builds: they run beside them and beside their tests. Those under
# Valgrind's memcheck take some twenty times a plain run's processor time,
# the longest nine minutes: started first, they run while the sanitized
# build compiles, where started after it they would add their time to the
# command's. Their bound, six times that time, holds for a machine busy
# with other work, and each part runs in a session of its own, which a
# kernel that schedules by session gives a share of its own beside the
# builds.
# background LOG CTEST_ARGUMENTS...: the optimised tree's ctest, in a
# process group of its own, its process id in $! as usual.
background() {
  local log="$1"
  shift
  setsid bash -c 'cd "$1" && log="$2" && shift 2 && ctest "$@" --output-on-failure --timeout 300 > "$log" 2>&1' \
      _ "$release" "$log" "$@" </dev/null >/dev/null 2>&1 &
}
background memcheck.log -j 3 -L memcheck
memcheck=$!
background runs.log -j 4 -LE memcheck
runs=$!
# A failure before their end stops them with the rest.
trap 'kill -- -"$runs" -"$memcheck" 2>/dev/null || true' EXIT

tsan="$root/build/tsan"
cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DMERETH_SANITIZE=thread -DMERETH_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
targets=$(cmake --build "$tsan" --target help | sed -n 's/^\([A-Za-z0-9_]*_mt_tests\):.*/\1/p')
if [[ -n "$targets" ]]; then
  echo "== threaded tests under ThreadSanitizer"
  cmake --build "$tsan" -j "$jobs" --target $targets
  (cd "$tsan" && ctest -j "$jobs" -L threads -E "$realtime" --output-on-failure --timeout 300 > ctest.log) \
    || { cat "$tsan/ctest.log"; exit 1; }
  grep -E 'tests passed' "$tsan/ctest.log"
fi

# Each fuzz target replays its corpus and then fuzzes for a few seconds; new
# inputs go to a scratch folder so the kept corpus only grows by hand. The
# targets are built together and fuzz side by side, one a core.
fuzz="$root/build/fuzz"
# fuzz_one NAME: its last line, or its whole log when it fails.
fuzz_one() {
  local name="$1" scratch status=0
  scratch="$(mktemp -d)"
  "$fuzz/fuzz/$name" -max_total_time="${MERETH_FUZZ_SECONDS:-5}" -print_final_stats=0 \
      "$scratch" "$root/fuzz/corpus/${name%_fuzz}" > "$scratch.log" 2>&1 || status=$?
  if ((status == 0)); then
    echo "-- $name: $(tail -n 1 "$scratch.log")"
  else
    echo "-- $name failed:"; cat "$scratch.log"
  fi
  rm -rf "$scratch" "$scratch.log"
  return "$status"
}
if compgen -G "$root/fuzz/*_fuzz.cpp" >/dev/null; then
  echo "== fuzz targets"
  CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DMERETH_FUZZ=ON \
        -DMERETH_BUILD_TESTS=OFF -DMERETH_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
  names=()
  for src in "$root"/fuzz/*_fuzz.cpp; do names+=("$(basename "$src" .cpp)"); done
  cmake --build "$fuzz" -j "$jobs" --target "${names[@]}"
  export -f fuzz_one
  export fuzz root
  printf '%s\n' "${names[@]}" | xargs -P "$jobs" -I '{}' bash -c 'fuzz_one "$1"' _ '{}' \
      || { echo "a fuzz target failed"; exit 1; }
fi

echo "== whole suite under AddressSanitizer and UndefinedBehaviorSanitizer"
asan="$root/build/asan"
# Unoptimised with line tables only: the suite compiles in half the time and
# the sanitizers' reports still name file and line.
cmake -S "$root" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1" -DMERETH_SANITIZE=address,undefined "${launcher[@]}" \
      -DMERETH_RELEASE_PROGRAM="$release/calibration/mereth" >/dev/null
cmake --build "$asan" -j "$jobs"
cd "$asan"
suite=0
ctest -j "$jobs" -E "$realtime" --output-on-failure --timeout 300 || suite=$?
echo "== the whole job of the optimised program"
status=0
wait "$runs" || status=$?
wait "$memcheck" || status=$?
cat "$release/runs.log" "$release/memcheck.log"
((suite == 0 && status == 0)) || exit 1
# The tests of real time run alone, once nothing else loads the machine.
if [[ -n "$targets" ]]; then
  (cd "$tsan" && ctest -L threads -R "$realtime" --output-on-failure --timeout 300 > ctest.log) \
    || { cat "$tsan/ctest.log"; exit 1; }
  grep -E 'tests passed' "$tsan/ctest.log"
fi
ctest -R "$realtime" --output-on-failure --timeout 300
