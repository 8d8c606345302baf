# shellcheck shell=bash disable=SC2154
# The MSI under Wine, as school IT staff use it: sourced by
# tools/windows-tests.sh, whose helpers and settings it uses (wine, msi,
# bridge, linux results in $e2e, fail, run_wine, use_wine_prefix).
#
#   installer_tests  an older build installed silently into a fresh prefix,
#                    its talviron.ini edited, the new MSI installed over it:
#                    one copy, the edited settings kept; the Start-menu
#                    entries with their working folders; the installed
#                    talviron-export.exe writes the Linux program's file;
#                    a silent uninstall leaves nothing of ours.

# What the prefix holds of TALVIRON: files, Start-menu entries, registry.
installed_traces() {
    find "$WINEPREFIX/drive_c" -ipath '*talviron*' 2>/dev/null | sed "s|^$WINEPREFIX/||"
    "$wine" reg query 'HKLM\Software\TALVIRON' >/dev/null 2>&1 && echo 'HKLM\Software\TALVIRON'
    apps_entries
    installed_products
}

# The "Apps" entries named TALVIRON, one "version publisher" line each.
apps_entries() {
    "$wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r' |
        awk '/^HKEY/ { if (name == "TALVIRON") print version, publisher; name = version = publisher = "" }
             $1 == "DisplayName" { name = $3 } $1 == "DisplayVersion" { version = $3 } $1 == "Publisher" { publisher = $3 }
             END { if (name == "TALVIRON") print version, publisher }'
}

# The installed products named TALVIRON, one "product ICON" line each: the
# icon that Apps shows for it.
installed_products() {
    "$wine" reg query 'HKLM\Software\Classes\Installer\Products' /s 2>/dev/null | tr -d '\r' |
        awk '/^HKEY/ { if (name == "TALVIRON") print "product", icon; name = icon = "" }
             $1 == "ProductName" { name = $3 } $1 == "ProductIcon" { icon = $3 }
             END { if (name == "TALVIRON") print "product", icon }'
}

