#!/usr/bin/env bash
# Regenerates tools/server/data/cities.tsv and zips.tsv from the pinned npm packages.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$here/package.json" "$work/"
(cd "$work" && npm install --no-audit --no-fund --ignore-scripts --silent)
NODE_PATH="$work/node_modules" node "$here/generate.js" "$here/../server/data"
