#!/usr/bin/env bash
# The installed tree: `cmake --install` of the build into a temporary prefix, moved elsewhere,
# checked with the desktop's own validators, and started on its own resources: a first start of
# the installed program against the installed server.
# Usage: prefix_test.sh BUILD_DIR
set -euo pipefail
build=$1
tmp=$(mktemp -d "${TMPDIR:-/tmp}/cirrodyne-install.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

"${CMAKE:-cmake}" --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" ||
  { cat "$tmp/install.log"; fail "cmake --install"; }
# The user service names the server where it was installed, the one path of the tree that does.
unit=$tmp/prefix/share/systemd/user/cirrodyne-server.service
grep -qxF "ExecStart=$tmp/prefix/bin/cirrodyne-server --port 8418 --source auto --no-controls" "$unit" ||
  { cat "$unit"; fail "the user service does not start the installed server"; }
if command -v systemd-analyze >/dev/null; then
  # In a folder of its own: verify reads every unit beside the one it checks.
  # The user manager it starts for the check wants a runtime folder of its own.
  mkdir -m 700 "$tmp/units" "$tmp/runtime"
  cp "$unit" "$tmp/units/"
  (cd "$tmp/units" && XDG_RUNTIME_DIR=$tmp/runtime SYSTEMD_LOG_LEVEL=warning \
    systemd-analyze --user verify \
    --man=no cirrodyne-server.service) >"$tmp/verify.log" 2>&1 ||
    { cat "$tmp/verify.log"; fail "systemd-analyze verify"; }
fi
# So does the fleet's template unit, a system unit: one instance per port.
fleet_unit=$tmp/prefix/lib/systemd/system/cirrodyne-server@.service
grep -q "^ExecStart=$tmp/prefix/bin/cirrodyne-server --port %i .*--store \${CIRRODYNE_STORE}" \
  "$fleet_unit" || { cat "$fleet_unit"; fail "the fleet's unit does not start the installed server"; }
if command -v systemd-analyze >/dev/null; then
  mkdir -m 700 "$tmp/system-units"
  cp "$fleet_unit" "$tmp/system-units/"
  (cd "$tmp/system-units" && SYSTEMD_LOG_LEVEL=warning systemd-analyze verify --man=no \
    ./cirrodyne-server@8418.service) >"$tmp/verify.log" 2>&1 ||
    { cat "$tmp/verify.log"; fail "systemd-analyze verify of the fleet's unit"; }
fi
for f in share/cirrodyne/fleet/nginx-site.conf share/cirrodyne/fleet/redis.conf; do
  [ -e "$tmp/prefix/$f" ] || fail "the install has no $f"
done
# Nothing else in the tree may depend on where it was installed.
mv "$tmp/prefix" "$tmp/moved"
root=$tmp/moved
id=org.cirrodyne.Cirrodyne
for f in bin/cirrodyne bin/cirrodyne-server \
  share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
  share/icons/hicolor/{48x48,64x64,128x128,256x256}/apps/$id.png \
  share/icons/hicolor/scalable/apps/$id.svg \
  share/man/man1/cirrodyne.1.gz share/man/man1/cirrodyne-server.1.gz \
  share/cirrodyne/layout/Interface.xml share/cirrodyne/pictures/Icon.png \
  share/cirrodyne/pictures/Map_1000_500@2x.jpg share/cirrodyne/sounds/Click.aif \
  share/cirrodyne/locale/de.po share/cirrodyne/server/cities.tsv share/cirrodyne/CREDITS \
  share/doc/cirrodyne/copyright share/doc/cirrodyne/changelog.gz; do
  [ -e "$root/$f" ] || fail "the install has no $f"
done
for size in 48 64 128 256; do
  png=$root/share/icons/hicolor/${size}x${size}/apps/$id.png
  file "$png" | grep -q "PNG image data, $size x $size," || fail "$png is not $size x $size"
done

desktop-file-validate "$root/share/applications/$id.desktop" || fail "desktop-file-validate"
# --no-net: the validator would otherwise try the addresses it finds.
appstreamcli validate --no-net "$root/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"

# The manual pages format without warnings and describe every option --help names.
for program in cirrodyne cirrodyne-server; do
  page=$root/share/man/man1/$program.1.gz
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" >"$tmp/$program.txt" 2>"$tmp/man.err"
  [ ! -s "$tmp/man.err" ] || { cat "$tmp/man.err"; fail "$program.1 has formatting warnings"; }
  for option in $("$root/bin/$program" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    grep -q -- "$option" "$tmp/$program.txt" || fail "$program.1 does not describe $option"
  done
done
# The page says what the program does now: it starts its own server, and nothing is lost when the
# session ends.
tr -s ' \n' '  ' <"$tmp/cirrodyne.txt" | sed 's/\xe2\x80\x90 //g; s/- //g' >"$tmp/cirrodyne.flat"
for said in "starts its own cirrodyne-server(1)" "its session ends"; do
  grep -qF "$said" "$tmp/cirrodyne.flat" || fail "cirrodyne.1 does not say \"$said\""
done

"$(dirname "$0")/first_start.sh" "$root"
