#!/usr/bin/env bash
# The tools on a real Windows desktop (the hosted runner, Git Bash), against desktop_client: the
# probe's line for every kind of window, cloaking and the compositor's bounds included, and the
# sentry's lines for OLE drags played with SendInput. Each line must end in \n alone, and nothing
# may reach standard error.
#
# Usage: hosted_checks.sh <folder with the three tools' .exe and desktop_client.exe> [windows|wine]
# "wine" runs the same checks under Wine here (WINEPREFIX and DISPLAY set, wine64 on PATH or in
# WINE64), where the compositor's calls are stubs: a cloaked window counts and a thin framed one is
# as wide as its window rectangle.
set -euo pipefail

dir=$(cd "$1" && pwd)
where=${2:-windows}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

run=()
if [ "$where" = wine ]; then run=("${WINE64:-wine64}"); fi
windows_path() {
  if [ "$where" = wine ]; then echo "Z:${1//\//\\}"; else cygpath -w "$1"; fi
}
client_path=$(windows_path "$dir/desktop_client.exe")
json_path=${client_path//\\/\\\\}

# desktop_client as a coprocess: its commands in, its answers out.
start_client() {
  coproc CLIENT { "${run[@]}" "$dir/desktop_client.exe" "$@" 2>"$work/client.err"; }
  local line
  IFS= read -r -t 60 line <&"${CLIENT[0]}" || true
  [ "${line%$'\r'}" = ready ] || { fail "desktop_client $* did not start ($line)"; return 1; }
}
stop_client() {
  local input=${CLIENT[1]}
  exec {input}>&-
  wait "$CLIENT_PID" 2>/dev/null || true
}
command_client() {  # COMMAND: prints the answer
  local line=""
  echo "$1" >&"${CLIENT[1]}"
  IFS= read -r -t 30 line <&"${CLIENT[0]}" || true
  echo "${line%$'\r'}"
}

# Every kind: shown or not, as the shown-window rule reads what this system reports.
if [ "$where" = wine ]; then cloaked=true thin=true; else cloaked=false thin=false; fi
for case in none=false normal=true popup=true dialog=true small=false thin=$thin tool=false \
            topmost=false noactivate=false alpha0=false alpha128=true minimized=false hidden=false \
            tooltip=false menu=false cloaked=$cloaked; do
  kind=${case%%=*} shown=${case#*=}
  start_client window "$kind" || continue
  "${run[@]}" "$dir/activeprobe.exe" >"$work/out" 2>"$work/err" || fail "$kind: activeprobe exited $?"
  stop_client
  expected="{\"path\":\"$json_path\",\"shown\":$shown}"
  [ "$(cat "$work/out")" = "$expected" ] || fail "$kind: activeprobe printed '$(cat "$work/out")', not '$expected'"
  [ "$(od -An -c "$work/out" | tr -d ' \n' | tail -c 2)" = '\n' ] || fail "$kind: the line does not end in \\n"
  grep -q $'\r' "$work/out" && fail "$kind: the line holds a carriage return"
  [ -s "$work/err" ] && fail "$kind: activeprobe wrote to standard error"
  echo "$kind: $(cat "$work/out")"
done

start_client window shell && {
  "${run[@]}" "$dir/activeprobe.exe" >"$work/out" 2>/dev/null || true
  stop_client
  [ "$(cat "$work/out")" = '{"path":"","shown":false}' ] || fail "shell: activeprobe printed '$(cat "$work/out")'"
}

"${run[@]}" "$dir/sightcheck.exe" >"$work/out" 2>"$work/err" || fail "sightcheck exited $?"
expected='{"desktop":"windows","platform":"windows","probe":"all","reasons":[],"sentry":"all","session":"windows"}'
[ "$(cat "$work/out")" = "$expected" ] || fail "sightcheck printed '$(cat "$work/out")'"
[ -s "$work/err" ] && fail "sightcheck wrote to standard error"

# The sentry while its input stays open: each command's lines, then its end with the input's.
start_sentry() {
  rm -f "$work/stop" "$work/sentry.out" "$work/sentry.err"
  "${run[@]}" "$dir/grabsentry.exe" < <(while [ ! -e "$work/stop" ]; do sleep 0.1; done) \
    >"$work/sentry.out" 2>"$work/sentry.err" &
  sentry_pid=$!
  sleep 2
}
stop_sentry() {
  touch "$work/stop"
  local status=0
  wait "$sentry_pid" || status=$?
  [ "$status" = 0 ] || fail "grabsentry exited $status"
  [ -s "$work/sentry.err" ] && fail "grabsentry wrote to standard error"
  grep -q $'\r' "$work/sentry.out" && fail "a sentry line holds a carriage return"
  return 0
}
sentry_lines() { tr '\n' ' ' <"$work/sentry.out"; }
drag_lines='{"drag":true} {"drag":false} '

if start_client drags; then
  start_sentry
  command_client drag >/dev/null
  [ "$(sentry_lines)" = "$drag_lines" ] || fail "drag: the sentry printed '$(sentry_lines)'"
  command_client quickdrag >/dev/null
  [ "$(sentry_lines)" = "$drag_lines$drag_lines" ] || fail "quickdrag: the sentry printed '$(sentry_lines)'"
  command_client click >/dev/null
  [ "$(sentry_lines)" = "$drag_lines$drag_lines" ] || fail "click: the sentry printed '$(sentry_lines)'"
  command_client dragback >/dev/null
  [ "$(sentry_lines)" = "$drag_lines$drag_lines$drag_lines" ] || fail "dragback: the sentry printed '$(sentry_lines)'"
  # The start line is there while the button is still down.
  [ "$(command_client hold)" = held ] || fail "hold: no answer"
  sleep 0.5
  held_lines="$drag_lines$drag_lines$drag_lines{\"drag\":true} "
  [ "$(sentry_lines)" = "$held_lines" ] || fail "hold: the sentry printed '$(sentry_lines)'"
  stop_sentry
  command_client release >/dev/null
  [ "$(sentry_lines)" = "$held_lines" ] || fail "after its input ended the sentry printed '$(sentry_lines)'"

  command_client swap >/dev/null
  start_sentry
  command_client drag >/dev/null
  [ "$(sentry_lines)" = "" ] || fail "a secondary-button drag: the sentry printed '$(sentry_lines)'"
  command_client rdrag >/dev/null
  [ "$(sentry_lines)" = "$drag_lines" ] || fail "a primary-button drag, swapped: the sentry printed '$(sentry_lines)'"
  command_client unswap >/dev/null
  stop_sentry
  stop_client
  echo "drags: $(sentry_lines)"
fi

echo "hosted checks ($where): $failures failed"
[ "$failures" = 0 ]
