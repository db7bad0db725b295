#!/usr/bin/env bash
# Starts an installed tree on its own resources: the installed server on a free port, then a
# first start of the installed program against it, in English and with a marked German catalogue.
# Usage: first_start.sh ROOT   (ROOT holds bin/ and share/ of the install; it is changed)
set -euo pipefail
root=$1
tmp=$(mktemp -d "${TMPDIR:-/tmp}/cirrodyne-first-start.XXXXXX")
server=
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The installed server on a free port, with the installed city table and map.
"$root/bin/cirrodyne-server" --port 0 --clock 1765000000 --freeze >"$tmp/server.out" 2>&1 &
server=$!
for _ in $(seq 600); do
  grep -q 'listening on' "$tmp/server.out" && break
  kill -0 "$server" 2>/dev/null || { cat "$tmp/server.out"; fail "the installed server stopped"; }
  sleep 0.1
done
port=$(sed -n 's/.*listening on http:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$tmp/server.out")
[ -n "$port" ] || { cat "$tmp/server.out"; fail "the installed server did not start"; }

# drive LANG DATA_DIR COMMANDS...: one answer per line in $tmp/answers.
drive() {
  local lang=$1 data=$2
  shift 2
  printf '%s\n' "$@" quit |
    "$root/bin/cirrodyne" --drive --data-dir "$data" --clock 1765000000 --lang "$lang" \
      --server "http://127.0.0.1:$port" >"$tmp/answers" 2>"$tmp/log" ||
    { cat "$tmp/log"; fail "the installed program failed"; }
}
answer() { sed -n "${1}p" "$tmp/answers"; }
expect() {
  answer "$1" | grep -qF -- "$2" || { cat "$tmp/answers"; fail "answer $1 lacks $2"; }
}

# A first start: the sound question, the tutorial question, then the weather of the first city.
drive en "$tmp/documents" 'advance 1' alert 'press 1' 'advance 2' alert 'press 0' 'advance 8' \
  state 'city 0' 'screenshot '"$tmp/home.png"
expect 2 '"title":"Sounds"'
expect 5 '"title":"Tutorial"'
expect 8 '"city_count":2'
expect 9 '"current_weather":{'
expect 9 '"city_name":"New York"'
expect 10 '"ok":true'
file "$tmp/home.png" | grep -q 'PNG image data, 320 x 480' || fail "no screenshot of the home screen"
[ -s "$tmp/documents/Settings8.tmp" ] || fail "the first start wrote no settings"

# The texts come from the installed catalogues, not from the source tree: a marked German title.
sed -i '/^msgid "Sounds"$/{n;s/^msgstr .*/msgstr "Installierte Töne"/}' \
  "$root/share/cirrodyne/locale/de.po"
drive de "$tmp/documents-de" 'advance 1' alert
expect 2 '"title":"Installierte Töne"'
# Without --server the installed program starts the server installed beside it, and the weather
# comes from there.
printf '%s\n' 'advance 1' 'press 1' 'advance 2' 'press 0' 'advance 8' state 'city 0' quit |
  "$root/bin/cirrodyne" --drive --data-dir "$tmp/documents-own" --clock 1765000000 --lang en \
    >"$tmp/answers" 2>"$tmp/log" || { cat "$tmp/log"; fail "the installed program failed alone"; }
expect 6 '"weather_note":"synthetic weather"'
expect 7 '"current_weather":{'
echo "first start of $root/bin/cirrodyne: ok"
