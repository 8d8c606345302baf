#!/usr/bin/env bash
# Installs what building and testing TALVIRON needs on Debian 12, as root.
# Does nothing (and needs no network) when everything is already there.
set -euo pipefail

export DEBIAN_FRONTEND=noninteractive

packages=(
    build-essential cmake pkg-config
    firebird3.0-server firebird3.0-utils libfbclient2 firebird-dev
    nlohmann-json3-dev libgtest-dev googletest
    qt6-base-dev qt6-base-dev-tools libgl1-mesa-dev qt6-translations-l10n
    # The xcb platform plugin lives here and is only a recommendation of
    # libqt6gui6; without it a window cannot open under xvfb.
    qt6-qpa-plugins
    xvfb xauth xdotool imagemagick fonts-dejavu-core
    python3
)

log_name=install-deps.sh
# shellcheck source=tools/lib.sh
. "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/lib.sh"

[[ $(id -u) == 0 ]] || die "must run as root"

mapfile -t missing < <(missing_packages "${packages[@]}")
if [[ ${#missing[@]} -eq 0 ]]; then
    exit 0
fi

# Installing firebird3.0-server would otherwise start the system instance
# on port 3050 with a random SYSDBA password; tests run their own server
# (tools/fbserver.sh). An existing policy (as in containers) is left alone.
policy=/usr/sbin/policy-rc.d
if [[ ! -e $policy ]]; then
    printf '#!/bin/sh\nexit 101\n' >"$policy"
    chmod 755 "$policy"
    trap 'rm -f "$policy"' EXIT
fi

echo "install-deps.sh: installing ${missing[*]}"
apt_opts=(-y -q -o DPkg::Lock::Timeout=600 -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold)
apt-get -q -o DPkg::Lock::Timeout=600 update
apt-get "${apt_opts[@]}" install "${missing[@]}"

mapfile -t missing < <(missing_packages "${packages[@]}")
[[ ${#missing[@]} -eq 0 ]] || die "still not installed: ${missing[*]}"
