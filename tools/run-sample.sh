#!/usr/bin/env bash
# The main job on the sample school: installs what is needed, builds, starts
# a private Firebird server with the sample database, exports grades 11 and 9
# with talviron-export, checks grade 8, and then opens the window when a
# display exists.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# Before tools/lib.sh, which gives the private server's defaults.
export TALVIRON_FB_DIR=${TALVIRON_FB_DIR:-/tmp/talviron-fb-sample}
asked_password=${TALVIRON_FB_PASSWORD:-}
log_name=run-sample.sh
# shellcheck source=tools/lib.sh
. "$root/tools/lib.sh"
build=${TALVIRON_BUILD_DIR:-$root/build}
sample=$build/sample
mkdir -p "$sample"
# One line per step here; what the steps print goes to this log.
log=$sample/run-sample.log
: >"$log"
step() {
    local what=$1
    shift
    echo "== $what"
    "$@" >>"$log" 2>&1 || { echo "run-sample.sh: $what failed; see $log" >&2; tail -n 20 "$log" >&2; exit 1; }
}

step "installing what is needed" "$root/tools/install-deps.sh"
step "configuring the build in $build" \
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVIRON_BUILD_TESTS=OFF
step "building talviron and talviron-export" cmake --build "$build" -j"$(nproc)" --target talviron talviron-export \
    talviron-ini-value

# The sample server's SYSDBA password is always the one the program ships
# with, so that the window and talviron-export connect with their shipped
# settings; a TALVIRON_FB_PASSWORD of the test server's does not apply here.
shipped=$("$build/tools/talviron-ini-value" "$root/settings/talviron.ini" connection default_password)
if [[ -n $asked_password && $asked_password != "$shipped" ]]; then
    echo "run-sample.sh: TALVIRON_FB_PASSWORD is ignored; the sample server uses the shipped password"
fi
export TALVIRON_FB_PASSWORD=$shipped
fbserver_env
unset ISC_PASSWORD ISC_USER
trap stop_fbserver EXIT
step "starting the sample server on 127.0.0.1:$TALVIRON_FB_PORT (folder $TALVIRON_FB_DIR)" fbserver start
step "making the sample school $sample/school.fdb" "$root/tools/make-sample-db.sh" "$sample/school.fdb"

# No password on the command line or in the environment: talviron-export
# takes the shipped one from talviron.ini beside it.
echo "== exporting grades 11 and 9 into $sample"
cd "$sample"
"$build/cli/talviron-export" --host "127.0.0.1/$TALVIRON_FB_PORT" --database "$sample/school.fdb" \
    --grade 11 --series ВА --first-number 1
"$build/cli/talviron-export" --host "127.0.0.1/$TALVIRON_FB_PORT" --database "$sample/school.fdb" --grade 9
echo
echo "== the roster check of grade 8, which shows every kind of finding (exit 3: findings)"
"$build/cli/talviron-export" --host "127.0.0.1/$TALVIRON_FB_PORT" --database "$sample/school.fdb" --grade 8 --check ||
    [[ $? == 3 ]]
echo
echo "== $sample/11students.json"
cat "$sample/11students.json"
echo
echo
echo "== $sample/9students.json"
cat "$sample/9students.json"
echo
echo
echo "The files are in $sample; what the steps printed is in $log."

if [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ]]; then
    cat <<EOT

The window is opening. To connect to the sample school:
  1. FireBird Host 127.0.0.1 and the shipped password stay as they are (this shell's
     FIREBIRD setting points the client at the sample server's port $TALVIRON_FB_PORT);
  2. Шлях до бази даних: $sample/school.fdb, then "Підключитися";
  3. choose the grade, then "2. ЕКСПОРТ".
The file is written into $sample. Closing the window stops the sample server.
EOT
    "$build/app/talviron"
else
    echo "No display: the window is not opened (tools/screenshot.sh shows it under Xvfb)."
fi
