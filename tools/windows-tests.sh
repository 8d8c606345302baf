#!/usr/bin/env bash
# Cross-builds the whole project for 64-bit Windows, packages it
# (tools/package-windows.sh) and tests the package under Wine, in named steps
# (main, at the end, lists them in order):
#
#   core_unit_tests          the core unit tests, without a display
#   resources_tests          version information and icon, as Explorer reads them
#   window_unit_tests        the window's, Qt's Ukrainian texts and the settings
#                            reader's unit tests on Qt's offscreen platform
#   export_tests             talviron-export.exe from the unpacked zip against
#                            the private Firebird test server, through a
#                            test-only fbclient.dll that forwards to the Linux
#                            client library: files byte-identical to the Linux
#                            program's, copied alone into a folder with only
#                            talviron.ini (no Qt DLL imported or needed),
#                            settings as Notepad saves them, a
#                            target held open by another program, a server
#                            that falls silent mid-export, the guide's
#                            command lines, a console, no client library;
#                            what it prints is compared with what the Linux
#                            talviron-export prints in the same situation
#                            (the unit tests under Wine check the texts)
#   window_under_xvfb        talviron.exe opening its window
#   installer_tests          the MSI in a fresh Wine prefix, a script of
#                            its own (tools/windows-installer-tests.sh)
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
# shellcheck source=tools/windows-lib.sh
. "$root/tools/windows-lib.sh"

out=${TALVIRON_WINDOWS_BUILD_DIR:-$root/build-windows}
export TALVIRON_WINDOWS_BUILD_DIR=$out
gui=${TALVIRON_WINDOWS_GUI:-1}
linux_build=${TALVIRON_BUILD_DIR:-$root/build}
status=0

fail() {
    report_failure "$@"
    status=1
}

# The command after it (a function that runs a program under Wine) as on a
# Ukrainian Windows, ANSI code page 1251. Wine takes the Windows locale, and
# with it the ANSI code page, from LC_ALL, but reads file names in the
# locale's own encoding: a locale that the system lacks would turn every
# Cyrillic name into question marks. A private copy needs neither root nor a
# change to the system.
in_ukrainian() {
    local -x LOCPATH="$out/locale"
    # Bash applies LC_ALL to itself as well, through a C library that reads
    # LOCPATH from the environment bash started with, not from bash's own
    # variables: that fails, and the warning is about bash alone. The
    # programs it starts find the locale.
    local -x LC_ALL=uk_UA.UTF-8 2>/dev/null
    "$@"
}

make_ukrainian_locale() {
    [[ -d $out/locale/uk_UA.UTF-8 ]] && return 0
    mkdir -p "$out/locale"
    localedef -i uk_UA -f UTF-8 "$out/locale/uk_UA.UTF-8" || die "could not make the uk_UA.UTF-8 locale"
}

cleanup() {
    [[ -n ${WINESERVER:-} ]] && "$WINESERVER" -k >/dev/null 2>&1 || true
    stop_xvfb
    [[ -n ${readonly_dir:-} && -d ${readonly_dir:-} ]] && chmod -R u+w "$readonly_dir" 2>/dev/null || true
    [[ -n ${proxy_pid:-} ]] && stop_process "$proxy_pid"
    [[ -n ${own_server:-} ]] && "$root/tools/fbserver.sh" stop >/dev/null 2>&1 || true
}

# --- packages, builds, Wine ---------------------------------------------------

