# Helpers shared by the scripts in tools/. Source it after setting log_name
# (the name printed before messages); every function is safe under set -eu.

: "${log_name:=$(basename "$0")}"
tools_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

die() {
    echo "$log_name: $*" >&2
    exit 1
}

# Single quotes doubled, for a text inside '...' in Firebird SQL.
sql_quote() {
    printf '%s' "${1//\'/\'\'}"
}

# Defaults of the private test server (tools/fbserver.sh); the environment
# overrides each.
TALVIRON_FB_DIR=${TALVIRON_FB_DIR:-/tmp/talviron-fb}
TALVIRON_FB_PORT=${TALVIRON_FB_PORT:-3055}
TALVIRON_FB_PASSWORD=${TALVIRON_FB_PASSWORD:-talviron-test}

# Prints the packages among the arguments that are not installed.
missing_packages() {
    local p status
    for p in "$@"; do
        status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
        [[ $status == installed ]] || echo "$p"
    done
}

# Installs the packages among the arguments that are missing, without their
# recommendations unless the first argument is --with-recommends. Needs root
# only when something is missing.
need_packages() {
    local missing recommends=--no-install-recommends
    if [[ ${1:-} == --with-recommends ]]; then
        recommends=--install-recommends
        shift
    fi
    mapfile -t missing < <(missing_packages "$@")
    [[ ${#missing[@]} -gt 0 ]] || return 0
    [[ $(id -u) == 0 ]] || die "missing ${missing[*]}; run as root to install them"
    echo "$log_name: installing ${missing[*]}" >&2
    (
        # Installing firebird3.0-server would otherwise start the system
        # instance on port 3050 with a random SYSDBA password; tests run their
        # own server (tools/fbserver.sh). An existing policy (as in
        # containers) is left alone.
        policy=/usr/sbin/policy-rc.d
        if [[ ! -e $policy ]]; then
            printf '#!/bin/sh\nexit 101\n' >"$policy"
            chmod 755 "$policy"
            trap 'rm -f "$policy"' EXIT
        fi
        apt-get -q -o DPkg::Lock::Timeout=600 update >&2
        DEBIAN_FRONTEND=noninteractive apt-get -y -q "$recommends" -o DPkg::Lock::Timeout=600 \
            -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold install "${missing[@]}" >&2
    )
    mapfile -t missing < <(missing_packages "$@")
    [[ ${#missing[@]} -eq 0 ]] || die "still missing after install: ${missing[*]}"
}

# The private test server of tools/fbserver.sh: fbserver start|stop|status.
fbserver() {
    "$tools_dir/fbserver.sh" "$@"
}

# Exports the private server's settings (FIREBIRD, TALVIRON_FB_*, ISC_USER,
# ISC_PASSWORD) into this shell.
fbserver_env() {
    eval "$("$tools_dir/fbserver.sh" env)"
}

# For an exit trap: stops the private server, quietly, whatever its state.
stop_fbserver() {
    "$tools_dir/fbserver.sh" stop >/dev/null 2>&1 || true
}

# The second private server, set up as a Firebird 2.5 installation is met
# (tools/fbserver.sh, TALVIRON_FB_STYLE=legacy), beside the first: its
# folder is the first one's with "-legacy", its port the next one
# (TALVIRON_FB_LEGACY_PORT moves it). legacy_fbserver start|stop|status.
legacy_fbserver() {
    TALVIRON_FB_STYLE=legacy TALVIRON_FB_DIR="$TALVIRON_FB_DIR-legacy" \
        TALVIRON_FB_PORT="${TALVIRON_FB_LEGACY_PORT:-$((TALVIRON_FB_PORT + 1))}" "$tools_dir/fbserver.sh" "$@"
}

# For an exit trap: stops both private servers.
stop_fbservers() {
    stop_fbserver
    legacy_fbserver stop >/dev/null 2>&1 || true
}

# The start of an SQL script for isql-fb that creates (through the private
# server, so the file belongs to the server's user) a school database at the
# absolute path $1 with the tables of tools/school-schema.sql and no rows.
# CREATE DATABASE refuses an existing file.
school_database_sql() {
    # SET NAMES must come before CREATE DATABASE: once a connection is open
    # it no longer changes anything, and UTF-8 text would be stored as raw
    # bytes in the WIN1251 columns.
    printf 'SET NAMES UTF8;\n'
    printf "CREATE DATABASE '%s' USER 'SYSDBA' PASSWORD '%s'\n  PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1251;\n" \
        "$(sql_quote "127.0.0.1/$TALVIRON_FB_PORT:$1")" "$(sql_quote "$TALVIRON_FB_PASSWORD")"
    cat "$tools_dir/school-schema.sql"
}

# The caption of the program's window, by which the scripts find it.
window_caption="Експорт учнів з ВЕЛІНОР"

# Starts Xvfb on a free display with one screen (default 1400x800x24),
# exports DISPLAY and sets xvfb_pid; dies when Xvfb does not come up. The
# caller's exit trap calls stop_xvfb.
start_xvfb() {
    local screen=${1:-1400x800x24} displayfile i
    displayfile=$(mktemp)
    # Xvfb picks a free display itself and writes its number once it accepts
    # connections.
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
    xvfb_pid=$!
    for ((i = 0; i < 600; i++)); do
        [[ -s $displayfile ]] && break
        kill -0 "$xvfb_pid" 2>/dev/null || { rm -f "$displayfile"; die "Xvfb did not start"; }
        sleep 0.1
    done
    [[ -s $displayfile ]] || { rm -f "$displayfile"; die "Xvfb gave no display number"; }
    DISPLAY=:$(head -n 1 "$displayfile")
    export DISPLAY
    rm -f "$displayfile"
    for ((i = 0; i < 50; i++)); do
        xdotool getdisplaygeometry >/dev/null 2>&1 && break
        sleep 0.1
    done
}

stop_xvfb() {
    [[ -n ${xvfb_pid:-} ]] && kill "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
}

# Waits for a window and prints its id; fails when none appears in time.
#   find_window [--any] [--exact] [--seconds N] NAME
# By default the first visible window whose name contains NAME, within 10 s.
# --any counts windows that are not viewable (Wine's, without a window
# manager); --exact wants NAME as the whole name (Qt names every window of a
# program by its class, so a message box matches the application's name).
find_window() {
    local any=0 exact=0 seconds=10 name id i
    while [[ $# -gt 1 ]]; do
        case $1 in
            --any) any=1 ;;
            --exact) exact=1 ;;
            --seconds) seconds=$2; shift ;;
            *) die "find_window: unknown option $1" ;;
        esac
        shift
    done
    name=$1
    local search=(xdotool search --name "$name")
    [[ $any == 1 ]] || search=(xdotool search --onlyvisible --name "$name")
    for ((i = 0; i < seconds * 10; i++)); do
        for id in $("${search[@]}" 2>/dev/null || true); do
            if [[ $exact == 0 || $(xdotool getwindowname "$id" 2>/dev/null) == "$name" ]]; then
                printf '%s\n' "$id"
                return 0
            fi
        done
        sleep 0.1
    done
    return 1
}
