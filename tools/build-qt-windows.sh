#!/usr/bin/env bash
# Builds Qt's base module (Core, Gui, Widgets, Test, the windows and
# offscreen platform plugins, the styles) as DLLs for 64-bit Windows with
# mingw-w64, from Debian's own qt6-base source package: the same version as
# the host Qt, whose moc, uic and rcc the cross-build uses.
#
# Prints the install prefix on its last line. Does nothing when a complete
# build of the same version and options is already in the cache. A failed or
# interrupted build leaves no folder that passes for complete: the build
# installs into a scratch folder and renames it into place only at the end,
# and completeness is a stamp file written last.
#
# Settings:
#   TALVIRON_QT_WINDOWS_CACHE  cache root (default /var/cache/talviron when
#                              writable, else ~/.cache/talviron)
#   TALVIRON_QT_WINDOWS_JOBS   parallel jobs (default: number of cores)
#
# Never touches the system's apt configuration: the source package is fetched
# with a private sources list and private package lists.
#
# Qt is built as DLLs (not statically) so that a school may replace the Qt
# libraries beside the program with its own build, as the LGPL asks. The
# MinGW runtime is linked into each DLL by the project's toolchain file.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=tools/lib.sh
. "$root/tools/lib.sh"
log_name=build-qt-windows.sh

# Before the cache key: the key holds the compiler's version, and a first run
# on a new machine would otherwise file its build under an empty one, which
# every later run misses.
need_packages g++-mingw-w64-x86-64-posix ninja-build dpkg-dev xz-utils qt6-base-dev qt6-base-dev-tools

qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || true)
[[ -n $qt_version ]] || die "qt6-base-dev is not installed (tools/install-deps.sh installs it)"

toolchain=$root/cmake/mingw-w64-x86_64.toolchain.cmake
triplet=x86_64-w64-mingw32

# Everything that changes the result is part of the cache key. Off: what the
# programs never use; wintab (tabletevent), whose header Debian's tarball
# lacks; direct2d, a second Windows platform plugin; and with it directwrite3,
# whose font database Qt 6.4 builds only together with direct2d, while the
# windows plugin would still ask for it (GDI fonts serve instead). Also off,
# because nothing of the window or its tests uses them and they are an eighth
# of the build: the JPEG, GIF and ICO image plugins (with the bundled
# libjpeg; the programs' icons come from their own resources), the graphics
# view, the widgets and dialogs the window never shows, the undo framework,
# and the text formats and PDF writer of the GUI module. Freetype stays: the
# offscreen platform that the window's tests use on Windows draws text with it.
features_off=(sql network opengl dbus printsupport concurrent xml vulkan icu zstd
    tabletevent direct2d directwrite3
    jpeg gif ico movie pdf textodfwriter textmarkdownreader textmarkdownwriter
    graphicsview calendarwidget datetimeedit dial lcdnumber mdiarea splashscreen
    toolbox wizard fontcombobox keysequenceedit syntaxhighlighter
    undoview undogroup undostack undocommand
    system_zlib system_pcre2 system_png system_jpeg system_harfbuzz system_freetype
    system_doubleconversion)