msiexec() {
    run_wine msiexec "$@" >>"$installer/msiexec.txt" 2>&1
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

# The user's Documents folder as Windows names it (shell32 writes it there
# when a program asks for it, as msiexec does for PersonalFolder).
documents_folder() {
    "$wine" reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders' /v Personal \
        2>/dev/null | tr -d '\r' | sed -n 's/^ *Personal *REG_SZ *//p'
}

# Whether two Windows paths name the same folder: letter case and a
# trailing backslash aside, the same text.
same_windows_folder() {
    local a=${1,,} b=${2,,}
    [[ ${a%\\} == "${b%\\}" ]]
}

installer_tests() {
    installer=$out/installer
    rm -rf "$installer" "$out/wineprefix-installer"
    mkdir -p "$installer"
    use_wine_prefix "$out/wineprefix-installer"
    local version older=$installer/talviron-older.msi
    version=$(msiinfo export "$msi" Property | tr -d '\r' | awk '$1 == "ProductVersion" { print $2 }')
    # An older build of the same files, as a school would have installed it.
    python3 "$root/tools/make-msi.py" "$out/dist/$(basename "$package")" "$older" 0.9.0 "$root/app/talviron.ico"

    local apps="$WINEPREFIX/drive_c/Program Files/TALVIRON"
    local menu
    if ! msiexec /i "$(winpath "$older")" /qn; then
        fail "msiexec /i of an older build"
        return
    fi
    [[ -f $apps/talviron.exe && -f $apps/README-uk.txt && -f $apps/translations/qtbase_uk.qm && -f $apps/reader.sql ]] ||
        fail "the older build did not install into Program Files\\TALVIRON"
    printf '; edited by the school\r\n[connection]\r\ndefault_password="%s"\r\n' "$TALVIRON_FB_PASSWORD" \
        >"$apps/talviron.ini"
    local edited
    edited=$(<"$apps/talviron.ini")

    local start
    start=$(date +%s.%N)
    if ! msiexec /i "$(winpath "$msi")" /qn; then
        fail "msiexec /i of the new build over the older one"
        return
    fi
    echo "$log_name: upgrade installed in $(seconds_since "$start") s"
    local entries products icon
    entries=$(apps_entries)
    products=$(installed_products)
    icon=${products#product }
    if [[ $entries == "$version TALVIRON" && $products != *$'\n'* && -n $icon &&
        -f $("$wine" winepath -u "$icon" 2>/dev/null || true) ]]; then
        echo "$log_name: one Apps entry after the upgrade: $entries, icon $icon"
    else
        fail "Apps after the upgrade from 0.9.0 to $version: '${entries//$'\n'/; }', '${products//$'\n'/; }'"
    fi
    [[ $(<"$apps/talviron.ini") == "$edited" ]] || fail "the upgrade replaced the school's talviron.ini"
    cmp -s "$apps/talviron-export.exe" "$package/talviron-export.exe" || fail "the upgrade left the old programs"

    # Start-menu entries: the window's works in the user's Documents. The
    # link stores the folder as Windows names it ("C:\users\<user>\Documents\"),
    # and so it is compared with Windows' own name for Documents: a Linux
    # path turned into a Windows one names the folder by the first drive
    # root found on the way, and in a new Wine prefix Documents is a link to
    # the home folder, which may itself be a drive's root ("/" is Z:).
    local documents working
    documents=$(documents_folder)
    menu=$(find "$WINEPREFIX/drive_c" -type d -path '*Start Menu/Programs/TALVIRON' | head -n 1)
    if [[ -z $menu || ! -f $menu/TALVIRON.lnk || ! -f "$menu/TALVIRON - README (uk).lnk" ]]; then
        fail "the Start menu lacks TALVIRON's entries"
    elif ! msiinfo export "$msi" Shortcut | tr -d '\r' | awk -F'\t' '$3 == "TALVIRON" { print $12 }' |
        grep -qx PersonalFolder; then
        fail "the window's Start-menu entry does not work in Documents"
    elif [[ -z $documents ]]; then
        fail "Windows names no Documents folder (Shell Folders, Personal)"
    elif ! working=$(link_working_folder "$menu/TALVIRON.lnk"); then
        fail "the installed TALVIRON.lnk names no working folder"
    elif ! same_windows_folder "$working" "$documents" ||
        [[ ! -d $("$wine" winepath -u "$working" 2>/dev/null) ]]; then
        fail "the installed TALVIRON.lnk works in '$working', not in Documents ('$documents')"
    else
        echo "$log_name: Start-menu entries for the window (working folder $working) and the guide"
    fi

    # The installed program exports. (Not into Documents: Wine links that to
    # the Linux home folder.)
    local folder=$installer/out
    mkdir -p "$folder"
    cp "$bridge/placeholder.dll" "$apps/fbclient.dll"
    if (unset ISC_PASSWORD ISC_USER && cd "$folder" && WINEDLLPATH=$bridge run_wine "$apps/talviron-export.exe" \
        --host "$server_host" --database "$database" --grade 9 >"$installer/stdout.txt" 2>"$installer/stderr.txt") &&
        cmp -s "$e2e/linux/9students.json" "$folder/9students.json"; then
        echo "$log_name: the installed talviron-export.exe wrote the Linux program's file"
    else
        fail "the installed talviron-export.exe"
        cat "$installer/stderr.txt" >&2
    fi
    rm -f "$apps/fbclient.dll"

    start=$(date +%s.%N)
    msiexec /x "$(winpath "$msi")" /qn || fail "msiexec /x"
    local left
    left=$(installed_traces)
    if [[ -n $left ]]; then
        fail "the uninstall left: ${left//$'\n'/; }"
    else
        echo "$log_name: uninstalled in $(seconds_since "$start") s, nothing of TALVIRON left"
    fi
    "$wineserver" -k >/dev/null 2>&1 || true
}
