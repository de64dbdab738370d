#!/usr/bin/env bash
# Builds Mistvale's Debian package, mistvale_<version>-<release>_<arch>.deb, from a clean clone of
# this repository's committed HEAD: an optimised build without tests (RelWithDebInfo with Debian's
# hardening flags, stripped when packed) installed to /usr, packed by CPack's
# DEB generator with the dependencies dpkg-shlibdeps finds in the linked libraries, the
# hand-pose networks inside. Then it checks the package's contents and declared dependencies
# (dpkg-deb --contents/--info), its entry, metadata and copyright file, and runs lintian where it
# is installed. The package goes to build/package/ (MISTVALE_PACKAGE_DIR); MISTVALE_BUILD_JOBS
# limits the build's jobs (default: every core); MISTVALE_PACKAGE_MAINTAINER names the maintainer.
#
#   scripts/package.sh                 build and check the package
#   scripts/package.sh --install-test  also install it with apt on this machine, check the
#                                      installed files, remove it and check nothing is left
#                                      (as root or through sudo; refuses when a mistvale package
#                                      is installed already)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${MISTVALE_PACKAGE_DIR:-$root/build/package}"
install_test=0
case "${1:-}" in
  --install-test) install_test=1 ;;
  "") ;;
  *)
    echo "usage: $0 [--install-test]" >&2
    exit 2
    ;;
esac
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

# The package's checks (dpkg-shlibdeps, the validators) are in the tests' list.
"$root/scripts/install-deps.sh" packages.txt packages-test.txt

work="$(mktemp -d "${TMPDIR:-/tmp}/mistvale-package.XXXXXX")"
trap 'rm -rf "$work"' EXIT
git clone --quiet --no-hardlinks "$root" "$work/src"
echo "package.sh: building $(git -C "$work/src" rev-parse --short HEAD) from a clean clone"
if [ -n "$(git -C "$root" status --porcelain --untracked-files=no)" ]; then
  echo "package.sh: note: uncommitted changes in $root are not in the package"
fi
# The networks come from the cache install-deps.sh filled (fetch-hand-models.sh checks their
# sums again, and fetches them when the cache has none).
if [ -d "$root/.cache/hand-pose-models" ]; then
  mkdir -p "$work/src/.cache"
  cp -r "$root/.cache/hand-pose-models" "$work/src/.cache/"
fi
"$work/src/scripts/fetch-hand-models.sh" "$work/src/.cache/hand-pose-models"

# RelWithDebInfo rather than Release: g++ 12 at -O3 stops the build on a false -Wrestrict
# warning inside std::string (GCC bug 105329).
# Warnings stay warnings in a package build: a newer compiler's new warning must not stop it.
# The compiler and linker flags of a Debian package build, from dpkg-buildflags, with every
# hardening feature (fortified functions, strong stack protector, read-only relocations bound
# at start); DEB_BUILD_MAINT_OPTIONS and DEB_*FLAGS_APPEND change them as in any Debian build.
# CMake reads no CPPFLAGS, so the preprocessor's flags go with the compilers'.
export DEB_BUILD_MAINT_OPTIONS="${DEB_BUILD_MAINT_OPTIONS:-hardening=+all}"
build_flags() { (cd "$work/src" && dpkg-buildflags --get "$1"); }
CFLAGS="$(build_flags CPPFLAGS) $(build_flags CFLAGS)"
CXXFLAGS="$(build_flags CPPFLAGS) $(build_flags CXXFLAGS)"
LDFLAGS="$(build_flags LDFLAGS)"
export CFLAGS CXXFLAGS LDFLAGS
echo "package.sh: CXXFLAGS=$CXXFLAGS LDFLAGS=$LDFLAGS"
# The changelog's date is the commit's, so that a package of the same commit is the same.
SOURCE_DATE_EPOCH="$(git -C "$work/src" log -1 --format=%ct)"
export SOURCE_DATE_EPOCH
# MISTVALE_PACKAGE_MAINTAINER ("Name <address>") names whoever builds the package for a
# distribution; the project's own otherwise.
maintainer=()
if [ -n "${MISTVALE_PACKAGE_MAINTAINER:-}" ]; then
  maintainer=("-DMISTVALE_PACKAGE_MAINTAINER=$MISTVALE_PACKAGE_MAINTAINER")
fi
cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_INSTALL_PREFIX=/usr -DMISTVALE_BUILD_TESTS=OFF -DMISTVALE_BUILD_BENCHMARKS=OFF \
  -DMISTVALE_WERROR=OFF "${maintainer[@]}"
cmake --build "$work/build" -j "${MISTVALE_BUILD_JOBS:-$(nproc)}"
(cd "$work/build" && cpack -G DEB)

version="$(sed -n 's/^project(Mistvale VERSION \([0-9.]*\).*/\1/p' "$work/src/CMakeLists.txt")"
version="$version-$(sed -n 's/^MISTVALE_PACKAGE_RELEASE:[A-Z]*=//p' "$work/build/CMakeCache.txt")"
deb_name="mistvale_${version}_$(dpkg --print-architecture).deb"
deb="$work/build/$deb_name"
[ -f "$deb" ] || {
  echo "package.sh: CPack made no $deb_name" >&2
  exit 1
}
mkdir -p "$out"
cp "$deb" "$out/"
deb="$out/$deb_name"

