# shellcheck shell=bash
# Functions shared by tools/windows-tests.sh and
# tools/windows-installer-tests.sh; source it after tools/lib.sh. It defines
# functions only: what a function needs comes as its arguments, or from
# Wine's own environment variables, which the caller exports:
#
#   WINE         the wine command (wine64 where the system has one)
#   WINESERVER   the wineserver command
#   WINEPREFIX   the Wine prefix in use (use_wine_prefix sets it)

seconds_since() {
    awk -v start="$1" -v now="$(date +%s.%N)" 'BEGIN { printf "%.1f", now - start }'
}

# Prints a failure; the caller decides what it means for its exit status.
report_failure() {
    echo "$log_name: FAILED: $*" >&2
}

# Wine's helper processes inherit stdout and stderr: a pipe would wait for
# the Wine server to end, so output goes to files. Run with LOCPATH and
# LC_ALL=uk_UA.UTF-8 (a private locale, see windows-tests.sh) the program
# runs as on a Ukrainian Windows (ANSI code page 1251).
run_wine() {
    timeout 900 "$WINE" "$@"
}

# A Linux path as the Windows programs name it: C:\ inside the prefix's
# drive_c, Z:\ (the whole file system) elsewhere, as winepath -w gives. Done
# here rather than by winepath: that starts a Wine process, and one started
# while the Wine server ends (after a test that kills the program) may print
# nothing, which handed a program an empty path.
winpath() {
    local path drive
    path=$(realpath -m -- "$1")
    drive=$(realpath -m -- "$WINEPREFIX/drive_c")
    if [[ $path == "$drive" || $path == "$drive"/* ]]; then
        path=C:${path#"$drive"}
    else
        path=Z:$path
    fi
    [[ $path == ?: ]] && path+=/
    printf '%s\n' "${path//\//\\}"
}

# A path on C: or Z: as Linux sees it, Cyrillic included (winepath reads its
# argument in the locale, which need not be UTF-8).
unix_path() {
    local p=${1//\\//}
    case ${p:0:2} in
        [Cc]:) echo "$WINEPREFIX/drive_c${p:2}" ;;
        [Zz]:) echo "${p:2}" ;;
        *) return 1 ;;
    esac
}

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
    local seconds=$1 i
    shift
    for ((i = 0; i < seconds * 20; i++)); do
        "$@" && return 0
        sleep 0.05
    done
    return 1
}

# A Wine prefix of its own in $1, made when missing (Wine's messages then go
# to $1.log); exports Wine's settings for every step.
use_wine_prefix() {
    "$WINESERVER" -k >/dev/null 2>&1 || true
    export WINEPREFIX=$1
    export WINEDEBUG=-all
    # No Mono and no Gecko: nothing here needs .NET or a browser, and their
    # installers would ask in a window.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    if [[ ! -f $WINEPREFIX/system.reg ]]; then
        local log=$1.log
        if ! "$WINE" wineboot --init >"$log" 2>&1 || ! "$WINESERVER" -w; then
            cat "$log" >&2
            rm -rf "$WINEPREFIX"
            die "could not create the Wine prefix $WINEPREFIX"
        fi
    fi
    # Wine links each user's Documents, Desktop and the like to the Linux
    # home folder. What the tests write there (the guide's
    # --output-dir "%USERPROFILE%\Documents", a window started in its
    # read-only folder) stays inside the prefix instead.
    local folder
    for folder in "$WINEPREFIX"/drive_c/users/*/*; do
        if [[ -L $folder ]]; then
            rm "$folder"
            mkdir "$folder"
        fi
    done
}

# A server that falls silent mid-export: the network tests' loopback proxy
# (tests/support/StallProxy.h, $1) in front of the server's port $2, in the
# background ($! is its process after the call). It writes its own port,
# then "silent" once it has stopped passing data on, to the file $3.
start_stall_proxy() {
    local proxy=$1 port=$2 log=$3
    rm -f "$log"
    "$proxy" "$port" $((256 * 1024)) >"$log" 2>&1 &
    wait_for 30 grep -qs '^[0-9]' "$log" || die "the stall proxy did not start"
}

stop_process() {
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# The file the Linux program writes for a grade, series and first number
# ("-": not given), kept in a folder as cache; prints its path. Beside it,
# the same name ending in .out holds what the program printed on stdout,
# with "{file}" where it named the file it wrote (file_named_like reads it).
#   linux_reference LINUX_EXPORT HOST DATABASE FOLDER GRADE SERIES FIRST
linux_reference() {
    local program=$1 host=$2 database=$3 folder=$4 grade=$5 series=$6 first=$7 file written line
    file=$folder/reference-$grade-${series//[^A-Za-z0-9]/_}-$first.json
    if [[ ! -f $file ]]; then
        local args=(--host "$host" --database "$database" --grade "$grade")
        [[ $series == - ]] || args+=(--series "$series")
        [[ $first == - ]] || args+=(--first-number "$first")
        mkdir -p "$folder/linux"
        (cd "$folder/linux" && "$program" "${args[@]}" >stdout.txt 2>/dev/null) ||
            { report_failure "the Linux talviron-export ${args[*]}"; return 1; }
        # The program names its file by the current folder as the system
        # gives it, links resolved.
        written=$(cd "$folder/linux" && pwd -P)/${grade}students.json
        while IFS= read -r line; do
            printf '%s\n' "${line//"$written"/"{file}"}"
        done <"$folder/linux/stdout.txt" >"${file%.json}.out"
        mv "$folder/linux/${grade}students.json" "$file"
    fi
    echo "$file"
}

# The file that the Windows program's output (OUTPUT) says it wrote, by the
# Linux program's output for the same export (LINUX_OUT, from
# linux_reference): every line of that must be in OUTPUT as it is, but the
# one naming the file, which must be there with another path in the same
# place; prints that path. Fails when a line is missing.
#   file_named_like LINUX_OUT OUTPUT
file_named_like() {
    local linux=$1 output=$2 line said prefix suffix found named=
    local -a lines
    mapfile -t lines < <(tr -d '\r' <"$output")
    while IFS= read -r line; do
        prefix=${line%%"{file}"*}
        suffix=${line#*"{file}"}
        found=
        for said in "${lines[@]}"; do
            if [[ $said == "$line" ]]; then
                found=1
                break
            elif [[ $line == *"{file}"* && $said == "$prefix"?*"$suffix" ]]; then
                said=${said#"$prefix"}
                named=${said%"$suffix"}
                found=1
                break
            fi
        done
        [[ -n $found ]] || return 1
    done <"$linux"
    [[ -n $named ]] || return 1
    printf '%s\n' "$named"
}

# Whether a help command line (the program's name, then its options) showed
# under Windows (OUTPUT) what the Linux program shows for it, called by the
# same name, as Qt's usage line names the program as it was called. Qt's
# help option has one more name on Windows only, -?, which goes with the
# blanks that keep the column. The Linux program's help goes to LINUX_OUT.
#   help_like_linux COMMAND OUTPUT LINUX_EXPORT LINUX_OUT
help_like_linux() {
    local command=$1 output=$2 linux_export=$3 linux_out=$4
    local -a words
    read -r -a words <<<"$command"
    (exec -a "${words[0]}" "$linux_export" "${words[@]:1}") >"$linux_out" 2>&1 || return 1
    cmp -s "$linux_out" <(tr -d '\r' <"$output" | sed 's/^\( *\)-?, \(-h, --help\)/\1\2    /')
}

# Every command line the guide gives for one copy of the program (zip or
# installed), run as written (tests/windows/guide_command_lines.py finds
# them, and fails on a line of a shape it does not know): typed into cmd,
# or as Task Scheduler runs a task, in the guide's working folder, with or
# without cmd and a log. Only the school's own server and database take the
# place of the guide's example. An export must end with 0 and say what the
# Linux program says for the same inputs, but for the path of the file it
# wrote, which it names in full; that file must be the Linux program's. A
# help line must show the Linux program's help. The MSI's own lines are
# left out here (the installer tests run them). Fails when any line does.
#   run_guide_lines COPY GUIDE WORK RUNNER BRIDGE LINUX_EXPORT HOST DATABASE
# GUIDE is the guide as packaged, WORK a folder for the files of the runs,
# RUNNER tests/windows/run_command_line.exe, BRIDGE the folder of the test
# fbclient.dll.
run_guide_lines() {
    local copy=$1 guide=$2 work=$3 runner=$4 bridge=$5 linux_export=$6 host=$7 database=$8
    local how folder command grade series first n=0 out written file log reference code result=0
    local drive=$WINEPREFIX/drive_c tools
    tools=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
    rm -rf "$drive/Експорт"
    mkdir -p "$drive/Експорт" "$work"
    cp "$runner" "$work/run_command_line.exe"
    python3 "$tools/../tests/windows/guide_command_lines.py" "$guide" "$copy" \
        "--host $host --database \"$database\"" >"$work/guide-$copy.tsv" ||
        { report_failure "the guide's command lines for the $copy copy"; return 1; }
    while IFS=$'\t' read -r how folder command grade series first; do
        [[ $how == msiexec ]] && continue
        n=$((n + 1))
        out=$work/guide-$copy-$n.out
        case $how in
            task) printf '%s\n' "$command" ;;
            *) printf 'cmd.exe /s /c "%s"\n' "$command" ;;
        esac >"$work/task.txt"
        log=
        if [[ $command =~ \>\>\ \"([^\"]*)\" ]]; then
            log=$(unix_path "${BASH_REMATCH[1]}")
            rm -f "$log"
        fi
        code=0
        (cd "$drive" && WINEDLLPATH=$bridge run_wine "$work/run_command_line.exe" "$(winpath "$work/task.txt")" \
            "$folder" >"$out" 2>&1) || code=$?
        if [[ $code != 0 ]]; then
            report_failure "the guide's line for the $copy copy exits $code ($how): $command"
            result=1
            cat "$out" ${log:+"$log"} >&2 2>/dev/null || true
            continue
        fi
        if [[ $how == help ]]; then
            if help_like_linux "$command" "$out" "$linux_export" "$work/help-linux.txt"; then
                echo "$log_name: the guide's '$command' for the $copy copy shows the Linux program's help"
            else
                report_failure "the guide's $command for the $copy copy shows other than the Linux program's help:"
                diff "$work/help-linux.txt" <(tr -d '\r' <"$out") >&2 || true
                result=1
            fi
            continue
        fi
        reference=$(linux_reference "$linux_export" "$host" "$database" "$work" "$grade" "$series" "$first") || result=1
        written=
        if [[ -n $reference ]]; then
            written=$(file_named_like "${reference%.json}.out" "${log:-$out}") || written=
        fi
        file=
        [[ $written =~ ^[A-Z]:\\ ]] && file=$(unix_path "$written")
        if [[ -n $file && -n $reference ]] && cmp -s "$file" "$reference"; then
            echo "$log_name: the guide's line for the $copy copy ($how${log:+, with a log}) wrote $written"
        else
            report_failure "the guide's line for the $copy copy ($how) named '${written:-no file}', not the expected export, or said other than the Linux program: $command"
            result=1
            cat "$out" ${log:+"$log"} >&2 2>/dev/null || true
        fi
        [[ -n $file ]] && rm -f "$file"
    done <"$work/guide-$copy.tsv"
    [[ $n -gt 0 ]] || { report_failure "no command line of the guide was run for the $copy copy"; result=1; }
    rm -rf "$drive/Експорт"
    return $result
}
