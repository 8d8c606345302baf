#!/usr/bin/env bash
# Cross-builds the core (db/, export/) and its unit tests for 64-bit Windows
# with mingw-w64 and runs every test program under Wine. Exits non-zero when
# the build or any test fails. Needs no display.
#
# Settings: TALVIRON_WINDOWS_BUILD_DIR (default build-windows/ in the
# repository). Inside it: deps/ (Firebird's headers, nlohmann/json and a
# cross-built GoogleTest), talviron/ (the build), wineprefix/ (Wine's C:
# drive, made once; about 700 MB).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=${TALVIRON_WINDOWS_BUILD_DIR:-$root/build-windows}
toolchain=$root/cmake/mingw-w64-x86_64.toolchain.cmake
deps=$out/deps
build=$out/talviron

log_name=windows-tests.sh
# shellcheck source=tools/lib.sh
. "$root/tools/lib.sh"

seconds_since() {
    awk -v start="$1" -v now="$(date +%s.%N)" 'BEGIN { printf "%.1f", now - start }'
}

# --- packages ---------------------------------------------------------------

"$root/tools/install-deps.sh"

# Wine without its recommendations: those are some seventy desktop packages
# (fonts, sound, printing) that console test programs never touch.
need_packages g++-mingw-w64-x86-64-posix wine wine64

# Debian 12 has no wine64 command: its wine wrapper starts the 64-bit loader
# when the 32-bit one is not installed. Other systems have wine64.
wine=$(command -v wine64 || command -v wine || true)
[[ -n $wine ]] || die "no wine64 or wine command"
wineserver=$(command -v wineserver || true)
[[ -n $wineserver ]] || die "no wineserver command"

# --- cross-build ------------------------------------------------------------

build_start=$(date +%s.%N)

# The Windows build sees only these headers of the host, never /usr/include
# as a whole: glibc's headers would break every Windows compile. ibase.h is
# the same file on both systems.
mkdir -p "$deps/include" "$deps/share/cmake"
cp -u /usr/include/ibase.h /usr/include/iberror.h "$deps/include/"
cp -ru /usr/include/nlohmann "$deps/include/"
cp -ru /usr/share/cmake/nlohmann_json "$deps/share/cmake/"

# GoogleTest from Debian's sources, built again only when those or the
# toolchain change.
gtest_stamp=$deps/googletest.stamp
gtest_id="$(dpkg-query -W -f='${Version}' googletest) $(sha256sum "$toolchain" | cut -d' ' -f1)"
if [[ ! -f $deps/lib/cmake/GTest/GTestConfig.cmake || $(cat "$gtest_stamp" 2>/dev/null) != "$gtest_id" ]]; then
    rm -rf "$out/googletest"
    cmake -S /usr/src/googletest -B "$out/googletest" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps" -DBUILD_GMOCK=OFF >/dev/null
    cmake --build "$out/googletest" -j"$(nproc)" >/dev/null
    cmake --install "$out/googletest" >/dev/null
    echo "$gtest_id" >"$gtest_stamp"
fi

# No Qt here (Debian has none for MinGW), so neither the window nor
# talviron-export: the core and its unit tests only.
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTALVIRON_WINDOWS_PREFIX="$deps" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVIRON_BUILD_GUI=OFF -DTALVIRON_BUILD_CLI=OFF -DTALVIRON_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j"$(nproc)"

build_time=$(seconds_since "$build_start")

# --- tests under Wine -------------------------------------------------------

mapfile -t programs < <(find "$build/tests" -name '*_tests.exe' -type f | sort)
[[ ${#programs[@]} -gt 0 ]] || die "no test programs in $build/tests"

export WINEPREFIX=$out/wineprefix
export WINEDEBUG=-all
# No Mono and no Gecko: nothing here needs .NET or a browser, and their
# installers would ask in a window.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
trap '"$wineserver" -k >/dev/null 2>&1 || true' EXIT

test_start=$(date +%s.%N)

if [[ ! -f $WINEPREFIX/system.reg ]]; then
    log=$out/wineboot.log
    if ! "$wine" wineboot --init >"$log" 2>&1 || ! "$wineserver" -w; then
        cat "$log" >&2
        rm -rf "$WINEPREFIX"
        die "could not create the Wine prefix"
    fi
fi

status=0
for program in "${programs[@]}"; do
    name=${program#"$build/"}
    echo "windows-tests.sh: $name under Wine"
    # A hung program must not hang CI; no test comes near this.
    if ! (cd "$(dirname "$program")" && timeout 900 "$wine" "$program" --gtest_brief=1); then
        echo "windows-tests.sh: $name FAILED" >&2
        status=1
    fi
done

test_time=$(seconds_since "$test_start")
echo "windows-tests.sh: cross-build ${build_time} s, tests under Wine ${test_time} s"
[[ $status == 0 ]] && echo "windows-tests.sh: all Windows tests passed"
exit $status
