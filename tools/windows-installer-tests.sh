#!/usr/bin/env bash
# The MSI under Wine, as school IT staff use it, in a fresh Wine prefix: an
# older build installed silently, its talviron.ini edited, the new MSI
# installed over it with the guide's own msiexec line: one copy, the edited
# settings kept; the Start-menu entries, whose working folders name no
# user's folder; the installed talviron-export.exe writes the Linux
# program's file, and every command line of the guide works for it; the
# window started from the Start menu by another user writes into that
# user's Documents, and a close during an export ends it in time; the
# guide's silent uninstall leaves nothing of ours.
#
# tools/windows-tests.sh runs it after its own steps, which build and
# package everything named here; exits non-zero when anything fails.
#
#   windows-installer-tests.sh --msi MSI --package FOLDER --work FOLDER
#       --test-programs FOLDER --bridge FOLDER --linux-export PROGRAM
#       --stall-proxy PROGRAM --host HOST --database FILE --large-database FILE
#
#   --msi              the MSI to test
#   --package          the unpacked zip's folder (the same programs, and the
#                      guide as the zip has it)
#   --work             a folder of its own, emptied first; the Wine prefix
#                      goes in it
#   --test-programs    the cross-built tests/windows helpers
#                      (run_command_line.exe, window_control.exe)
#   --bridge           the test-only fbclient.dll's folder (windows-tests.sh
#                      builds it: bridge/placeholder.dll and its ELF part)
#   --linux-export     the Linux talviron-export, whose files are the
#                      reference
#   --stall-proxy      tests/support's stall_proxy, built for Linux
#   --host, --database the private test server ("127.0.0.1/PORT") and a
#                      school database on it
#   --large-database   a school large enough to stall mid-export
#
# The server's password comes from TALVIRON_FB_PASSWORD; the Wine commands
# from WINE and WINESERVER (tools/windows-lib.sh).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
log_name=windows-installer-tests.sh
# shellcheck source=tools/lib.sh
. "$root/tools/lib.sh"
# shellcheck source=tools/windows-lib.sh
. "$root/tools/windows-lib.sh"

status=0
locked_folder=
proxy_pid=

fail() {
    report_failure "$@"
    status=1
}

# What the prefix holds of TALVIRON: files, Start-menu entries, registry.
# Not the records of exported files in each user's own application data
# (%LOCALAPPDATA%\TALVIRON): they are the user's, as the exported files
# are, and a per-machine uninstall reaches no user's profile.
installed_traces() {
    find "$WINEPREFIX/drive_c" -ipath "$WINEPREFIX/drive_c/*talviron*" \
        -not -ipath "$WINEPREFIX/drive_c/users/*/AppData/Local/TALVIRON*" 2>/dev/null | sed "s|^$WINEPREFIX/||"
    "$WINE" reg query 'HKLM\Software\TALVIRON' >/dev/null 2>&1 && echo 'HKLM\Software\TALVIRON'
    apps_entries
    installed_products
}

# The "Apps" entries named TALVIRON, one "version publisher" line each.
apps_entries() {
    "$WINE" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r' |
        awk '/^HKEY/ { if (name == "TALVIRON") print version, publisher; name = version = publisher = "" }
             $1 == "DisplayName" { name = $3 } $1 == "DisplayVersion" { version = $3 } $1 == "Publisher" { publisher = $3 }
             END { if (name == "TALVIRON") print version, publisher }'
}

# The installed products named TALVIRON, one "product ICON" line each: the
# icon that Apps shows for it.
installed_products() {
    "$WINE" reg query 'HKLM\Software\Classes\Installer\Products' /s 2>/dev/null | tr -d '\r' |
        awk '/^HKEY/ { if (name == "TALVIRON") print "product", icon; name = icon = "" }
             $1 == "ProductName" { name = $3 } $1 == "ProductIcon" { icon = $3 }
             END { if (name == "TALVIRON") print "product", icon }'
}

