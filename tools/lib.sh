# Helpers shared by the scripts in tools/. Source it after setting log_name
# (the name printed before messages); every function is safe under set -eu.

: "${log_name:=$(basename "$0")}"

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
# recommendations. Needs root only when something is missing.
need_packages() {
    local missing
    mapfile -t missing < <(missing_packages "$@")
    [[ ${#missing[@]} -gt 0 ]] || return 0
    [[ $(id -u) == 0 ]] || die "missing ${missing[*]}; run as root to install them"
    echo "$log_name: installing ${missing[*]}" >&2
    apt-get -q -o DPkg::Lock::Timeout=600 update >&2
    DEBIAN_FRONTEND=noninteractive apt-get -y -q --no-install-recommends -o DPkg::Lock::Timeout=600 \
        install "${missing[@]}" >&2
    mapfile -t missing < <(missing_packages "$@")
    [[ ${#missing[@]} -eq 0 ]] || die "still missing after install: ${missing[*]}"
}
