#!/usr/bin/env bash
# Installs the build into a temporary prefix through DESTDIR, as a package build does, and checks
# the result: exactly the expected files, the application entry and the AppStream metadata as
# the desktop's validators read them, the icon's PNG sizes. Then the staged tree is moved to its
# prefix, as a package manager unpacks it, and the installed program is run on a desktop of its
# own (installed_app_test: Launch at Login from the installed copy).
#
#   install_test.sh <build folder> <installed_app_test program> <application id> <icon sizes...>
set -euo pipefail

source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$1"
app_test="$2"
app_id="$3"
shift 3
icon_sizes=("$@")
# The hand-pose networks are installed when the build copied them, which every build does once
# scripts/fetch-hand-models.sh has fetched them: the build tree, not the configure step, tells.
models=0
[ -f "$build/share/mistvale/models/palm_detection_lite.tflite" ] && models=1

work="$(mktemp -d "${TMPDIR:-/tmp}/mistvale-install.XXXXXX")"
# A prefix with a blank in it: the application entry must quote the program's path.
prefix="$work/the prefix"
stage="$work/stage"
failed=0
fail() {
  echo "install_test: $*" >&2
  failed=1
}
finish() {
  if [ "$failed" = 0 ]; then rm -rf "$work"; else echo "install_test: left $work" >&2; fi
}
trap finish EXIT

DESTDIR="$stage" cmake --install "$build" --prefix "$prefix" >"$work/install.log"

# Nothing lands outside the prefix under DESTDIR, and nothing in the prefix itself yet.
[ -e "$prefix" ] && fail "the install wrote into the prefix itself despite DESTDIR"
outside="$(cd "$stage" && find . -mindepth 1 \( -type f -o -type l \) | grep -v -F "./${prefix#/}/" || true)"
[ -n "$outside" ] && fail "files outside the prefix: $outside"

# Every installed file (and empty folder), against the expected list.
root="$stage$prefix"
expected="$work/expected"
{
  echo "bin/mistvale"
  echo "share/applications/$app_id.desktop"
  echo "share/metainfo/$app_id.metainfo.xml"
  echo "share/icons/hicolor/scalable/apps/$app_id.svg"
  for size in "${icon_sizes[@]}"; do
    echo "share/icons/hicolor/${size}x${size}/apps/$app_id.png"
  done
  echo "share/mistvale/wallpapers/"
  echo "share/doc/mistvale/copyright"
  echo "share/doc/mistvale/changelog.Debian.gz"
  echo "share/man/man1/mistvale.1.gz"
  # The package's lintian overrides come with a build configured for /usr, as the package's is.
  if grep -qx 'CMAKE_INSTALL_PREFIX:PATH=/usr' "$build/CMakeCache.txt"; then
    echo "share/lintian/overrides/mistvale"
  fi
  if [ "$models" = 1 ]; then
    for file in palm_detection_lite.tflite hand_landmark_lite.tflite NOTICE LICENSE-Apache-2.0 \
      mediapipe-hands-package.json; do
      echo "share/mistvale/models/$file"
    done
  fi
} | LC_ALL=C sort >"$expected"
(cd "$root" && { find . -type f -o -type l; find . -type d -empty -printf '%p/\n'; }) |
  sed 's|^\./||' | LC_ALL=C sort >"$work/installed"
if ! diff -u "$expected" "$work/installed"; then fail "the installed files differ from the list"; fi

[ -x "$root/bin/mistvale" ] || fail "bin/mistvale is not executable"

# The entry starts the program under the prefix (quoted: the prefix has a blank) and passes
# the desktop's validator; the metadata passes AppStream's.
entry="$root/share/applications/$app_id.desktop"
exec_line="$(grep '^Exec=' "$entry")"
[ "$exec_line" = "Exec=\"$prefix/bin/mistvale\"" ] || fail "unexpected $exec_line"
grep -qx "Icon=$app_id" "$entry" || fail "the entry does not name the icon $app_id"
for key in 'Name=Mistvale' 'Comment=' 'Comment\[zh_CN\]=' 'Categories=' 'Keywords=' \
  'Keywords\[zh_CN\]=' 'StartupNotify=false' 'Terminal=false' 'Type=Application'; do
  grep -q "^$key" "$entry" || fail "the entry has no ${key//\\/}"
done
desktop-file-validate "$entry" || fail "desktop-file-validate refused $entry"
metainfo="$root/share/metainfo/$app_id.metainfo.xml"
appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli refused $metainfo"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
  fail "the metadata does not launch $app_id.desktop"
grep -q "<project_license>MIT</project_license>" "$metainfo" ||
  fail "the metadata does not name the MIT licence"
# The metadata's release is the changelog's: the same version on the same day.
changelog_day="$(gzip -dc "$root/share/doc/mistvale/changelog.Debian.gz" |
  sed -n 's/^ -- .*  \(.*\)$/\1/p' | LC_ALL=C date -u -f - +%Y-%m-%d)"
grep -q "<release version=\"[0-9.]*\" date=\"$changelog_day\"/>" "$metainfo" ||
  fail "the metadata's release is not dated $changelog_day, the changelog's day"

# The copyright file names both licences with their terms; the manual page reads without a
# warning.
"$source_dir/scripts/check-copyright.sh" "$root/share/doc/mistvale/copyright" ||
  fail "the copyright file is incomplete"
man_warnings="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l \
  "$root/share/man/man1/mistvale.1.gz" 2>&1 >/dev/null)" || fail "man cannot read the manual page"
[ -z "$man_warnings" ] || fail "the manual page has warnings: $man_warnings"

# Each PNG is a PNG of its size (width and height are the IHDR's first two big-endian words).
for size in "${icon_sizes[@]}"; do
  png="$root/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
  read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
    awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$width" = "$size" ] && [ "$height" = "$size" ] ||
    fail "$png is ${width}x${height}, not ${size}x${size}"
done

if [ "$failed" = 0 ]; then
  # Unpacked where the prefix says, as a package manager does, and run from there.
  mv "$root" "$prefix"
  MISTVALE_INSTALLED_PREFIX="$prefix" "$app_test" || fail "the installed program's test failed"
fi
exit "$failed"