# A folder that refuses new files, to root too: Wine runs as root here, and
# root passes every permission. chattr +i needs a file system and a
# capability that a container may lack: then false.
lock_folder() {
    if [[ $(id -u) != 0 ]]; then
        chmod a-w "$1"
    else
        chattr +i "$1" 2>/dev/null
    fi && locked_folder=$1
}

unlock_folder() {
    chattr -i "$1" 2>/dev/null || true
    chmod u+w "$1" 2>/dev/null || true
    locked_folder=
}

# Clicks a point of the window's client area, in the design's coordinates
# (start_window_as sets where that area starts on the screen).
click_at() { xdotool mousemove $((client_x + $1)) $((client_y + $2)) click 1; }

# Replaces the text of the edit at a point of the window as a user would.
retype_at() {
    click_at "$1" "$2"
    xdotool key ctrl+a
    xdotool type --delay 60 "$3"
}

documents_file() { [[ -f $1/11students.json ]]; }
temporary_file_in() { compgen -G "$1/.11students.json.*" >/dev/null; }
no_temporary_file_in() { ! temporary_file_in "$1"; }

# The user whose profile Wine uses for the tests' other steps: USER, else
# the account's name.
installing_user() { echo "${USER:-$(id -un)}"; }

# A profile for another user of the PC, as Windows makes one at a first
# logon: the folders the installing user's profile has, empty. Wine takes
# the user from USER once that profile is there.
make_profile() {
    local folder
    for folder in "$WINEPREFIX/drive_c/users/$(installing_user)"/*/; do
        mkdir -p "$WINEPREFIX/drive_c/users/$1/$(basename "$folder")"
    done
}

# The window from the Start menu as a user ($2) who did not install it, on a
# server ($3) and database ($4) typed into it, pressing "2. ЕКСПОРТ" until
# the command after them succeeds (the export has started, or ended).
start_window_as() {
    local menu=$1 user=$2 host=$3 db=$4 i origin
    shift 4
    (USER=$user WINEDLLPATH=$bridge run_wine start "$(winpath "$menu/TALVIRON.lnk")" >>"$installer/window.txt" 2>&1)
    # Clicks before the window takes input would be lost.
    if ! origin=$(run_wine "$installer/window_control.exe" ready 120 2>>"$installer/window.txt" | tr -d '\r') ||
        ! read -r client_x client_y <<<"$origin"; then
        fail "the Start-menu entry showed no window"
        return 1
    fi
    # The design's places: "Змінити налаштування", then the host, the
    # database's path, "Підключитися", "2. ЕКСПОРТ".
    click_at 182 116
    retype_at 264 35 "$host"
    retype_at 137 171 "$db"
    click_at 182 224
    for ((i = 0; i < 120; i++)); do
        "$@" && return 0
        click_at 182 364
        wait_for 1 "$@" && return 0
    done
    import -window root "$installer/window-stuck.png" 2>/dev/null || true
    fail "the window started from the Start menu never got to export (its picture: $installer/window-stuck.png)"
    return 1
}

# The window started from the Start menu by a user who did not install the
# program writes into that user's Documents: the Start-menu entry names no
# user's folder, and the program's own folder refuses the file. Then a
# close while the export waits on a silent server ends the window (how long
# it took is printed), the previous file kept.
window_of_another_user() {
    local apps=$1 menu=$2 user=pupil documents reference shown elapsed proxy_host client_x client_y
    documents=$WINEPREFIX/drive_c/users/$user/Documents
    make_profile "$user"
    if ! lock_folder "$apps"; then
        echo "$log_name: SKIPPED the window of another user: this machine cannot make a folder read-only for root (chattr +i)"
        return
    fi
    start_xvfb 1280x800x24
    # Wine without a window manager waits 2 s for one at every window's
    # close (Wine's own notepad too); as its own window manager, as Windows
    # is, it does not. Its windows then have a frame of its drawing, so
    # clicks go by the client area's place on the screen.
    run_wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    "$WINESERVER" -k >/dev/null 2>&1 || true
    "$WINESERVER" -w || true
    cp "$test_programs/window_control.exe" "$installer/"
    # An ASCII path: xdotool types Cyrillic unreliably.
    cp "$database" "$installer/school.fdb"
    reference=$(linux_reference "$linux_export" "$server_host" "$database" "$installer" 11 - 0) || return 0
    if start_window_as "$menu" "$user" "$server_host" "$installer/school.fdb" documents_file "$documents"; then
        wait_for 30 cmp -s "$documents/11students.json" "$reference" ||
            fail "the window of another user wrote another file into $documents"
        shown=$(find "$apps" "$WINEPREFIX/drive_c/users/$(installing_user)" \( -name '11students.json' -o -name '.talviron-*' \) |
            head -n 3)
        if [[ -n $shown ]]; then
            fail "the window of another user wrote where it should not: $shown"
        else
            echo "$log_name: the window started from the Start menu as $user wrote into $user's Documents"
        fi
    fi
    # The findings of grade 11 are on screen, in a box of their own.
    "$WINESERVER" -k >/dev/null 2>&1 || true
    "$WINESERVER" -w || true

    start_stall_proxy "$stall_proxy" "${server_host##*/}" "$installer/proxy.txt"
    proxy_pid=$!
    proxy_host=127.0.0.1/$(head -n 1 "$installer/proxy.txt")
    if start_window_as "$menu" "$user" "$proxy_host" "$large_database" temporary_file_in "$documents" &&
        wait_for 60 grep -qs '^silent' "$installer/proxy.txt"; then
        # Ended well inside read_timeout (60 s here): the close stopped the
        # waiting read. How long it took is reported, not judged: a busy
        # machine may take longer than the guide's two seconds.
        if run_wine "$installer/window_control.exe" close 10 >"$installer/close.txt" 2>&1; then
            elapsed=$(sed -n 's/^ended \([0-9]*\) ms.*/\1/p' "$installer/close.txt")
            if [[ -n $elapsed ]] && cmp -s "$documents/11students.json" "$reference" &&
                wait_for 10 no_temporary_file_in "$documents"; then
                echo "$log_name: a close while the export waited on a silent server ended the window in $elapsed ms"
            else
                fail "a close during an export under Wine: $(cat "$installer/close.txt")"
            fi
        else
            fail "a close during an export did not end the window: $(cat "$installer/close.txt")"
        fi
    fi
    stop_process "$proxy_pid"
    proxy_pid=
    "$WINESERVER" -k >/dev/null 2>&1 || true
    stop_xvfb
    unset DISPLAY
    unlock_folder "$apps"
}