install_and_build() {
    "$root/tools/install-deps.sh"
    # Wine without its recommendations: those are some seventy desktop
    # packages (fonts, sound, printing) that the tests never touch.
    # wine64-tools builds the test bridge; msitools reads the MSI.
    # locales holds the Ukrainian locale's source (make_ukrainian_locale).
    need_packages wine wine64 wine64-tools msitools locales xvfb xdotool imagemagick
    # Debian 12 has no wine64 command: its wine wrapper starts the 64-bit
    # loader when the 32-bit one is not installed. Other systems have wine64.
    WINE=$(command -v wine64 || command -v wine || true)
    [[ -n $WINE ]] || die "no wine64 or wine command"
    WINESERVER=$(command -v wineserver || true)
    [[ -n $WINESERVER ]] || die "no wineserver command"
    export WINE WINESERVER

    local start
    start=$(date +%s.%N)
    build=$("$root/tools/build-windows.sh" | tail -n 1)
    if [[ $gui == 1 ]]; then
        local made
        made=$(TALVIRON_DIST_DIR=$out/dist "$root/tools/package-windows.sh" | tail -n 2)
        msi=$(head -n 1 <<<"$made")
        zip=$(tail -n 1 <<<"$made")
        qt=$("$root/tools/build-qt-windows.sh" | tail -n 1)
    fi
    build_time=$(seconds_since "$start")
}

# The test-only fbclient.dll: a Wine built-in that forwards to the Linux
# client library. Wine takes it when its ELF part is on WINEDLLPATH and a
# placeholder of that name is on the DLL search path (beside the program).
build_bridge() {
    bridge=$out/bridge
    mkdir -p "$bridge"
    # winegcc knows the export list by the file ending Wine gives it.
    cp "$root/tests/windows/fbclient_bridge.exports" "$bridge/fbclient.spec"
    winegcc -m64 -O2 -c "$root/tests/windows/fbclient_bridge.c" -o "$bridge/bridge.o"
    winegcc -m64 -shared "$bridge/fbclient.spec" "$bridge/bridge.o" -o "$bridge/fbclient.dll" -ldl -lpthread
    winebuild -m64 --dll --fake-module -E "$bridge/fbclient.spec" -F fbclient.dll -o "$bridge/placeholder.dll"
}

# talviron-export.exe as a school runs it, with the test bridge; arguments
# after the working folder.
run_export() {
    local folder=$1 program=$2
    shift 2
    (cd "$folder" && WINEDLLPATH=$bridge run_wine "$program" "$@")
}

# --- core_unit_tests ------------------------------------------------------------

