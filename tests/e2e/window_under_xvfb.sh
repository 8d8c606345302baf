#!/usr/bin/env bash
# Drives the real window under Xvfb as a user would: real clicks and typing
# into the settings, the database path, the grade, the first number and the
# series, then the export button. The file the window writes must be the one
# talviron-export writes for the same inputs.
#   window_under_xvfb.sh <talviron> <talviron-export> <source dir>
# Needs the private server (FIREBIRD, TALVIRON_FB_* from tools/fbserver.sh env).
set -euo pipefail

app=$1
cli=$2
src=$3
log_name=window_under_xvfb.sh
# shellcheck source=tools/lib.sh
. "$src/tools/lib.sh"
# The scratch folder is made by whichever test runs first; this one may.
scratch=${TALVIRON_TEST_SCRATCH:-/tmp}
mkdir -p "$scratch"
work=$(mktemp -d "$scratch/xvfb-window.XXXXXX")
db=$work/school.fdb
"$src/tools/make-sample-db.sh" "$db"

app_pid=
cleanup() {
    [[ -n $app_pid ]] && kill -KILL "$app_pid" 2>/dev/null || true
    stop_xvfb
}
trap cleanup EXIT
start_xvfb
export XDG_RUNTIME_DIR=$work/xdg
# The records of the files it writes, and anything for a cache, stay here,
# out of the home folder of whoever runs the tests.
export XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
mkdir -p "$XDG_RUNTIME_DIR" "$work/window" "$work/cli"
chmod 700 "$XDG_RUNTIME_DIR"

# Starts the window in its working folder, where it writes, and sets win
# to its id. Xvfb now and then refuses a client's connection on a busy
# machine ("could not connect to display"), and the program ends at once:
# as a user would, this starts it again, three times in all. Anything else
# that keeps the window from coming up fails at once.
start_window() {
    local try i
    for try in 1 2 3; do
        [[ -n ${xvfb_pid:-} ]] && kill -0 "$xvfb_pid" 2>/dev/null || start_xvfb
        (cd "$work/window" && exec "$app") >"$work/app.log" 2>&1 &
        app_pid=$!
        # Up to 30 s for the window, as long as the program runs.
        for ((i = 0; i < 30; i++)); do
            win=$(find_window --seconds 1 "$window_caption") && return 0
            kill -0 "$app_pid" 2>/dev/null || break
        done
        if kill -0 "$app_pid" 2>/dev/null || ! grep -q 'could not connect to display' "$work/app.log"; then
            echo "the window did not appear" >&2
            cat "$work/app.log" >&2
            return 1
        fi
        wait "$app_pid" 2>/dev/null || true
        app_pid=
        echo "Xvfb refused the window's connection (start $try of 3):" >&2
        cat "$work/app.log" >&2
    done
    echo "the window did not come up in three starts" >&2
    return 1
}

start_window || exit 1
sleep 0.3

click() { xdotool mousemove --window "$win" "$1" "$2" click 1; sleep 0.2; }
retype() {  # click into an edit, select all, type
    click "$1" "$2"
    xdotool key --window "$win" ctrl+a
    xdotool type --window "$win" --delay 60 "$3"
    sleep 0.2
}
shot() { import -window "$win" "$work/$1.png" 2>/dev/null || true; }

click 182 116                                  # "Змінити налаштування"
retype 89 83 "$TALVIRON_FB_PASSWORD"           # FireBird Password; host and port stay as they are
retype 137 171 "$db"                           # "Шлях до бази даних" (typing shows "Підключитися")
click 182 224                                  # "Підключитися"
sleep 1
retype 80 267 "11"                             # grade
retype 152 323 "120"                           # first registration number
retype 58 323 "AB"                             # series
shot before-export
click 182 364                                  # "2. ЕКСПОРТ"

for _ in $(seq 100); do
    [[ -s $work/window/11students.json ]] && break
    sleep 0.1
done
shot after-export
[[ -s $work/window/11students.json ]] || {
    echo "the window wrote no file; screenshots in $work" >&2
    cat "$work/app.log" >&2
    exit 1
}

# Grade 11 of the sample has a pupil whose sex is not recorded: the roster
# check's box follows the success text.
box=$(find_window --exact TALVIRON) ||
    { echo "no box of findings after the export; screenshots in $work" >&2; exit 1; }
import -window "$box" "$work/findings.png" 2>/dev/null || true

# SIGTERM, with the box still open, closes the window as the user's close
# does: the box goes, the connection commits and detaches, the exit is clean.
kill -TERM "$app_pid"
for _ in $(seq 600); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$app_pid" 2>/dev/null; then
    echo "SIGTERM did not close the window" >&2
    exit 1
fi
status=0
wait "$app_pid" || status=$?
app_pid=
[[ $status == 0 ]] || { echo "the window ended with $status after SIGTERM" >&2; cat "$work/app.log" >&2; exit 1; }

(cd "$work/cli" && ISC_PASSWORD=$TALVIRON_FB_PASSWORD "$cli" --host 127.0.0.1 --database "$db" \
    --grade 11 --first-number 120 --series AB >/dev/null)
if ! cmp "$work/window/11students.json" "$work/cli/11students.json"; then
    echo "the window's file differs from talviron-export's; screenshots in $work" >&2
    exit 1
fi
# The series and the first number typed into the window are in the file.
grep -q '"rnum":"120"' "$work/window/11students.json"
grep -q '"seriya":"AB"' "$work/window/11students.json"
echo "window export under Xvfb: $(wc -c <"$work/window/11students.json") bytes, same as talviron-export"
rm -rf "$work"