# The working folder a shortcut gives the program it starts, as the .lnk
# stores it (the WORKING_DIR string of the Shell Link format); fails when it
# stores none.
link_working_folder() {
    python3 - "$1" <<'EOF'
import struct
import sys

data = open(sys.argv[1], "rb").read()
flags = struct.unpack_from("<I", data, 0x14)[0]
at = 0x4C
if flags & 0x01:  # an item ID list, its size first
    at += 2 + struct.unpack_from("<H", data, at)[0]
if flags & 0x02:  # link information, its size first
    at += struct.unpack_from("<I", data, at)[0]
wide = flags & 0x80
# The strings that may come before it, in their order: name, relative path.
for flag in (0x04, 0x08, 0x10):
    if not flags & flag:
        continue
    count = struct.unpack_from("<H", data, at)[0]
    size = count * (2 if wide else 1)
    text = data[at + 2:at + 2 + size].decode("utf-16-le" if wide else "latin-1")
    at += 2 + size
    if flag == 0x10:
        # Wine counts the terminating NUL in.
        print(text.rstrip("\0"))
        sys.exit(0)
sys.exit(1)
EOF
}

run_msiexec() {
    run_wine msiexec "$@" >>"$installer/msiexec.txt" 2>&1
}

# The guide's msiexec line ($1: /i or /x) typed into cmd as written, in the
# folder that holds the MSI. msiexec is a window program, which cmd does not
# wait for: the prefix's processes are waited for instead.
guide_msiexec() {
    local which=$1 command
    command=$(python3 "$root/tests/windows/guide_command_lines.py" "$package/ПРОЧИТАЙ.txt" installed "" |
        awk -F'\t' -v w="msiexec $which " '$1 == "msiexec" && index($3, w) == 1 { print $3 }')
    [[ -n $command ]] || { fail "the guide has no 'msiexec $which' line"; return 1; }
    printf 'cmd.exe /s /c "%s"\n' "$command" >"$installer/msiexec-line.txt"
    cp "$test_programs/run_command_line.exe" "$installer/"
    run_wine "$installer/run_command_line.exe" "$(winpath "$installer/msiexec-line.txt")" \
        "$(winpath "$(dirname "$msi")")" >>"$installer/msiexec.txt" 2>&1 || return 1
    "$WINESERVER" -w
    echo "$log_name: the guide's '$command' ran"
}

