#!/usr/bin/env bash
# Installs what building and testing TALVIRON needs on Debian 12; needs root
# only when something is missing. Does nothing (and needs no network) when
# everything is already there.
set -euo pipefail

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

need_packages --with-recommends "${packages[@]}"