core_unit_tests() {
    local program name
    for program in "$build"/tests/db/db_unit_tests.exe "$build"/tests/export/export_unit_tests.exe \
        "$build"/tests/text/text_unit_tests.exe "$build"/tests/settings/phrasing_tests.exe; do
        name=${program#"$build/"}
        echo "$log_name: $name under Wine"
        [[ -f $program ]] || { fail "$name was not built"; continue; }
        (cd "$(dirname "$program")" && run_wine "$program" --gtest_brief=1) || fail "$name"
    done
}

# --- the unpacked zip -------------------------------------------------------------

unpack_zip() {
    unpacked=$out/unpacked
    rm -rf "$unpacked"
    mkdir -p "$unpacked"
    python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$unpacked"
    package=$(echo "$unpacked"/talviron-*-win64)
    [[ -f $package/talviron.exe && -f $package/talviron-export.exe && -f $package/ПРОЧИТАЙ.txt &&
        -f $package/translations/qtbase_uk.qm ]] ||
        die "the package lacks its programs, its guide or Qt's translation"
}

resources_tests() {
    echo "$log_name: resources_tests under Wine"
    TALVIRON_PROGRAM_DIR=$(winpath "$package") run_wine "$build/tests/windows/resources_tests.exe" --gtest_brief=1 ||
        fail "resources_tests"
}

# --- window_unit_tests --------------------------------------------------------------

# A Qt Test program beside the package's Qt DLLs and translation, on the
# offscreen platform plugin that the package does not ship. Qt Test prints
# nothing on a redirected stdout under Wine; -o writes a file. Wine does not
# hand QT_QPA_PLATFORM to Windows programs: the platform goes on the command
# line.
# Arguments after the program's name go before -o (a program without a
# window takes no -platform).
run_qt_test() {
    local folder=$1 program=$2 results
    shift 2
    results=$folder/${program%.exe}.txt
    echo "$log_name: $program under Wine $*"
    if ! (cd "$folder" && WINEDLLPATH=$bridge run_wine "$program" "$@" -o "$(winpath "$results"),txt" \
        >"$folder/${program%.exe}.stdout" 2>&1); then
        fail "$program"
        grep -E '^(FAIL|XPASS)|Loc:' "$results" >&2 || cat "$folder/${program%.exe}.stdout" >&2
    fi
    grep -E '^Totals:' "$results" || fail "$program wrote no results"
}

window_unit_tests() {
    local folder=$out/window-tests
    rm -rf "$folder"
    cp -r "$package" "$folder"
    mkdir -p "$folder/platforms"
    cp "$qt/plugins/platforms/qoffscreen.dll" "$folder/platforms/"
    cp "$qt/bin/Qt6Test.dll" "$build/tests/app/window_unit_tests.exe" "$build/tests/app/qt_texts_tests.exe" \
        "$build/tests/settings/settings_tests.exe" "$folder/"
    # The connect test expects the server's refusal, so the window finds the
    # test bridge to the Linux client library beside it.
    cp "$bridge/placeholder.dll" "$folder/fbclient.dll"
    run_qt_test "$folder" window_unit_tests.exe -platform offscreen
    run_qt_test "$folder" qt_texts_tests.exe -platform offscreen
    # The ANSI code page of a Ukrainian Windows, Windows-1251.
    in_ukrainian run_qt_test "$folder" settings_tests.exe
}

# --- export_tests -------------------------------------------------------------------

prepare_export_tests() {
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
    mkdir -p "$e2e/linux" "$e2e/windows"
    programs=$e2e/TALVIRON
    cp -r "$package" "$programs"
    cp "$bridge/placeholder.dll" "$programs/fbclient.dll"
    # The database in a Cyrillic folder: the name must reach the client
    # library intact from the Windows command line.
    database="$e2e/Школа №1/база даних.fdb"
    "$root/tools/make-sample-db.sh" "$database"
    server_host=127.0.0.1/$TALVIRON_FB_PORT
    (cd "$e2e/linux" && "$linux_export" --host "$server_host" --database "$database" --grade 11 --series ВА \
        --first-number 1 >/dev/null && "$linux_export" --host "$server_host" --database "$database" --grade 9 \
        >/dev/null) || fail "the Linux talviron-export"
}

exports_byte_identical() {
    local args file
    for args in "--grade 11 --series ВА --first-number 1" "--grade 9"; do
        # shellcheck disable=SC2086
        run_export "$e2e/windows" "$programs/talviron-export.exe" --host "$server_host" --database "$database" $args \
            >"$e2e/stdout.txt" 2>"$e2e/stderr.txt" || { fail "talviron-export.exe $args"; cat "$e2e/stderr.txt" >&2; }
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
}

# The guide lets a school copy talviron-export.exe alone, with talviron.ini,
# to the server for Task Scheduler: it imports no Qt DLL and exports there as
# from the package. The Firebird client is then the system's own, on the
# search path (WINEPATH stands in for it); the folder keeps only the two.
imports_no_qt() {
    local imports
    imports=$(x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p')
    if [[ -z $imports ]]; then
        fail "objdump found no imports in $(basename "$1")"
    elif grep -qi '^qt' <<<"$imports"; then
        fail "$(basename "$1") imports Qt: $(grep -i '^qt' <<<"$imports" | tr '\n' ' ')"
    else
        echo "$log_name: $(basename "$1") imports no Qt DLL ($(tr '\n' ' ' <<<"$imports"))"
    fi
}

export_alone() {
    local alone=$e2e/alone client=$e2e/firebird-client work=$e2e/alone-work left
    imports_no_qt "$programs/talviron-export.exe"
    rm -rf "$alone" "$client" "$work"
    mkdir -p "$alone" "$client" "$work"
    cp "$programs/talviron-export.exe" "$alone/"
    printf '[connection]\r\ndefault_password="%s"\r\n' "$TALVIRON_FB_PASSWORD" >"$alone/talviron.ini"
    cp "$bridge/placeholder.dll" "$client/fbclient.dll"
    if (cd "$work" && unset ISC_PASSWORD ISC_USER && WINEDLLPATH=$bridge WINEPATH=$(winpath "$client") \
        run_wine "$alone/talviron-export.exe" --host "$server_host" --database "$database" --grade 9 \
        >"$work/stdout.txt" 2>"$work/stderr.txt") && cmp -s "$e2e/linux/9students.json" "$work/9students.json"; then
        left=$(cd "$alone" && ls -A | tr '\n' ' ')
        if [[ $left == "talviron-export.exe talviron.ini " ]]; then
            echo "$log_name: talviron-export.exe alone with talviron.ini wrote the Linux program's file"
        else
            fail "talviron-export.exe alone left more in its folder: $left"
        fi
    else
        fail "talviron-export.exe alone with talviron.ini"
        cat "$work/stderr.txt" >&2
    fi
}

# A roster large enough to be checked while the file is written, with a
# finding for every third pupil: the same file and the same findings (which
# Windows ends with CR LF when they go to a file).
large_school() {
    local big=$e2e/big-school.fdb
    "$root/tools/make-big-school.sh" "$big" 6000 20 >/dev/null
    mkdir -p "$e2e/linux-big" "$e2e/windows-big"
    (cd "$e2e/linux-big" && "$linux_export" --host "$server_host" --database "$big" --first-number 1 \
        >/dev/null 2>"$e2e/linux-big-findings.txt") || fail "the Linux talviron-export of the large school"
    run_export "$e2e/windows-big" "$programs/talviron-export.exe" --host "$server_host" --database "$big" \
        --first-number 1 >/dev/null 2>"$e2e/windows-big-findings.txt" ||
        { fail "talviron-export.exe on the large school"; cat "$e2e/windows-big-findings.txt" >&2; }
    if ! cmp "$e2e/linux-big/11students.json" "$e2e/windows-big/11students.json"; then
        fail "the large school's file from talviron-export.exe differs from the Linux program's"
    elif ! cmp "$e2e/linux-big-findings.txt" <(tr -d '\r' <"$e2e/windows-big-findings.txt"); then
        fail "talviron-export.exe found other things in the large school than the Linux program"
    else
        echo "$log_name: large school byte-identical on Windows, $(wc -l <"$e2e/windows-big-findings.txt") findings alike"
    fi
}

# The password only in talviron.ini beside the program, in the given bytes;
# the grade 9 export must log in with it. $1 names the case, $2 is a Python
# expression for the file's bytes, with the password as p; $3 "read-only"
# takes away the right to write in the program's folder (Program Files).
export_with_settings() {
    local case=$1 bytes=$2 folder=$e2e/settings-$RANDOM
    mkdir -p "$folder"
    python3 -c "import sys; p = sys.argv[2]; open(sys.argv[1], 'wb').write($bytes)" \
        "$programs/talviron.ini" "$TALVIRON_FB_PASSWORD"
    if [[ ${3:-} == read-only ]]; then
        readonly_dir=$programs
        chmod -R a-w "$programs"
    fi
    if (unset ISC_PASSWORD ISC_USER && run_export "$folder" "$programs/talviron-export.exe" --host "$server_host" \
        --database "$database" --grade 9 >"$folder/stdout.txt" 2>"$folder/stderr.txt") &&
        cmp -s "$e2e/linux/9students.json" "$folder/9students.json"; then
        echo "$log_name: the password came from talviron.ini ($case)"
    else
        fail "talviron-export.exe with talviron.ini $case"
        cat "$folder/stderr.txt" >&2
    fi
    chmod -R u+w "$programs"
    readonly_dir=
}

settings_as_saved() {
    local text='"; Пароль школи\r\n[connection]\r\ndefault_password=" + p + "\r\n"'
    export_with_settings "UTF-8, in a read-only folder" "($text).encode('utf-8')" read-only
    # As Notepad saves it as "Unicode" and, on a Ukrainian Windows, as ANSI.
    export_with_settings "UTF-16 with BOM" "b'\\xff\\xfe' + ($text).encode('utf-16-le')"
    in_ukrainian export_with_settings "Windows-1251" "($text).encode('cp1251')"
    cp "$package/talviron.ini" "$programs/talviron.ini"
}

# Cyrillic in a console: run in a terminal, where Wine gives the program a
# console whose code page is not UTF-8. Each line that the Linux program
# prints for the same export must be there intact, but the one naming its
# file, which differs and which the console wraps.
console_cyrillic() {
    local log=$e2e/console.txt reference line garbled='' n=0
    (cd "$e2e/windows" && LANG=C.UTF-8 WINEDLLPATH=$bridge timeout 300 script -qec \
        "$(printf '%q ' "$WINE" "$programs/talviron-export.exe" --host "$server_host" --database "$database" --grade 11)" \
        /dev/null >"$log" 2>&1) || true
    if ! reference=$(linux_reference "$linux_export" "$server_host" "$database" "$e2e/console" 11 - -); then
        status=1
        return
    fi
    while IFS= read -r line; do
        [[ $line == *"{file}"* ]] && continue
        n=$((n + 1))
        grep -qF -- "$line" "$log" || garbled+="$line; "
    done <"${reference%.json}.out"
    if [[ -z $garbled && $n -gt 0 ]]; then
        echo "$log_name: the Linux program's $n lines shown intact in a console"
    else
        fail "a Windows console garbled the Linux program's lines ($n compared): ${garbled:-none}"
        cat -v "$log" | head -20 >&2
    fi
}

temporary_files_in() { compgen -G "$1/.11students.json.*" >/dev/null; }
no_temporary_files_in() { ! temporary_files_in "$1"; }
temporary_file_older_than() {
    local file
    for file in "$2"/.11students.json.*; do
        [[ -f $file ]] && (($(date +%s) - $(stat -c %Y "$file") >= $1)) && return 0
    done
    return 1
}

# Another program (tests/windows/hold_file.cpp) holds the previous file open
# as a virus scanner does, once for 3 s after the export has met it, once
# for longer than the export waits.
held_target() {
    local folder=$e2e/held holder_log=$e2e/holder.txt start elapsed export_pid holder_pid
    rm -rf "$folder"
    mkdir -p "$folder"
    cp "$build/tests/windows/hold_file.exe" "$e2e/"

    printf 'previous' >"$folder/11students.json"
    rm -f "$holder_log"
    "$WINE" "$e2e/hold_file.exe" "$(winpath "$folder/11students.json")" 3 >"$holder_log" 2>&1 &
    holder_pid=$!
    wait_for 60 grep -qs held "$holder_log" || fail "hold_file.exe did not hold the file"
    if run_export "$folder" "$programs/talviron-export.exe" --host "$server_host" --database "$database" --grade 11 \
        --series ВА --first-number 1 >/dev/null 2>"$e2e/stderr.txt" &&
        cmp -s "$e2e/linux/11students.json" "$folder/11students.json" && ! temporary_files_in "$folder" &&
        grep -q released "$holder_log"; then
        echo "$log_name: a file held for 3 s was waited out"
    else
        fail "talviron-export.exe did not wait out a file held for 3 s"
        cat "$e2e/stderr.txt" "$holder_log" >&2
    fi
    wait "$holder_pid" || true

    printf 'previous' >"$folder/11students.json"
    rm -f "$holder_log"
    "$WINE" "$e2e/hold_file.exe" "$(winpath "$folder/11students.json")" 30 >"$holder_log" 2>&1 &
    holder_pid=$!
    wait_for 60 grep -qs held "$holder_log" || fail "hold_file.exe did not hold the file"
    start=$(date +%s.%N)
    if run_export "$folder" "$programs/talviron-export.exe" --host "$server_host" --database "$database" --grade 11 \
        >/dev/null 2>"$e2e/stderr.txt"; then
        fail "talviron-export.exe replaced a file held open by another program"
    fi
    elapsed=$(seconds_since "$start")
    # What it says is the unit tests' concern; here it must name the file.
    if [[ $(tr -d '\r' <"$e2e/stderr.txt" | tail -n 1) == *"$(winpath "$folder/11students.json")"* ]] &&
        awk -v e="$elapsed" 'BEGIN { exit !(e < 15) }' && [[ $(<"$folder/11students.json") == previous ]] &&
        ! temporary_files_in "$folder"; then
        echo "$log_name: a file held for good is reported after ${elapsed} s: $(tr -d '\r' <"$e2e/stderr.txt" | tail -n 1)"
    else
        fail "talviron-export.exe with a file held for good (${elapsed} s)"
        cat "$e2e/stderr.txt" >&2
    fi

    # Killed while it waits for the holder: Windows removes its temporary
    # file. exec makes the background job the Windows process itself. The
    # file carries the deletion mark while the export pauses between two
    # tries, not for the moment of each try, when a rename must be possible;
    # the pauses grow to a second, so a file finished 3 s ago is waited on.
    (cd "$folder" && WINEDLLPATH=$bridge exec "$WINE" "$programs/talviron-export.exe" --host "$server_host" \
        --database "$database" --grade 11 >/dev/null 2>&1) &
    export_pid=$!
    if wait_for 60 temporary_file_older_than 3 "$folder"; then
        kill -KILL "$export_pid" 2>/dev/null || true
        if wait_for 10 no_temporary_files_in "$folder" && [[ $(<"$folder/11students.json") == previous ]]; then
            echo "$log_name: a killed export left no temporary file"
        else
            fail "a killed talviron-export.exe left its temporary file: $(ls -A "$folder")"
        fi
    else
        fail "talviron-export.exe never reached the held file"
    fi
    wait "$export_pid" 2>/dev/null || true
    kill "$holder_pid" 2>/dev/null || true
    wait "$holder_pid" 2>/dev/null || true
}

# A server that falls silent mid-export, behind the network tests' loopback
# proxy (tests/support/StallProxy.h): talviron-export.exe gives up after
# read_timeout, and a Ctrl+C during the stall ends it at once; the previous
# file stays either way. What it says must be what the Linux program says
# in the same place: a copy of it in a folder of its own (it reads
# talviron.ini beside itself), behind a proxy of its own.
start_proxy() {
    start_stall_proxy "$linux_build/tests/support/stall_proxy" "$TALVIRON_FB_PORT" "$e2e/proxy.txt"
    proxy_pid=$!
    proxy_host=127.0.0.1/$(head -n 1 "$e2e/proxy.txt")
}

stop_proxy() {
    stop_process "$proxy_pid"
    proxy_pid=
}

process_ended() { ! kill -0 "$1" 2>/dev/null; }

# The same talviron.ini beside both programs; $1 is its read_timeout.
stall_settings() {
    local ini
    for ini in "$programs/talviron.ini" "$twin/talviron.ini"; do
        printf '[connection]\r\ndefault_password="%s"\r\nread_timeout=%s\r\n' "$TALVIRON_FB_PASSWORD" "$1" >"$ini"
    done
}

# The large school exported behind a silent server, by the command after
# the folder, there, with a previous file; it ends by itself, or with
# "interrupt" by a Ctrl+C once the proxy has gone silent. Sets code (none:
# it did not end), elapsed (from the start, or from the Ctrl+C) and said
# (the last line of its stderr, which goes to FOLDER.err).
#   stalled_export FOLDER by-itself|interrupt COMMAND...
stalled_export() {
    local folder=$1 how=$2 start pid bound=60
    shift 2
    rm -rf "$folder"
    mkdir -p "$folder"
    printf 'previous' >"$folder/11students.json"
    start_proxy
    start=$(date +%s.%N)
    # exec: the background job is the program itself, which the signal
    # must reach.
    (cd "$folder" && unset ISC_PASSWORD ISC_USER && WINEDLLPATH=$bridge exec "$@" --host "$proxy_host" \
        --database "$e2e/big-school.fdb" >/dev/null 2>"$folder.err") &
    pid=$!
    if [[ $how == interrupt ]] && wait_for 120 grep -qs '^silent' "$e2e/proxy.txt"; then
        sleep 0.3  # into the wait on the silent network
        start=$(date +%s.%N)
        kill -INT "$pid"
        bound=10
    fi
    code=none
    wait_for "$bound" process_ended "$pid" || true
    elapsed=$(seconds_since "$start")
    if process_ended "$pid"; then
        wait "$pid" 2>/dev/null && code=0 || code=$?
    else
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    said=$(tr -d '\r' <"$folder.err" | tail -n 1)
    stop_proxy
}

kept_previous_file() {
    [[ $(<"$1/11students.json") == previous ]] && no_temporary_files_in "$1"
}

# Both programs behind a silent server with the given read_timeout, ended
# by themselves or by a Ctrl+C: the Windows one must end with CODE within
# BOUND seconds, its previous file kept, and say what the Linux one says.
#   stall_alike READ_TIMEOUT by-itself|interrupt CODE BOUND WHAT
stall_alike() {
    local timeout=$1 how=$2 want=$3 bound=$4 what=$5 code elapsed said linux_code linux_said proxy_host
    stall_settings "$timeout"
    stalled_export "$e2e/stall-linux" "$how" "$twin/talviron-export"
    linux_code=$code linux_said=$said
    stalled_export "$e2e/stall" "$how" "$WINE" "$programs/talviron-export.exe"
    if [[ $code == "$want" && $code == "$linux_code" && -n $said && $said == "$linux_said" ]] &&
        awk -v e="$elapsed" -v b="$bound" 'BEGIN { exit !(e < b) }' && kept_previous_file "$e2e/stall"; then
        echo "$log_name: $what ended talviron-export.exe in ${elapsed} s with $code, as the Linux program: $said"
    else
        fail "$what: exit $code after ${elapsed} s; the Linux program: exit $linux_code, '$linux_said'"
        cat "$e2e/stall.err" >&2
    fi
}

stalled_server() {
    if [[ ! -x $linux_build/tests/support/stall_proxy ]]; then
        cmake -S "$root" -B "$linux_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVIRON_BUILD_TESTS=ON >/dev/null
        cmake --build "$linux_build" -j"$(nproc)" --target stall_proxy >/dev/null
    fi
    twin=$e2e/linux-twin
    mkdir -p "$twin"
    cp "$linux_export" "$twin/"

    stall_alike 2 by-itself 1 20 "a stalled export"
    # 130 alone could be Wine killed by the signal: the program says that it
    # stopped, as the Linux one does.
    stall_alike 600 interrupt 130 2 "Ctrl+C during a stall"
    cp "$package/talviron.ini" "$programs/talviron.ini"
}

# The zip unpacked into C:\ as the guide says, and its lines run.
guide_lines_zip() {
    local drive=$WINEPREFIX/drive_c
    python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$drive"
    cp "$bridge/placeholder.dll" "$drive/$(basename "$package")/fbclient.dll"
    run_guide_lines zip "$package/ПРОЧИТАЙ.txt" "$e2e/guide" "$build/tests/windows/run_command_line.exe" "$bridge" \
        "$linux_export" "$server_host" "$database" || status=1
}

# No client library anywhere: the program must fail as the Linux one does
# without its library. That one misses it when the first libfbclient.so.2
# on its search path is no library at all (an empty file on
# LD_LIBRARY_PATH): the loader gives up on the name there, as when it finds
# none, with neither root nor a change to the system.
missing_client_library() {
    local folder=$e2e/no-client code=0 linux_code=0
    rm -rf "$folder"
    mkdir -p "$folder/lib"
    : >"$folder/lib/libfbclient.so.2"
    (cd "$folder" && LD_LIBRARY_PATH=$folder/lib "$linux_export" --host "$server_host" --database "$database" \
        >/dev/null 2>"$folder/linux-stderr.txt") || linux_code=$?
    rm "$programs/fbclient.dll"
    run_export "$folder" "$programs/talviron-export.exe" --host "$server_host" --database "$database" \
        >/dev/null 2>"$folder/stderr.txt" || code=$?
    if [[ $code == 0 ]]; then
        fail "talviron-export.exe succeeded without fbclient.dll"
    elif [[ $code != "$linux_code" || ! -s $folder/stderr.txt ]] ||
        ! cmp -s "$folder/linux-stderr.txt" <(tr -d '\r' <"$folder/stderr.txt"); then
        fail "talviron-export.exe without fbclient.dll (exit $code) said other than the Linux program without its library (exit $linux_code):"
        diff "$folder/linux-stderr.txt" <(tr -d '\r' <"$folder/stderr.txt") >&2 || true
    else
        echo "$log_name: a missing fbclient.dll is reported as the Linux program reports its own (exit $code): $(head -n 1 "$folder/linux-stderr.txt")"
    fi
    cp "$bridge/placeholder.dll" "$programs/fbclient.dll"
}

export_tests() {
    prepare_export_tests
    exports_byte_identical
    export_alone
    large_school
    settings_as_saved
    console_cyrillic
    held_target
    stalled_server
    guide_lines_zip
    missing_client_library
}

# --- window_under_xvfb ----------------------------------------------------------------

window_at_40_40() { xdotool getwindowgeometry "$1" | grep -q 'Position: 40,40'; }

window_under_xvfb() {
    local window
    start_xvfb 1280x800x24
    # The Wine session of the tests above has no display; a new one takes it.
    "$WINESERVER" -k >/dev/null 2>&1 || true
    "$WINESERVER" -w || true
    (cd "$e2e/windows" && run_wine "$package/talviron.exe" >"$e2e/window.txt" 2>&1) &
    # Without a window manager Wine's windows do not count as viewable to
    # xdotool. Wine's first start with a display is slow.
    if ! window=$(find_window --any --seconds 120 "$window_caption"); then
        fail "talviron.exe showed no window"
        cat "$e2e/window.txt" >&2
    else
        echo "$log_name: talviron.exe opened its window ($(xdotool getwindowgeometry "$window" | sed -n 's/ *Geometry: //p'))"
        if [[ -n ${TALVIRON_WINDOWS_SCREENSHOT:-} ]]; then
            # Wine paints a window without a window manager only partly until
            # it is moved; a move makes it paint the whole client area.
            xdotool windowmove "$window" 40 40
            wait_for 5 window_at_40_40 "$window" || true
            xdotool windowmove "$window" 20 20
            sleep 1
            import -window "$window" "$TALVIRON_WINDOWS_SCREENSHOT"
            echo "$log_name: screenshot in $TALVIRON_WINDOWS_SCREENSHOT"
        fi
    fi
    "$WINESERVER" -k >/dev/null 2>&1 || true
    stop_xvfb
    unset DISPLAY
}

# --- the steps in order -----------------------------------------------------------------

main() {
    trap cleanup EXIT
    unset DISPLAY WAYLAND_DISPLAY WINEDLLPATH
    install_and_build
    local test_start
    test_start=$(date +%s.%N)
    use_wine_prefix "$out/wineprefix"
    make_ukrainian_locale
    core_unit_tests
    if [[ $gui != 1 ]]; then
        imports_no_qt "$build/cli/talviron-export.exe"
        echo "$log_name: cross-build ${build_time} s, tests under Wine $(seconds_since "$test_start") s (core only)"
        [[ $status == 0 ]] && echo "$log_name: all Windows tests passed"
        exit $status
    fi
    unpack_zip
    resources_tests
    build_bridge
    window_unit_tests
    export_tests
    window_under_xvfb
    local installer_start
    installer_start=$(date +%s.%N)
    TALVIRON_FB_PASSWORD=$TALVIRON_FB_PASSWORD "$root/tools/windows-installer-tests.sh" --msi "$msi" \
        --package "$package" --work "$out/installer" \
        --test-programs "$build/tests/windows" --bridge "$bridge" --linux-export "$linux_export" \
        --stall-proxy "$linux_build/tests/support/stall_proxy" --host "$server_host" --database "$database" \
        --large-database "$e2e/big-school.fdb" || fail "the installer tests"
    echo "$log_name: installer tests $(seconds_since "$installer_start") s"

    echo "$log_name: zip $(du -k "$zip" | cut -f1) KiB, MSI $(du -k "$msi" | cut -f1) KiB"
    echo "$log_name: cross-build and package ${build_time} s, tests under Wine $(seconds_since "$test_start") s"
    [[ $status == 0 ]] && echo "$log_name: all Windows tests passed"
    exit $status
}

main "$@"