# --- the package's declared metadata and contents ---------------------------------------------
failed=0
fail() {
  echo "package.sh: $*" >&2
  failed=1
}
dpkg-deb --info "$deb"
depends="$(dpkg-deb --field "$deb" Depends)"
# The libraries the program links, as dpkg-shlibdeps found them.
for library in libqt6widgets6 libqt6gui6 libqt6core6 libqt6svg6 libqt6multimedia6 libepoxy0 \
  libcairo2 libpulse0 libxcb1 libxcb-xfixes0 libxcb-xinput0 libc6 libstdc++6; do
  grep -q "\b$library\b" <<<"$depends" || fail "Depends names no $library: $depends"
done
[ "$(dpkg-deb --field "$deb" Package)" = mistvale ] || fail "the package is not named mistvale"
[ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || fail "the version is not $version"

dpkg-deb --contents "$deb"
dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|' | grep -v '/$' | sort >"$work/files"
app_id=com.mistvale.app
for path in /usr/bin/mistvale "/usr/share/applications/$app_id.desktop" \
  "/usr/share/metainfo/$app_id.metainfo.xml" "/usr/share/icons/hicolor/scalable/apps/$app_id.svg" \
  "/usr/share/icons/hicolor/48x48/apps/$app_id.png" /usr/share/mistvale/models/palm_detection_lite.tflite \
  /usr/share/mistvale/models/hand_landmark_lite.tflite /usr/share/mistvale/models/LICENSE-Apache-2.0 \
  /usr/share/mistvale/models/NOTICE /usr/share/doc/mistvale/copyright \
  /usr/share/doc/mistvale/changelog.Debian.gz /usr/share/man/man1/mistvale.1.gz; do
  grep -qx "$path" "$work/files" || fail "the package holds no $path"
done
dpkg-deb --contents "$deb" | grep -q ' \./usr/share/mistvale/wallpapers/$' ||
  fail "the package holds no wallpaper folder"
# The entry names the program where the package puts it.
mkdir "$work/unpacked"
dpkg-deb --extract "$deb" "$work/unpacked"
grep -qx 'Exec=/usr/bin/mistvale' "$work/unpacked/usr/share/applications/$app_id.desktop" ||
  fail "the application entry does not start /usr/bin/mistvale"
desktop-file-validate "$work/unpacked/usr/share/applications/$app_id.desktop" ||
  fail "the application entry is invalid"
appstreamcli validate --no-net --pedantic \
  "$work/unpacked/usr/share/metainfo/$app_id.metainfo.xml" || fail "the metadata is invalid"
# The copyright file gives both licences.
"$work/src/scripts/check-copyright.sh" "$work/unpacked/usr/share/doc/mistvale/copyright" ||
  fail "the copyright file is incomplete"
zcat "$work/unpacked/usr/share/doc/mistvale/changelog.Debian.gz" | head -n 1 |
  grep -qx "mistvale ($version) unstable; urgency=medium" ||
  fail "the changelog does not start with version $version"
# Debian's own check of the package, where it is installed (not a build dependency): no error,
# no warning and no pedantic tag; information-level tags are printed.
if command -v lintian >/dev/null; then
  lintian --pedantic --info --display-info "$deb" | tee "$work/lintian" || true
  grep -E '^[EWP]: ' "$work/lintian" >/dev/null && fail "lintian reports errors, warnings or pedantic tags"
else
  echo "package.sh: lintian is not installed; the package was not checked by it"
fi
[ "$failed" = 0 ] || exit 1
echo "package.sh: $deb"

[ "$install_test" = 1 ] || exit 0

# --- installed with apt and removed again -----------------------------------------------------
if dpkg-query -W -f='${Status}' mistvale 2>/dev/null | grep -q 'install ok installed'; then
  echo "package.sh: a mistvale package is installed already; not touching it" >&2
  exit 1
fi
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y "$deb"
while read -r path; do
  [ -e "$path" ] || fail "installed, yet $path is missing"
done <"$work/files"
desktop-file-validate "/usr/share/applications/$app_id.desktop" || fail "the installed entry is invalid"
appstreamcli validate --no-net --pedantic "/usr/share/metainfo/$app_id.metainfo.xml" ||
  fail "the installed metadata is invalid"
# The installed program finds its networks beside it, with no environment variable.
[ -f /usr/share/mistvale/models/palm_detection_lite.tflite ] || fail "no networks under /usr/share"

$sudo env DEBIAN_FRONTEND=noninteractive apt-get remove -y mistvale
while read -r path; do
  [ -e "$path" ] && fail "removed, yet $path is left"
done <"$work/files"
[ -e /usr/share/mistvale ] && fail "removed, yet /usr/share/mistvale is left"
status="$(dpkg-query -W -f='${db:Status-Abbrev}' mistvale 2>/dev/null || true)"
case "$status" in
  "" | "un "* | "pn "*) ;;
  *) fail "removed, yet dpkg lists mistvale as '$status'" ;;
esac
[ "$failed" = 0 ] || exit 1
echo "package.sh: installed with apt and removed again; nothing left"
