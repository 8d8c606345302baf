#!/usr/bin/env bash
# Makes dist/talviron-<version>-win64.zip, what a school unpacks and runs on
# Windows, and beside it dist/talviron-<version>-win64.msi, which installs the
# same files (tools/make-msi.py). Both programs, the Qt DLLs and plugins they
# load, Qt's Ukrainian texts, talviron.ini, the guide in Ukrainian and the
# licence texts; everything but Windows itself and the Firebird client
# library. Builds what is missing first (tools/build-windows.sh). Prints the
# MSI's path, then the zip's, on its last two lines.
#
#   TALVIRON_DIST_DIR  where they go (default dist/ in the repository)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
log_name=package-windows.sh
# shellcheck source=tools/lib.sh
. "$root/tools/lib.sh"

need_packages wixl msitools
build=$("$root/tools/build-windows.sh" | tail -n 1)
qt=$("$root/tools/build-qt-windows.sh" | tail -n 1)
version=$(sed -n 's/^project(talviron VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[[ -n $version ]] || die "no version in CMakeLists.txt"
triplet=x86_64-w64-mingw32

name=talviron-$version-win64
dist=${TALVIRON_DIST_DIR:-$root/dist}
stage=$dist/$name
rm -rf "$stage"
mkdir -p "$stage/platforms" "$stage/styles" "$stage/translations" "$stage/licenses"

# Programs and the DLLs and plugins they load, stripped of their debugging
# information (the build keeps it).
cp "$build/app/talviron.exe" "$build/cli/talviron-export.exe" "$stage/"
cp "$qt"/bin/Qt6Core.dll "$qt"/bin/Qt6Gui.dll "$qt"/bin/Qt6Widgets.dll "$stage/"
cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
# The context menus and other texts Qt draws itself, in Ukrainian; Debian's
# file is of the same Qt version.
cp /usr/share/qt6/translations/qtbase_uk.qm "$stage/translations/"
find "$stage" -name '*.exe' -o -name '*.dll' | while read -r f; do
    "$triplet-strip" --strip-unneeded "$f"
done

# Every DLL the programs import must be in the package or part of Windows.
# The list of Windows' own is short because the MinGW runtime is linked into
# each file.
system_dlls='^(kernel32|user32|gdi32|shell32|ole32|oleaut32|advapi32|comdlg32|comctl32|imm32|winmm|ws2_32|uxtheme|dwmapi|version|netapi32|userenv|shlwapi|shcore|setupapi|winspool\.drv|wtsapi32|d3d9|d3d11|d3d12|dxgi|dcomp|authz|mpr|msvcrt|bcrypt|crypt32|secur32|ntdll|api-ms-win-[a-z0-9-]+)\.dll$'
for f in "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll; do
    while read -r dll; do
        lower=${dll,,}
        [[ $lower =~ $system_dlls || -f $stage/$dll ]] && continue
        die "$(basename "$f") needs $dll, which is neither in the package nor part of Windows"
    done < <("$triplet-objdump" -p "$f" | sed -n 's/^[[:space:]]*DLL Name: //p')
done

# The settings file, the guide and the licences, with Windows line ends so
# that every Notepad shows them as lines.
crlf() { sed 's/\r*$/\r/' "$1" >"$2"; }
crlf "$root/settings/talviron.ini" "$stage/talviron.ini"
crlf "$root/settings/reader.sql" "$stage/reader.sql"
# A byte-order mark makes older Notepads read the guide as UTF-8. The guide
# names the package's own folder, which carries the version.
{ printf '\xef\xbb\xbf'; sed "s/@VERSION@/$version/g; s/\r*\$/\r/" "$root/docs/windows/ПРОЧИТАЙ.txt"; } \
    >"$stage/ПРОЧИТАЙ.txt"
crlf "$root/LICENSE" "$stage/LICENSE.txt"
mkdir -p "$stage/licenses/Qt"
# Qt's licence texts, and Debian's copyright file, which also covers the
# libraries bundled inside Qt (FreeType, HarfBuzz, PCRE2, zlib, libpng, ...).
for f in "$qt"/licenses/*; do
    n=$(basename "$f")
    [[ $n == LicenseRef-Qt-Commercial* ]] && continue
    [[ $n == *.txt ]] || n=$n.txt
    crlf "$f" "$stage/licenses/Qt/$n"
done
crlf "$root/docs/windows/THIRD-PARTY.txt" "$stage/licenses/THIRD-PARTY.txt"
# The MinGW-w64 runtime and winpthreads, and GCC's runtime libraries (with
# their runtime library exception), are linked into every file.
crlf /usr/share/doc/mingw-w64-common/copyright "$stage/licenses/mingw-w64.txt"
crlf /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/licenses/gcc-runtime.txt"

# Python's zipfile marks names as UTF-8, so Windows shows ПРОЧИТАЙ.txt as
# such. Entries are sorted and dated by the last commit, so the same tree
# gives the same zip.
zip=$dist/$name.zip
epoch=$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)
python3 - "$stage" "$zip" "$epoch" <<'EOF'
import os, sys, time, zipfile
stage, target, epoch = sys.argv[1], sys.argv[2], int(sys.argv[3])
base = os.path.basename(stage)
stamp = time.gmtime(max(epoch, 315532800))[:6]
files = []
for folder, _, names in os.walk(stage):
    for n in names:
        files.append(os.path.join(folder, n))
tmp = target + ".partial"
with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for path in sorted(files):
        info = zipfile.ZipInfo(base + "/" + os.path.relpath(path, stage).replace(os.sep, "/"), stamp)
        info.compress_type = zipfile.ZIP_DEFLATED
        info.external_attr = 0o644 << 16
        with open(path, "rb") as f:
            z.writestr(info, f.read())
os.replace(tmp, target)
EOF
msi=$dist/$name.msi
python3 "$root/tools/make-msi.py" "$stage" "$msi" "$version" "$root/app/talviron.ico"
echo "$log_name: $(du -k "$zip" | cut -f1) KiB zipped, $(du -k "$msi" | cut -f1) KiB MSI," \
    "$(du -sk "$stage" | cut -f1) KiB unpacked" >&2
echo "$msi"
echo "$zip"
