#!/usr/bin/env bash
# Cross-builds the whole project for 64-bit Windows, packages it
# (tools/package-windows.sh) and tests the unpacked package under Wine:
#
#   1. the core unit tests, without a display;
#   2. the version information and icon of both programs, as Explorer reads them;
#   3. the window unit tests on Qt's offscreen platform;
#   4. talviron-export.exe end to end against the private Firebird test server,
#      through a test-only fbclient.dll that forwards to the Linux client
#      library: its files must be byte-identical to the Linux program's, with
#      the database in a Cyrillic folder, the password read from talviron.ini
#      beside the program in a read-only folder, Cyrillic shown in a console,
#      and the client library's absence reported;
#   5. talviron.exe opening its window under Xvfb.
#
# Exits non-zero when anything fails. Uses the private server that
# tools/run-tests.sh started (its settings in the environment), else starts
# one of its own. Needs a Linux build of talviron-export to compare with
# (TALVIRON_BUILD_DIR, default build/; built when missing).
#
#   TALVIRON_WINDOWS_BUILD_DIR   default build-windows/ in the repository
#   TALVIRON_WINDOWS_GUI=0       only the core and its unit tests (no Qt build)
#   TALVIRON_WINDOWS_SCREENSHOT  a .png to save the window's picture to
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
log_name=windows-tests.sh
# shellcheck source=tools/lib.sh
. "$root/tools/lib.sh"

out=${TALVIRON_WINDOWS_BUILD_DIR:-$root/build-windows}
export TALVIRON_WINDOWS_BUILD_DIR=$out
gui=${TALVIRON_WINDOWS_GUI:-1}
linux_build=${TALVIRON_BUILD_DIR:-$root/build}

seconds_since() {
    awk -v start="$1" -v now="$(date +%s.%N)" 'BEGIN { printf "%.1f", now - start }'
}

# --- packages and builds ----------------------------------------------------

"$root/tools/install-deps.sh"
# Wine without its recommendations: those are some seventy desktop packages
# (fonts, sound, printing) that the tests never touch. wine64-tools builds
# the test bridge.
need_packages wine wine64 wine64-tools xvfb xdotool imagemagick
# Debian 12 has no wine64 command: its wine wrapper starts the 64-bit loader
# when the 32-bit one is not installed. Other systems have wine64.
wine=$(command -v wine64 || command -v wine || true)
[[ -n $wine ]] || die "no wine64 or wine command"
wineserver=$(command -v wineserver || true)
[[ -n $wineserver ]] || die "no wineserver command"

build_start=$(date +%s.%N)
build=$("$root/tools/build-windows.sh" | tail -n 1)
if [[ $gui == 1 ]]; then
    zip=$(TALVIRON_DIST_DIR=$out/dist "$root/tools/package-windows.sh" | tail -n 1)
    qt=$("$root/tools/build-qt-windows.sh" | tail -n 1)
fi
build_time=$(seconds_since "$build_start")

# --- Wine -------------------------------------------------------------------

export WINEPREFIX=$out/wineprefix
export WINEDEBUG=-all
# No Mono and no Gecko: nothing here needs .NET or a browser, and their
# installers would ask in a window.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY WINEDLLPATH
xvfb_pid=
cleanup() {
    "$wineserver" -k >/dev/null 2>&1 || true
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
    [[ -n ${readonly_dir:-} && -d ${readonly_dir:-} ]] && chmod -R u+w "$readonly_dir" 2>/dev/null || true
    [[ -n ${own_server:-} ]] && "$root/tools/fbserver.sh" stop >/dev/null 2>&1 || true
}
trap cleanup EXIT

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
fail() {
    echo "$log_name: FAILED: $*" >&2
    status=1
}

# Wine's helper processes inherit stdout and stderr: a pipe would wait for
# the Wine server to end, so output goes to files.
run_wine() {
    timeout 900 "$wine" "$@"
}

# --- 1. core unit tests -----------------------------------------------------

