#!/usr/bin/env bash
# A private Firebird 3 server for tests, isolated from the system instance:
# its own folder, port, security database and SYSDBA password.
#
#   tools/fbserver.sh start|stop|status|env
#
#   TALVIRON_FB_DIR       folder of the instance   (default /tmp/talviron-fb)
#   TALVIRON_FB_PORT      TCP port on 127.0.0.1    (default 3055)
#   TALVIRON_FB_PASSWORD  SYSDBA password          (default talviron-test)
#   TALVIRON_FB_STYLE     current (default): SRP logins, wire encryption
#                         offered; legacy: set up as a Firebird 2.5
#                         installation is met (Legacy_Auth and
#                         Legacy_UserManager only, WireCrypt disabled), which
#                         knows neither SRP nor an encrypted wire
set -euo pipefail

log_name=fbserver.sh
# shellcheck source=tools/lib.sh
. "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/lib.sh"

FB_DIR=$TALVIRON_FB_DIR
FB_PORT=$TALVIRON_FB_PORT
FB_PASSWORD=$TALVIRON_FB_PASSWORD
FB_STYLE=${TALVIRON_FB_STYLE:-current}

FB_SERVER=/usr/sbin/firebird
FB_ISQL=/usr/bin/isql-fb
FB_HOME=$(compgen -G '/usr/lib/*/firebird/3.0' | head -n 1 || true)
FB_LOG=/var/log/firebird/firebird3.0.log
PID_FILE=$FB_DIR/firebird.pid

