#!/usr/bin/env bash
# Installs what is needed, builds, starts two private Firebird servers (one
# as Firebird 3 comes, one set up as Firebird 2.5 installations are) and
# runs every test; the servers are stopped whatever happens. Exits non-zero on any
# failure.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# Before tools/lib.sh, which gives the private server's defaults.
export TALVIRON_FB_DIR=${TALVIRON_FB_DIR:-/tmp/talviron-fb-tests}
log_name=run-tests.sh
# shellcheck source=tools/lib.sh
. "$root/tools/lib.sh"
build=${TALVIRON_BUILD_DIR:-$root/build}

"$root/tools/install-deps.sh"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVIRON_BUILD_TESTS=ON -DTALVIRON_BUILD_GUI=ON
cmake --build "$build" -j"$(nproc)"

fbserver_env
export TALVIRON_TEST_SCRATCH=${TALVIRON_TEST_SCRATCH:-$build/test-scratch}
export TALVIRON_FB_LEGACY_PORT=${TALVIRON_FB_LEGACY_PORT:-$((TALVIRON_FB_PORT + 1))}
trap stop_fbservers EXIT
fbserver start
# Tests of a server that speaks as Firebird 2.5 ones do.
legacy_fbserver start

status=0
ctest --no-tests=error --test-dir "$build" --output-on-failure || status=1

if [[ ${TALVIRON_SANITIZE_RUN:-1} == 1 ]]; then
    # The same suite once more with AddressSanitizer and UBSan.
    san=${build}-sanitize
    cmake -S "$root" -B "$san" -DCMAKE_BUILD_TYPE=Debug -DTALVIRON_SANITIZE=ON -DTALVIRON_BUILD_TESTS=ON -DTALVIRON_BUILD_GUI=ON
    cmake --build "$san" -j"$(nproc)"
    export UBSAN_OPTIONS=print_stacktrace=1
    ASAN_OPTIONS=detect_leaks=1 ctest --no-tests=error --test-dir "$san" --output-on-failure -LE 'server|fbclient' ||
        status=1
    # LeakSanitizer's end-of-process scan now and then crashes among the
    # client library's own threads; the tests that load it (the server tests
    # and those labelled fbclient) keep every other check.
    ASAN_OPTIONS=detect_leaks=0 ctest --no-tests=error --test-dir "$san" --output-on-failure -L 'server|fbclient' ||
        status=1
fi

if [[ -x "$root/tools/windows-tests.sh" && ${TALVIRON_WINDOWS_RUN:-1} == 1 ]]; then
    "$root/tools/windows-tests.sh" || status=1
fi

exit $status
