#!/usr/bin/env bash
# Installs what building and testing TALVIRON needs on Debian 12; needs root
# only when something is missing. Does nothing (and needs no network) when
# everything is already there.
#
#   install-deps.sh            the Linux build, its tests and the sample
#   install-deps.sh --windows  the same and the Windows cross-build, its
#                              package and its tests under Wine, in one go
#                              (one apt run instead of one per script)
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
# Wine without its recommendations: those are some seventy desktop packages
# (fonts, sound, printing) that the tests never touch. wine64-tools builds
# the test bridge; msitools reads the MSI and wixl makes it; locales holds
# the Ukrainian locale's source; dpkg-dev and xz-utils unpack Qt's source.
windows_packages=(
    g++-mingw-w64-x86-64-posix ninja-build dpkg-dev xz-utils
    wine wine64 wine64-tools msitools wixl locales
)

log_name=install-deps.sh
# shellcheck source=tools/lib.sh
. "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/lib.sh"

need_packages --with-recommends "${packages[@]}"
if [[ ${1:-} == --windows ]]; then
    need_packages "${windows_packages[@]}"
fi