installer_tests() {
    unlock_folder "$installer/wineprefix/drive_c/Program Files/TALVIRON"
    rm -rf "$installer"
    mkdir -p "$installer"
    use_wine_prefix "$installer/wineprefix"
    local version older=$installer/talviron-older.msi
    version=$(msiinfo export "$msi" Property | tr -d '\r' | awk '$1 == "ProductVersion" { print $2 }')
    # An older build of the same files, as a school would have installed it.
    python3 "$root/tools/make-msi.py" "$(dirname "$msi")/$(basename "$package")" "$older" 0.9.0 "$root/app/talviron.ico"

    local apps="$WINEPREFIX/drive_c/Program Files/TALVIRON"
    local menu
    if ! run_msiexec /i "$(winpath "$older")" /qn; then
        fail "msiexec /i of an older build"
        return
    fi
    [[ -f $apps/talviron.exe && -f $apps/README-uk.txt && -f $apps/translations/qtbase_uk.qm ]] ||
        fail "the older build did not install into Program Files\\TALVIRON"
    printf '; edited by the school\r\n[connection]\r\ndefault_password="%s"\r\n' "$TALVIRON_FB_PASSWORD" \
        >"$apps/talviron.ini"
    local edited
    edited=$(<"$apps/talviron.ini")

    local start
    start=$(date +%s.%N)
    if ! guide_msiexec /i; then
        fail "the guide's msiexec /i of the new build over the older one"
        return
    fi
    echo "$log_name: upgrade installed in $(seconds_since "$start") s"
    local entries products icon
    entries=$(apps_entries)
    products=$(installed_products)
    icon=${products#product }
    if [[ $entries == "$version TALVIRON" && $products != *$'\n'* && -n $icon &&
        -f $(unix_path "$icon" || true) ]]; then
        echo "$log_name: one Apps entry after the upgrade: $entries, icon $icon"
    else
        fail "Apps after the upgrade from 0.9.0 to $version: '${entries//$'\n'/; }', '${products//$'\n'/; }'"
    fi
    [[ $(<"$apps/talviron.ini") == "$edited" ]] || fail "the upgrade replaced the school's talviron.ini"
    cmp -s "$apps/talviron-export.exe" "$package/talviron-export.exe" || fail "the upgrade left the old programs"

    # Start-menu entries. The window's starts in the program's own folder:
    # a user's folder would be the installing user's for every user.
    menu=$(find "$WINEPREFIX/drive_c" -type d -path '*Start Menu/Programs/TALVIRON' | head -n 1)
    local wkdir working
    wkdir=$(msiinfo export "$msi" Shortcut | tr -d '\r' | awk -F'\t' '$3 == "TALVIRON" { print $12 }')
    if [[ -z $menu || ! -f $menu/TALVIRON.lnk || ! -f "$menu/TALVIRON - README (uk).lnk" ]]; then
        fail "the Start menu lacks TALVIRON's entries"
    elif [[ $wkdir != INSTALLDIR ]]; then
        fail "the window's Start-menu entry works in '$wkdir', not in the program's folder"
    elif ! working=$(link_working_folder "$menu/TALVIRON.lnk"); then
        fail "the installed TALVIRON.lnk names no working folder"
    elif [[ ${working,,} != 'c:\program files\talviron' && ${working,,} != 'c:\program files\talviron\' ]]; then
        fail "the installed TALVIRON.lnk works in '$working', not in the program's own folder"
    else
        echo "$log_name: Start-menu entries for the window (working folder $working, no user's) and the guide"
    fi

    # The installed program exports. (Not into Documents: Wine links that to
    # the Linux home folder.)
    local folder=$installer/out reference
    mkdir -p "$folder"
    cp "$bridge/placeholder.dll" "$apps/fbclient.dll"
    if (unset ISC_PASSWORD ISC_USER && cd "$folder" && WINEDLLPATH=$bridge run_wine "$apps/talviron-export.exe" \
        --host "$server_host" --database "$database" --grade 9 >"$installer/stdout.txt" 2>"$installer/stderr.txt") &&
        reference=$(linux_reference "$linux_export" "$server_host" "$database" "$installer" 9 - -) &&
        cmp -s "$reference" "$folder/9students.json"; then
        echo "$log_name: the installed talviron-export.exe wrote the Linux program's file"
    else
        fail "the installed talviron-export.exe"
        cat "$installer/stderr.txt" >&2
    fi
    run_guide_lines installed "$apps/README-uk.txt" "$installer/guide" "$test_programs/run_command_line.exe" \
        "$bridge" "$linux_export" "$server_host" "$database" || status=1
    window_of_another_user "$apps" "$menu"
    rm -f "$apps/fbclient.dll"

    start=$(date +%s.%N)
    guide_msiexec /x || fail "the guide's msiexec /x"
    local left
    left=$(installed_traces)
    if [[ -n $left ]]; then
        fail "the uninstall left: ${left//$'\n'/; }"
    else
        echo "$log_name: uninstalled in $(seconds_since "$start") s, nothing of TALVIRON left"
    fi
    "$WINESERVER" -k >/dev/null 2>&1 || true
}

cleanup() {
    [[ -n ${WINEPREFIX:-} ]] && "$WINESERVER" -k >/dev/null 2>&1 || true
    stop_xvfb
    [[ -n $proxy_pid ]] && stop_process "$proxy_pid"
    [[ -n $locked_folder ]] && unlock_folder "$locked_folder"
    return 0
}

main() {
    local msi= package= installer= test_programs= bridge= linux_export= stall_proxy= server_host= database=
    local large_database=
    while [[ $# -gt 0 ]]; do
        [[ $# -ge 2 ]] || die "$1 without a value"
        case $1 in
            --msi) msi=$2 ;;
            --package) package=$2 ;;
            --work) installer=$2 ;;
            --test-programs) test_programs=$2 ;;
            --bridge) bridge=$2 ;;
            --linux-export) linux_export=$2 ;;
            --stall-proxy) stall_proxy=$2 ;;
            --host) server_host=$2 ;;
            --database) database=$2 ;;
            --large-database) large_database=$2 ;;
            *) die "unknown option $1" ;;
        esac
        shift 2
    done
    local name
    for name in msi package installer test_programs bridge linux_export stall_proxy server_host database large_database; do
        [[ -n ${!name} ]] || die "no --${name//_/-} given"
    done
    [[ -n ${WINE:-} && -n ${WINESERVER:-} ]] || die "WINE and WINESERVER name no Wine commands"
    trap cleanup EXIT
    unset DISPLAY WAYLAND_DISPLAY WINEDLLPATH
    installer_tests
    exit $status
}

main "$@"
