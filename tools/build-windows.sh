#!/usr/bin/env bash
# Cross-builds the whole project for 64-bit Windows with mingw-w64: both
# programs, the core and every test that needs no Linux server helper.
# Installs the packages it needs (as root), builds Qt for Windows once
# (tools/build-qt-windows.sh, cached outside the clone) and prints the build
# folder on its last line.
#
#   TALVIRON_WINDOWS_BUILD_DIR  default build-windows/ in the repository; holds
#                               deps/ (Firebird's headers, nlohmann/json, a
#                               cross-built GoogleTest) and talviron/ (the build)
#   TALVIRON_WINDOWS_GUI=0      only what needs no Qt: the core, its tests and
#                               talviron-export.exe
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
log_name=build-windows.sh
# shellcheck source=tools/lib.sh
. "$root/tools/lib.sh"

out=${TALVIRON_WINDOWS_BUILD_DIR:-$root/build-windows}
toolchain=$root/cmake/mingw-w64-x86_64.toolchain.cmake
deps=$out/deps
build=$out/talviron
gui=${TALVIRON_WINDOWS_GUI:-1}

"$root/tools/install-deps.sh" >&2
need_packages g++-mingw-w64-x86-64-posix ninja-build

prefix="$deps"
if [[ $gui == 1 ]]; then
    qt=$("$root/tools/build-qt-windows.sh" | tail -n 1)
    [[ -f $qt/lib/cmake/Qt6/Qt6Config.cmake ]] || die "no Qt for Windows in '$qt'"
    prefix="$deps;$qt"
fi

start=$(date +%s)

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
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps" -DBUILD_GMOCK=OFF >&2
    cmake --build "$out/googletest" -j"$(nproc)" >&2
    cmake --install "$out/googletest" >&2
    echo "$gtest_id" >"$gtest_stamp"
fi

gui_options=(-DTALVIRON_BUILD_GUI=OFF -DTALVIRON_BUILD_CLI=ON)
if [[ $gui == 1 ]]; then
    # moc, uic and rcc run on this machine: the host's, of the same version.
    gui_options=(-DTALVIRON_BUILD_GUI=ON -DTALVIRON_BUILD_CLI=ON -DQT_HOST_PATH=/usr
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTALVIRON_WINDOWS_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVIRON_BUILD_TESTS=ON "${gui_options[@]}" >&2
cmake --build "$build" -j"$(nproc)" >&2

echo "$log_name: cross-build $(($(date +%s) - start)) s" >&2
echo "$build"
