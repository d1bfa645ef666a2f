#!/usr/bin/env bash
# Set-up, build and every test: the main build with all tests, the engine's tests
# again under ThreadSanitizer, the tests marked for it under AddressSanitizer, and each fuzz
# target for a bounded time.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$top/scripts/setup.sh"

cmake -S "$top" -B "$top/build-test" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$top/build-test" -j"$jobs"
(cd "$top/build-test" && ctest --output-on-failure -j"$jobs")

cmake -S "$top" -B "$top/build-tsan" -DCMAKE_BUILD_TYPE=Debug -DTARVO_TSAN=ON -DTARVO_BUILD_UI=OFF
cmake --build "$top/build-tsan" -j"$jobs"
(cd "$top/build-tsan" && TSAN_OPTIONS="halt_on_error=1" ctest --output-on-failure -j"$jobs" -L tsan)

cmake -S "$top" -B "$top/build-asan" -DCMAKE_BUILD_TYPE=Debug -DTARVO_ASAN=ON -DTARVO_BUILD_UI=OFF
cmake --build "$top/build-asan" -j"$jobs" --target asan_tests
(cd "$top/build-asan" && ASAN_OPTIONS="halt_on_error=1:detect_leaks=1" ctest --output-on-failure -j"$jobs" -L asan)

CC=clang CXX=clang++ cmake -S "$top" -B "$top/build-fuzz" -DCMAKE_BUILD_TYPE=Debug \
  -DTARVO_BUILD_FUZZERS=ON -DTARVO_BUILD_UI=OFF -DTARVO_BUILD_TESTS=OFF
cmake --build "$top/build-fuzz" -j"$jobs"
"$top/fuzz/run-all.sh" "$top/build-fuzz/fuzz" "${FUZZ_SECONDS:-30}"