options="shared;release;posix-threads;off=${features_off[*]};rev=3"
mingw_version=$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix 2>/dev/null || true)
key=$(printf '%s|%s|%s' "$qt_version" "$mingw_version" "$options" | sha256sum | cut -c1-12)
safe_version=${qt_version//[^A-Za-z0-9.]/_}

if [[ -n ${TALVIRON_QT_WINDOWS_CACHE:-} ]]; then
    cache=$TALVIRON_QT_WINDOWS_CACHE
elif mkdir -p /var/cache/talviron 2>/dev/null && [[ -w /var/cache/talviron ]]; then
    cache=/var/cache/talviron
else
    cache=$HOME/.cache/talviron
fi
prefix=$cache/qt-$safe_version-mingw64-shared-$key
stamp=$prefix/.talviron-complete

if [[ -f $stamp ]]; then
    echo "$prefix"
    exit 0
fi

mkdir -p "$cache"
# One build at a time per cache entry; a second caller waits and then finds
# the prefix complete.
exec 8>"$cache/qt-$key.lock"
flock 8
if [[ -f $stamp ]]; then
    echo "$prefix"
    exit 0
fi
work=$cache/qt-build-$key
rm -rf "$prefix.partial"
# A failed or interrupted build keeps its build folder, so that the next run
# goes on where it stopped; it goes once the prefix is complete.
trap 'rm -rf "$prefix.partial"' EXIT

# --- the source package, through a private sources list ----------------------

if [[ ! -f $work/src/qtbase/CMakeLists.txt ]]; then
rm -rf "$work"
mkdir -p "$work/apt/lists/partial" "$work/apt/archives/partial" "$work/src"
sources=$work/apt/sources.list
{
    # The deb entries of the system, as deb-src.
    for f in /etc/apt/sources.list.d/*.sources; do
        [[ -f $f ]] || continue
        awk '
            /^Types:/      { next }
            /^URIs:/       { uri = $2 }
            /^Suites:/     { $1 = ""; suites = $0 }
            /^Components:/ { $1 = ""; comps = $0 }
            /^Signed-By:/  { signed = $2 }
            /^$/ { if (uri != "") { n = split(suites, s, " "); for (i = 1; i <= n; i++) printf "deb-src [signed-by=%s] %s %s%s\n", signed, uri, s[i], comps }; uri = "" }
            END  { if (uri != "") { n = split(suites, s, " "); for (i = 1; i <= n; i++) printf "deb-src [signed-by=%s] %s %s%s\n", signed, uri, s[i], comps } }
        ' "$f"
    done
    if [[ -f /etc/apt/sources.list ]]; then
        sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list
    fi
} >"$sources"
[[ -s $sources ]] || die "found no apt sources to derive a deb-src entry from"

apt_private=(-o Dir::Etc::SourceList="$sources" -o Dir::Etc::SourceParts=/dev/null
    -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache::Archives="$work/apt/archives"
    -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
echo "build-qt-windows.sh: fetching the source of qt6-base $qt_version" >&2
apt-get -q "${apt_private[@]}" update >&2
(cd "$work/src" && apt-get -q "${apt_private[@]}" source --download-only "qt6-base=$qt_version" >&2)
dsc=$(ls "$work"/src/*.dsc)
(cd "$work/src" && dpkg-source --no-check -x "$dsc" qtbase >&2)
# Debian's patches are applied by dpkg-source; the source is Debian's as shipped.
fi

# --- configure, build, install ----------------------------------------------

cmake_off=()
for f in "${features_off[@]}"; do cmake_off+=("-DFEATURE_$f=OFF"); done

echo "build-qt-windows.sh: configuring (output in $work/configure.log)" >&2
if ! cmake -S "$work/src/qtbase" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
    -DCMAKE_INSTALL_PREFIX="$prefix.partial" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DINPUT_opengl=no "${cmake_off[@]}" \
    >"$work/configure.log" 2>&1; then
    tail -50 "$work/configure.log" >&2
    die "configure failed"
fi

jobs=${TALVIRON_QT_WINDOWS_JOBS:-$(nproc)}
echo "build-qt-windows.sh: building with $jobs jobs (about 1,100 steps)" >&2
start=$(date +%s)
if ! cmake --build "$work/build" -j"$jobs" >"$work/build.log" 2>&1; then
    grep -B5 -A20 -m3 'FAILED' "$work/build.log" >&2 || tail -50 "$work/build.log" >&2
    die "build failed"
fi
cmake --install "$work/build" >"$work/install.log" 2>&1 || { tail -30 "$work/install.log" >&2; die "install failed"; }

# The project's toolchain links the MinGW runtime (libgcc, libstdc++,
# winpthread) into every DLL, as it does into the programs, so no runtime
# DLLs travel with Qt. Checked here, because a missing DLL would only show on
# a user's machine.
for dll in "$prefix.partial"/bin/*.dll "$prefix.partial"/plugins/*/*.dll; do
    if $triplet-objdump -p "$dll" | grep -qiE 'DLL Name: (libgcc_s|libstdc\+\+|libwinpthread)'; then
        die "$dll needs a MinGW runtime DLL"
    fi
done
# Licence texts travel with the binaries.
mkdir -p "$prefix.partial/licenses"
cp "$work"/src/qtbase/LICENSES/* "$prefix.partial/licenses/" 2>/dev/null || true
cp "$work/src/qtbase/debian/copyright" "$prefix.partial/licenses/debian-copyright" 2>/dev/null || true

printf 'qt6-base %s for %s, %s, built in %s s\n' "$qt_version" "$triplet" "$options" \
    "$(($(date +%s) - start))" >"$prefix.partial/.talviron-complete"
rm -rf "$prefix"
mv "$prefix.partial" "$prefix"
rm -rf "$work"
echo "build-qt-windows.sh: Qt for Windows installed in $prefix" >&2
echo "$prefix"
