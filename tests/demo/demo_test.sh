#!/usr/bin/env bash
# The README's first command as a newcomer runs it: no display, a build of its own (the unity
# configuration no other test builds), and the lines the tools must write on the throwaway desktop.
# Usage: demo_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
out=$(cd "$source_dir" && env -u DISPLAY DEMO_BUILD_DIR="$build_dir" ./scripts/demo 2>&1) || {
  echo "$out"
  echo "demo_test: ./scripts/demo failed"
  exit 1
}
echo "$out"
# The JSON line escapes every slash.
probe_line="{\"path\":\"$(printf '%s/demo_app' "$build_dir" | sed 's|/|\\/|g')\",\"shown\":true}"
expect_in_order=(
  "$probe_line"
  '{"desktop":"x11","platform":"linux","probe":"all","reasons":[],"sentry":"all","session":"x11"}'
  'demo: grabsentry wrote {"drag":true}'
  'demo: grabsentry wrote {"drag":false}'
  'demo: grabsentry ended, exit status 0'
)
after=0
for line in "${expect_in_order[@]}"; do
  at=$(grep -nxF -- "$line" <<<"$out" | head -n1 | cut -d: -f1 || true)
  if [ -z "$at" ] || ((at <= after)); then
    echo "demo_test: missing or out of order: $line"
    exit 1
  fi
  after=$at
done
# The click after the drag must add no line.
drag_lines=$(grep -c "^demo: grabsentry wrote " <<<"$out" || true)
if [ "$drag_lines" != 2 ]; then
  echo "demo_test: the sentry wrote $drag_lines lines, not 2"
  exit 1
fi
