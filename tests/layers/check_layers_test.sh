#!/usr/bin/env bash
# scripts/check-layers on copies of src/ with one include planted in each: it passes the tree as
# it is and what the layers allow, and names the file and the header of every include past them.
# Usage: check_layers_test.sh SOURCE_DIR
set -euo pipefail
source_dir="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
failures=0

mkdir -p "$tmp/tree"
cp -r "$source_dir/src" "$tmp/tree/src"

# case: the file, the line planted at its top, and whether the check must pass. The file is put
# back as it was after its case.
check_case() {
  local file="$1" planted="$2" expect="$3"
  if [[ -n "$file" ]]; then
    cp "$tmp/tree/$file" "$tmp/original"
    { printf '%s\n' "$planted"; cat "$tmp/original"; } >"$tmp/tree/$file"
  fi
  local outcome=pass
  "$source_dir/scripts/check-layers" "$tmp/tree" >"$tmp/out" 2>&1 || outcome=fail
  [[ -n "$file" ]] && cp "$tmp/original" "$tmp/tree/$file"
  if [[ "$outcome" != "$expect" ]]; then
    echo "FAILED: ${file:-the tree as it is} with '$planted': expected $expect, got $outcome" >&2
    cat "$tmp/out" >&2
    failures=$((failures + 1))
  elif [[ "$expect" == fail ]] && ! grep -qF "$file:1:" "$tmp/out"; then
    echo "FAILED: the report on '$planted' does not name $file:1" >&2
    cat "$tmp/out" >&2
    failures=$((failures + 1))
  fi
}

check_case "" "" pass
check_case src/home/Flag.cpp '#include <curl/curl.h>' fail
check_case src/app/Interface.cpp '#include <pugixml.hpp>' fail
check_case src/format/Util.cpp '#include <unicode/locid.h>' fail
check_case src/data/Update.cpp '#include <turbojpeg.h>' fail
check_case src/home/Main_Form.cpp '#include <cairo.h>' fail
check_case src/home/Flag.cpp '#include "curl/curl.h"' fail
check_case src/home/Flag.cpp '#include <unistd.h>' fail
check_case src/home/Flag.cpp '#include <malloc.h>' fail
check_case src/main.cpp '#include <malloc.h>' pass
check_case src/home/Flag.cpp '#include <vector>' pass
check_case src/home/Flag.cpp '#include "platform/View.h"' pass
check_case src/platform/View.cpp '#include <curl/curl.h>' pass
check_case src/platform/View.cpp '#include "app/Interface.h"' fail

if ((failures)); then
  echo "$failures case(s) failed" >&2
  exit 1
fi
echo "every case passed"
