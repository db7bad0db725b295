#!/usr/bin/env bash
# The Debian package: built by CPack from the finished build, checked by lintian (no errors), and
# unpacked into a temporary root where the packaged programs start on the packaged resources.
# Usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$1
tmp=$(mktemp -d "${TMPDIR:-/tmp}/cirrodyne-package.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

"${CPACK:-cpack}" --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log"; fail "cpack"; }
debs=("$tmp"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb"
deb=${debs[0]}

# Errors fail; warnings and notes are shown for whoever reads the log.
lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"

[ "$(dpkg-deb -f "$deb" Package)" = cirrodyne ] || fail "the package is not named cirrodyne"
dpkg-deb -f "$deb" Depends | grep -q 'libsdl2' || fail "the package does not depend on SDL2"
dpkg-deb -f "$deb" Depends | grep -q 'fonts-urw-base35' || fail "the package lacks its fonts"
dpkg-deb -f "$deb" Depends | grep -q 'libcurl4' || fail "the package lacks libcurl, loaded when first used"
dpkg-deb -f "$deb" Depends | grep -q 'libevent-2.1-7' || fail "the package lacks libevent, loaded when first used"
# On a compositor that draws no decorations the title bar is libdecor's plugin's.
dpkg-deb -f "$deb" Depends | grep -q 'libdecor-0-plugin-1-cairo | libdecor-0-plugin-1' ||
  fail "the package lacks a decoration plugin"
# Copy Picture needs a clipboard program; Save Picture As is best with the desktop's chooser.
dpkg-deb -f "$deb" Recommends | grep -q 'xclip | wl-clipboard' || fail "no clipboard program recommended"
dpkg-deb -f "$deb" Suggests | grep -q 'xdg-desktop-portal' || fail "no file chooser suggested"

dpkg-deb -x "$deb" "$tmp/unpacked"
for f in usr/bin/cirrodyne usr/bin/cirrodyne-server usr/share/doc/cirrodyne/copyright \
  usr/share/applications/org.cirrodyne.Cirrodyne.desktop \
  usr/share/systemd/user/cirrodyne-server.service usr/lib/systemd/system/cirrodyne-server@.service \
  usr/share/cirrodyne/fleet/nginx-site.conf usr/share/cirrodyne/fleet/redis.conf; do
  [ -e "$tmp/unpacked/$f" ] || fail "the package has no /$f"
done
grep -qxF "ExecStart=/usr/bin/cirrodyne-server --port 8418 --source auto --no-controls" \
  "$tmp/unpacked/usr/share/systemd/user/cirrodyne-server.service" || fail "the user service is not /usr's"
"$(dirname "$0")/first_start.sh" "$tmp/unpacked/usr"
