#!/usr/bin/env bash
# Installs what is needed, builds, starts two private Firebird servers (one
# as Firebird 3 comes, one set up as Firebird 2.5 installations are) and
# runs every test; the servers are stopped whatever happens. Exits non-zero on any
# failure.
#
# On a new machine most of the time goes to building Qt for Windows and
# cross-building the programs; neither needs a server or a display. So they
# run beside the Linux stages at the lowest priority, taking the processor
# whenever the Linux tests wait on a server, and the Windows tests run once
# both are done. Each stage's time is printed at the end (and kept in
# BUILD/stage-times.txt).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# Before tools/lib.sh, which gives the private server's defaults.
export TALVIRON_FB_DIR=${TALVIRON_FB_DIR:-/tmp/talviron-fb-tests}
log_name=run-tests.sh
# shellcheck source=tools/lib.sh
. "$root/tools/lib.sh"
build=${TALVIRON_BUILD_DIR:-$root/build}
windows=${TALVIRON_WINDOWS_RUN:-1}
[[ -x $root/tools/windows-tests.sh ]] || windows=0

run_start=$(date +%s)
mkdir -p "$build"
times=$build/stage-times.txt
: >"$times"
# stage NAME START_SECONDS: one line of the table printed at the end.
stage() {
    printf '%-44s %5d s  (at %d min)\n' "$1" "$(($(date +%s) - $2))" "$((($(date +%s) - run_start) / 60))" |
        tee -a "$times" >&2
}
show_times() {
    echo "$log_name: stage times (the Windows build ran beside the Linux stages):" >&2
    cat "$times" >&2
    printf '%-44s %5d s\n' "whole run" "$(($(date +%s) - run_start))" | tee -a "$times" >&2
}

t=$(date +%s)
if [[ $windows == 1 ]]; then
    "$root/tools/install-deps.sh" --windows
else
    "$root/tools/install-deps.sh"
fi
stage "packages" "$t"

windows_build_pid=
windows_log=$build/windows-build.log
if [[ $windows == 1 ]]; then
    # A process group of its own, so that an early exit stops its compilers too.
    set -m
    (
        t=$(date +%s)
        nice -n 19 "$root/tools/build-qt-windows.sh" >/dev/null
        stage "Qt for Windows (beside, lowest priority)" "$t"
        t=$(date +%s)
        nice -n 19 "$root/tools/build-windows.sh" >/dev/null
        stage "Windows cross-build (beside)" "$t"
    ) >"$windows_log" 2>&1 &
    windows_build_pid=$!
    set +m
fi
stop_all() {
    [[ -n $windows_build_pid ]] && kill -- "-$windows_build_pid" 2>/dev/null || true
    stop_fbservers
}
trap stop_all EXIT

t=$(date +%s)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVIRON_BUILD_TESTS=ON -DTALVIRON_BUILD_GUI=ON
cmake --build "$build" -j"$(nproc)"
stage "Linux build" "$t"

fbserver_env
export TALVIRON_TEST_SCRATCH=${TALVIRON_TEST_SCRATCH:-$build/test-scratch}
export TALVIRON_FB_LEGACY_PORT=${TALVIRON_FB_LEGACY_PORT:-$((TALVIRON_FB_PORT + 1))}
fbserver start
# Tests of a server that speaks as Firebird 2.5 ones do.
legacy_fbserver start

status=0
# Three at a time: most tests wait on the server or on a timeout, not on the
# processor; those that time a server's silence are RUN_SERIAL and run alone.
t=$(date +%s)
ctest --no-tests=error --test-dir "$build" --output-on-failure -j3 || status=1
stage "Linux tests" "$t"

if [[ ${TALVIRON_SANITIZE_RUN:-1} == 1 ]]; then
    # The suite once more with AddressSanitizer and UBSan. The build leaves
    # out what holds no code of ours a sanitizer sees (the benchmarks, the
    # window's screen placement, Qt's own texts, the window on a real X
    # server; see their CMakeLists).
    san=${build}-sanitize
    t=$(date +%s)
    cmake -S "$root" -B "$san" -DCMAKE_BUILD_TYPE=Debug -DTALVIRON_SANITIZE=ON -DTALVIRON_BUILD_TESTS=ON -DTALVIRON_BUILD_GUI=ON
    cmake --build "$san" -j"$(nproc)"
    stage "sanitizer build" "$t"
    t=$(date +%s)
    export UBSAN_OPTIONS=print_stacktrace=1
    ASAN_OPTIONS=detect_leaks=1 ctest --no-tests=error --test-dir "$san" --output-on-failure -j3 -LE 'server|fbclient' ||
        status=1
    # LeakSanitizer's end-of-process scan now and then crashes among the
    # client library's own threads; the tests that load it (the server tests
    # and those labelled fbclient) keep every other check.
    ASAN_OPTIONS=detect_leaks=0 ctest --no-tests=error --test-dir "$san" --output-on-failure -j3 -L 'server|fbclient' ||
        status=1
    stage "sanitizer tests" "$t"
fi

if [[ $windows == 1 ]]; then
    t=$(date +%s)
    if wait "$windows_build_pid"; then
        windows_build_pid=
        cat "$windows_log" >&2
        stage "waited for the Windows build" "$t"
        t=$(date +%s)
        "$root/tools/windows-tests.sh" || status=1
        stage "Windows package and tests" "$t"
    else
        windows_build_pid=
        tail -n 60 "$windows_log" >&2
        echo "$log_name: the Windows build failed (whole log: $windows_log)" >&2
        status=1
    fi
fi

show_times
exit $status