case "$FB_DIR" in
    /*) ;;
    *) die "TALVIRON_FB_DIR must be an absolute path, got '$FB_DIR'" ;;
esac
[[ $FB_PORT =~ ^[0-9]+$ ]] || die "TALVIRON_FB_PORT must be a number, got '$FB_PORT'"
[[ $FB_STYLE == current || $FB_STYLE == legacy ]] ||
    die "TALVIRON_FB_STYLE must be current or legacy, got '$FB_STYLE'"

# Both the server and every client (isql-fb, libfbclient) look for their
# configuration under $FIREBIRD, so this triple is what makes them private.
fb_env() {
    env FIREBIRD="$FB_DIR" FIREBIRD_LOCK="$FB_DIR/lock" FIREBIRD_TMP="$FB_DIR/tmp" "$@"
}

# kill -0 also succeeds on a zombie, and the server stays one until whoever
# adopted it (pid 1) reaps it, which here takes up to ~2 s. A zombie leader
# with other threads left is still shutting down, though.
alive() {
    local stat state tasks
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    state=${stat##*) }
    state=${state%% *}
    [[ -n $state ]] || return 1
    [[ $state != Z && $state != X ]] && return 0
    tasks=(/proc/"$1"/task/*)
    [[ ${#tasks[@]} -gt 1 ]]
}

running_pid() {
    local pid
    [[ -f $PID_FILE ]] || return 1
    pid=$(<"$PID_FILE")
    [[ $pid =~ ^[0-9]+$ ]] || return 1
    # A recycled pid must not pass for our server.
    [[ $(cat "/proc/$pid/comm" 2>/dev/null) == firebird ]] || return 1
    alive "$pid" || return 1
    printf '%s\n' "$pid"
}

port_in_use() {
    (exec 3<>"/dev/tcp/127.0.0.1/$FB_PORT") 2>/dev/null
}

try_login() {
    printf "select 1 from rdb\$database;\n" |
        fb_env "$FB_ISQL" -q -user SYSDBA -password "$FB_PASSWORD" \
            "127.0.0.1/$FB_PORT:security.db" >/dev/null 2>&1
}

write_config() {
    local style
    mkdir -p "$FB_DIR/lock" "$FB_DIR/tmp" "$FB_DIR/intl"
    if [[ $FB_STYLE == legacy ]]; then
        # What a Firebird 2.5 server speaks: the old login, no wire encryption.
        style='AuthServer = Legacy_Auth
UserManager = Legacy_UserManager
WireCrypt = Disabled'
    else
        # Clients that do not encrypt the wire are still welcome.
        style='WireCrypt = Enabled'
    fi
    cat >"$FB_DIR/firebird.conf" <<EOF
RemoteServicePort = $FB_PORT
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $FB_DIR/security3.fdb
$style
ServerMode = Super
EOF
    cat >"$FB_DIR/databases.conf" <<EOF
security.db = $FB_DIR/security3.fdb
EOF
    cp -f "$FB_HOME/plugins.conf" "$FB_DIR/plugins.conf"
    cp -f "$FB_HOME/firebird.msg" "$FB_DIR/firebird.msg"
    # A symlinked libfbintl.so makes every non-built-in character set
    # (WIN1251 among them) "not installed"; only a real copy works.
    cp -f --remove-destination "$FB_HOME/intl/libfbintl.so" "$FB_DIR/intl/libfbintl.so"
    if [[ -e $FB_HOME/intl/fbintl.conf ]]; then
        cp -fL --remove-destination "$FB_HOME/intl/fbintl.conf" "$FB_DIR/intl/fbintl.conf"
    fi
}

# The security database remembers the password it was made with; remake it
# when the caller asks for another one, or a login would never succeed.
make_security_db() {
    local stamp=$FB_DIR/sysdba.password
    if [[ -f $FB_DIR/security3.fdb && -f $stamp && $(<"$stamp") == "$FB_STYLE:$FB_PASSWORD" ]]; then
        return 0
    fi
    rm -f "$FB_DIR/security3.fdb" "$stamp"
    local out
    if ! out=$(printf "create database '%s';\n" "$(sql_quote "$FB_DIR/security3.fdb")" |
        fb_env "$FB_ISQL" -q -b 2>&1); then
        die "cannot create $FB_DIR/security3.fdb: $out"
    fi
    local users
    if [[ $FB_STYLE == legacy ]]; then
        # The old users' table first (it comes with a SYSDBA of the old
        # default password), then this instance's password. Legacy
        # passwords count their first 8 characters only.
        local legacy_sql
        legacy_sql=$(compgen -G '/usr/share/firebird/3.0/security.sql' | head -n 1 || true)
        [[ -n $legacy_sql ]] || die "security.sql of firebird3.0-common not found"
        users=$(
            cat "$legacy_sql"
            printf "\ncommit;\nalter user SYSDBA password '%s' using plugin Legacy_UserManager;\ncommit;\n" \
                "$(sql_quote "$FB_PASSWORD")"
        )
    else
        users=$(printf "create user SYSDBA password '%s' using plugin Srp;\ncommit;\n" "$(sql_quote "$FB_PASSWORD")")
    fi
    if ! out=$(printf '%s\n' "$users" | fb_env "$FB_ISQL" -q -b -user SYSDBA "$FB_DIR/security3.fdb" 2>&1); then
        rm -f "$FB_DIR/security3.fdb"
        die "cannot create SYSDBA in $FB_DIR/security3.fdb: $out"
    fi
    (umask 077 && printf '%s' "$FB_STYLE:$FB_PASSWORD" >"$stamp")
}

# A root server creates the shared log as root, which later stops the
# system instance (user firebird) from writing it.
fix_log_owner() {
    if [[ $(id -u) == 0 && -f $FB_LOG ]] && getent passwd firebird >/dev/null; then
        chown firebird:firebird "$FB_LOG" 2>/dev/null || true
    fi
}

log_tail() {
    {
        [[ -s $FB_DIR/firebird.out ]] && tail -n 20 "$FB_DIR/firebird.out"
        [[ -r $FB_LOG ]] && tail -n 20 "$FB_LOG"
    } 2>/dev/null || true
}

cmd_start() {
    local pid
    if pid=$(running_pid); then
        echo "Firebird already running on 127.0.0.1:$FB_PORT (pid $pid, dir $FB_DIR)"
        return 0
    fi
    rm -f "$PID_FILE"
    [[ -x $FB_SERVER && -n $FB_HOME ]] || die "Firebird 3 server not found; run tools/install-deps.sh"
    [[ -x $FB_ISQL ]] || die "$FB_ISQL not found; run tools/install-deps.sh"
    if port_in_use; then
        die "port $FB_PORT on 127.0.0.1 is taken by another process; set TALVIRON_FB_PORT"
    fi

    write_config
    make_security_db

    # The server does not daemonise; setsid keeps it out of the caller's
    # process group so a Ctrl-C in a test run does not take it down.
    # Not through fb_env: a backgrounded function would leave $! naming a
    # bash subshell instead of the server.
    FIREBIRD="$FB_DIR" FIREBIRD_LOCK="$FB_DIR/lock" FIREBIRD_TMP="$FB_DIR/tmp" \
        setsid "$FB_SERVER" </dev/null >"$FB_DIR/firebird.out" 2>&1 9>&- &
    pid=$!
    printf '%s\n' "$pid" >"$PID_FILE"

    local i
    for ((i = 0; i < 100; i++)); do
        if ! alive "$pid"; then
            rm -f "$PID_FILE"
            log_tail >&2
            die "firebird exited during start-up"
        fi
        if try_login; then
            fix_log_owner
            echo "Firebird running on 127.0.0.1:$FB_PORT (pid $pid, dir $FB_DIR)"
            return 0
        fi
        sleep 0.1
    done
    log_tail >&2
    cmd_stop >/dev/null
    die "firebird did not accept a SYSDBA login on 127.0.0.1:$FB_PORT within 10 s"
}

cmd_stop() {
    local pid i how=SIGTERM
    if pid=$(running_pid); then
        kill -TERM "$pid" 2>/dev/null || true
        # About one SIGTERM in twenty is ignored for good.
        for ((i = 0; i < 40; i++)); do
            alive "$pid" || break
            sleep 0.1
        done
        if alive "$pid"; then
            kill -KILL "$pid" 2>/dev/null || true
            how=SIGKILL
            for ((i = 0; i < 20; i++)); do
                alive "$pid" || break
                sleep 0.05
            done
        fi
        echo "Firebird stopped (pid $pid, $how)"
    else
        echo "Firebird not running (dir $FB_DIR)"
    fi
    rm -f "$PID_FILE"
    fix_log_owner
    return 0
}

cmd_status() {
    local pid
    if pid=$(running_pid); then
        echo "running on 127.0.0.1:$FB_PORT (pid $pid, dir $FB_DIR)"
        return 0
    fi
    echo "stopped (dir $FB_DIR)"
    return 3
}

cmd_env() {
    printf 'export FIREBIRD=%q\n' "$FB_DIR"
    printf 'export FIREBIRD_LOCK=%q\n' "$FB_DIR/lock"
    printf 'export FIREBIRD_TMP=%q\n' "$FB_DIR/tmp"
    printf 'export TALVIRON_FB_DIR=%q\n' "$FB_DIR"
    printf 'export TALVIRON_FB_PORT=%q\n' "$FB_PORT"
    printf 'export TALVIRON_FB_PASSWORD=%q\n' "$FB_PASSWORD"
    printf 'export TALVIRON_FB_STYLE=%q\n' "$FB_STYLE"
    printf 'export ISC_USER=SYSDBA\n'
    printf 'export ISC_PASSWORD=%q\n' "$FB_PASSWORD"
}

# Parallel test fixtures may all ask for the server at once; only one of
# them may set the folder up and launch it. The server must not inherit fd 9.
lock_dir() {
    mkdir -p "$FB_DIR"
    exec 9>"$FB_DIR/fbserver.lock"
    flock -w 30 9 || die "$FB_DIR is locked by another fbserver.sh for 30 s"
}

case "${1:-}" in
    start)
        lock_dir
        cmd_start
        ;;
    stop)
        if [[ -d $FB_DIR ]]; then
            lock_dir
        fi
        cmd_stop
        ;;
    status) cmd_status ;;
    env) cmd_env ;;
    *)
        echo "usage: $0 start|stop|status|env" >&2
        exit 2
        ;;
esac