for program in "$build"/tests/db/db_unit_tests.exe "$build"/tests/export/export_unit_tests.exe; do
    name=${program#"$build/"}
    echo "$log_name: $name under Wine"
    [[ -f $program ]] || { fail "$name was not built"; continue; }
    (cd "$(dirname "$program")" && run_wine "$program" --gtest_brief=1) || fail "$name"
done

if [[ $gui != 1 ]]; then
    echo "$log_name: cross-build ${build_time} s, tests under Wine $(seconds_since "$test_start") s (core only)"
    [[ $status == 0 ]] && echo "$log_name: all Windows tests passed"
    exit $status
fi

# --- the unpacked package ---------------------------------------------------

unpacked=$out/unpacked
rm -rf "$unpacked"
mkdir -p "$unpacked"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$unpacked"
package=$(echo "$unpacked"/talviron-*-win64)
[[ -f $package/talviron.exe && -f $package/talviron-export.exe && -f $package/ПРОЧИТАЙ.txt ]] ||
    die "the package lacks its programs or its guide"
winpath() { "$wine" winepath -w "$1" 2>/dev/null; }

# --- 2. what Explorer shows -------------------------------------------------

echo "$log_name: resources_tests under Wine"
TALVIRON_PROGRAM_DIR=$(winpath "$package") run_wine "$build/tests/windows/resources_tests.exe" --gtest_brief=1 ||
    fail "resources_tests"

# The test-only fbclient.dll: a Wine built-in that forwards to the Linux
# client library. Wine takes it when its ELF part is on WINEDLLPATH and a
# placeholder of that name is on the DLL search path (beside the program).
bridge=$out/bridge
build_bridge() {
    mkdir -p "$bridge"
    # winegcc knows the export list by the file ending Wine gives it.
    cp "$root/tests/windows/fbclient_bridge.exports" "$bridge/fbclient.spec"
    winegcc -m64 -O2 -c "$root/tests/windows/fbclient_bridge.c" -o "$bridge/bridge.o"
    winegcc -m64 -shared "$bridge/fbclient.spec" "$bridge/bridge.o" -o "$bridge/fbclient.dll" -ldl -lpthread
    winebuild -m64 --dll --fake-module -E "$bridge/fbclient.spec" -F fbclient.dll -o "$bridge/placeholder.dll"
}

# --- 3. window unit tests, offscreen ----------------------------------------

# Beside the package's Qt DLLs, with the offscreen platform plugin that the
# package does not ship.
window_tests=$out/window-tests
rm -rf "$window_tests"
cp -r "$package" "$window_tests"
mkdir -p "$window_tests/platforms"
cp "$qt/plugins/platforms/qoffscreen.dll" "$window_tests/platforms/"
cp "$qt/bin/Qt6Test.dll" "$build/tests/app/window_unit_tests.exe" "$window_tests/"
# The connect test expects the server's refusal, so the window finds the
# test bridge to the Linux client library beside it.
build_bridge
cp "$bridge/placeholder.dll" "$window_tests/fbclient.dll"
echo "$log_name: window_unit_tests under Wine (offscreen)"
results=$window_tests/results.txt
# Qt Test prints nothing on a redirected stdout under Wine; -o writes a file.
# Wine does not hand QT_QPA_PLATFORM to Windows programs: the platform goes on
# the command line.
if ! (cd "$window_tests" && WINEDLLPATH=$bridge run_wine window_unit_tests.exe -platform offscreen -o "$(winpath "$results"),txt" \
    >"$window_tests/stdout.txt" 2>&1); then
    fail "window_unit_tests"
    grep -E '^(FAIL|XPASS)|Loc:' "$results" >&2 || cat "$window_tests/stdout.txt" >&2
fi
grep -E '^Totals:' "$results" || fail "window_unit_tests wrote no results"

# --- 4. talviron-export.exe against the real server ---------------------------

if [[ -z ${TALVIRON_FB_PORT:-} || -z ${ISC_PASSWORD:-} ]]; then
    export TALVIRON_FB_DIR=/tmp/talviron-fb-windows TALVIRON_FB_PORT=3057
    eval "$("$root/tools/fbserver.sh" env)"
    own_server=1
    "$root/tools/fbserver.sh" start >/dev/null
fi
linux_export=$linux_build/cli/talviron-export
if [[ ! -x $linux_export ]]; then
    cmake -S "$root" -B "$linux_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$linux_build" -j"$(nproc)" --target talviron-export >/dev/null
fi

e2e=$out/e2e
rm -rf "$e2e"
mkdir -p "$e2e/linux" "$e2e/windows" "$e2e/readonly-out"
programs=$e2e/TALVIRON
cp -r "$package" "$programs"
cp "$bridge/placeholder.dll" "$programs/fbclient.dll"

# The database in a Cyrillic folder: the name must reach the client library
# intact from the Windows command line.
database="$e2e/Школа №1/база даних.fdb"
"$root/tools/make-sample-db.sh" "$database"
server_host=127.0.0.1/$TALVIRON_FB_PORT

exports=(
    "--grade 11 --series ВА --first-number 1"
    "--grade 9"
)
for args in "${exports[@]}"; do
    # shellcheck disable=SC2086
    (cd "$e2e/linux" && "$linux_export" --host "$server_host" --database "$database" $args >/dev/null) ||
        fail "the Linux talviron-export $args"
    # shellcheck disable=SC2086
    (cd "$e2e/windows" && WINEDLLPATH=$bridge run_wine "$programs/talviron-export.exe" --host "$server_host" \
        --database "$database" $args >"$e2e/stdout.txt" 2>"$e2e/stderr.txt") ||
        { fail "talviron-export.exe $args"; cat "$e2e/stderr.txt" >&2; }
done
for file in 11students.json 9students.json; do
    if [[ ! -s $e2e/linux/$file ]]; then
        fail "the Linux program wrote no $file"
    elif ! cmp "$e2e/linux/$file" "$e2e/windows/$file"; then
        fail "$file from talviron-export.exe differs from the Linux program's"
    else
        echo "$log_name: $file byte-identical on Windows ($(stat -c %s "$e2e/windows/$file") bytes)"
    fi
done

# A roster large enough to be checked while the file is written, with a
# finding for every third pupil: the same file and the same findings (which
# Windows ends with CR LF when they go to a file).
big=$e2e/big-school.fdb
"$root/tools/make-big-school.sh" "$big" 6000 20 >/dev/null
mkdir -p "$e2e/linux-big" "$e2e/windows-big"
(cd "$e2e/linux-big" && "$linux_export" --host "$server_host" --database "$big" --first-number 1 \
    >/dev/null 2>"$e2e/linux-big-findings.txt") || fail "the Linux talviron-export of the large school"
(cd "$e2e/windows-big" && WINEDLLPATH=$bridge run_wine "$programs/talviron-export.exe" --host "$server_host" \
    --database "$big" --first-number 1 >/dev/null 2>"$e2e/windows-big-findings.txt") ||
    { fail "talviron-export.exe on the large school"; cat "$e2e/windows-big-findings.txt" >&2; }
if ! cmp "$e2e/linux-big/11students.json" "$e2e/windows-big/11students.json"; then
    fail "the large school's file from talviron-export.exe differs from the Linux program's"
elif ! cmp "$e2e/linux-big-findings.txt" <(tr -d '\r' <"$e2e/windows-big-findings.txt"); then
    fail "talviron-export.exe found other things in the large school than the Linux program"
else
    echo "$log_name: large school byte-identical on Windows, $(wc -l <"$e2e/windows-big-findings.txt") findings alike"
fi

# The password from talviron.ini beside the program, in a folder the user
# cannot write to (Program Files): nothing in the environment.
readonly_dir=$programs
printf '[connection]\r\ndefault_password="%s"\r\n' "$TALVIRON_FB_PASSWORD" >"$programs/talviron.ini"
chmod -R a-w "$programs"
if (cd "$e2e/readonly-out" && unset ISC_PASSWORD ISC_USER && WINEDLLPATH="$bridge" \
    run_wine "$programs/talviron-export.exe" --host "$server_host" --database "$database" --grade 9 \
    >"$e2e/stdout.txt" 2>"$e2e/stderr.txt") && cmp -s "$e2e/linux/9students.json" "$e2e/readonly-out/9students.json"; then
    echo "$log_name: the password came from talviron.ini in a read-only folder"
else
    fail "talviron-export.exe with its settings in a read-only folder"
    cat "$e2e/stderr.txt" >&2
fi
chmod -R u+w "$programs"
readonly_dir=

# Cyrillic in a console: run in a terminal, where Wine gives the program a
# console whose code page is not UTF-8.
console_log=$e2e/console.txt
(cd "$e2e/windows" && LANG=C.UTF-8 WINEDLLPATH=$bridge timeout 300 script -qec \
    "$(printf '%q ' "$wine" "$programs/talviron-export.exe" --host "$server_host" --database "$database" --grade 11)" \
    /dev/null >"$console_log" 2>&1) || true
if grep -q 'Class 11А: ' "$console_log" && grep -q 'Class 11Б: ' "$console_log"; then
    echo "$log_name: class names shown intact in a console"
else
    fail "Cyrillic class names garbled in a Windows console"
    cat -v "$console_log" | head -20 >&2
fi

# No client library anywhere: the connection's own message.
rm "$programs/fbclient.dll"
if (cd "$e2e/windows" && run_wine "$programs/talviron-export.exe" --host "$server_host" --database "$database" \
    >"$e2e/stdout.txt" 2>"$e2e/stderr.txt"); then
    fail "talviron-export.exe succeeded without fbclient.dll"
elif ! grep -q '^EIBClientError: Firebird library not found in the path. Please install Firebird to use this functionality' \
    "$e2e/stderr.txt"; then
    fail "talviron-export.exe without fbclient.dll did not say so"
    cat "$e2e/stderr.txt" >&2
else
    echo "$log_name: a missing fbclient.dll is reported"
fi

# --- 5. the window under Xvfb ---------------------------------------------------

# Xvfb picks a free display itself and writes its number once it accepts
# connections.
displayfile=$e2e/display
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 600); do
    [[ -s $displayfile ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || die "Xvfb did not start"
    sleep 0.1
done
[[ -s $displayfile ]] || die "Xvfb gave no display"
export DISPLAY=:$(<"$displayfile")
# The Wine session of the tests above has no display; a new one takes it.
"$wineserver" -k >/dev/null 2>&1 || true
"$wineserver" -w || true
(cd "$e2e/windows" && run_wine "$package/talviron.exe" >"$e2e/window.txt" 2>&1) &
window=
# Without a window manager Wine's windows do not count as viewable to
# xdotool; the name alone finds it. Wine's first start with a display is slow.
for _ in $(seq 1200); do
    window=$(xdotool search --name "Експорт учнів з ВЕЛІНОР" 2>/dev/null | head -1) && [[ -n $window ]] && break
    sleep 0.1
done
if [[ -z $window ]]; then
    fail "talviron.exe showed no window"
    cat "$e2e/window.txt" >&2
else
    echo "$log_name: talviron.exe opened its window ($(xdotool getwindowgeometry "$window" | sed -n 's/ *Geometry: //p'))"
    if [[ -n ${TALVIRON_WINDOWS_SCREENSHOT:-} ]]; then
        # Wine paints a window without a window manager only partly until it
        # is moved; a move makes it paint the whole client area.
        xdotool windowmove "$window" 40 40
        for _ in $(seq 50); do
            xdotool getwindowgeometry "$window" | grep -q 'Position: 40,40' && break
            sleep 0.1
        done
        xdotool windowmove "$window" 20 20
        sleep 1
        import -window "$window" "$TALVIRON_WINDOWS_SCREENSHOT"
        echo "$log_name: screenshot in $TALVIRON_WINDOWS_SCREENSHOT"
    fi
fi
"$wineserver" -k >/dev/null 2>&1 || true

echo "$log_name: package $(basename "$zip") $(du -k "$zip" | cut -f1) KiB"
echo "$log_name: cross-build and package ${build_time} s, tests under Wine $(seconds_since "$test_start") s"
[[ $status == 0 ]] && echo "$log_name: all Windows tests passed"
exit $status
