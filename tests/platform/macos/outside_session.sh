#!/usr/bin/env bash
# Runs both tools as a launch daemon (the system domain: no window-server session, as over ssh or
# at the login window) and checks that the probe prints the empty report and the sentry nothing,
# both with empty standard error and status 0. Needs sudo. For the macOS workflow (bash 3.2).
#
# Usage: outside_session.sh <activeprobe> <grabsentry> <work-dir>
set -euo pipefail

probe="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
sentry="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
work="$3"
here="$(cd "$(dirname "$0")" && pwd)"
label="local.desktop-tools.outside-session.$$"
plist="/Library/LaunchDaemons/$label.plist"

rm -rf "$work"
mkdir -p "$work"
work="$(cd "$work" && pwd)"

# The daemon's job: each tool under a 20 s alarm, the sentry fed 2 s of open input, then ended.
cat >"$work/job.sh" <<JOB
#!/bin/sh
cd "$work" || exit 1
# Sanitizer builds: otherwise macOS's allocator reports its nano zone as abandoned.
MallocNanoZone=0
export MallocNanoZone
launchctl managername >manager.txt 2>&1
/usr/bin/perl -e 'alarm 20; exec @ARGV' "$probe" >probe.out 2>probe.err
echo \$? >probe.status
sleep 2 | /usr/bin/perl -e 'alarm 20; exec @ARGV' "$sentry" >sentry.out 2>sentry.err
echo \$? >sentry.status
touch done
JOB

cat >"$work/job.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>Label</key><string>$label</string>
  <key>ProgramArguments</key><array><string>/bin/sh</string><string>$work/job.sh</string></array>
  <key>UserName</key><string>$(id -un)</string>
  <key>RunAtLoad</key><true/>
  <key>StandardOutPath</key><string>$work/job.log</string>
  <key>StandardErrorPath</key><string>$work/job.log</string>
</dict>
</plist>
PLIST
plutil -lint "$work/job.plist"

# shellcheck disable=SC2317  # called by the trap
cleanup() {
  sudo launchctl bootout "system/$label" 2>/dev/null || true
  sudo rm -f "$plist"
}
trap cleanup EXIT
sudo cp "$work/job.plist" "$plist"
sudo chown root:wheel "$plist"
sudo chmod 644 "$plist"
sudo launchctl bootstrap system "$plist"

for _ in $(seq 60); do
  [ -e "$work/done" ] && break
  sleep 1
done
[ -e "$work/done" ] || {
  echo "FAIL: the daemon did not finish within 60 s"
  cat "$work/job.log" 2>/dev/null || true
  exit 1
}

status=0
fail() {
  echo "FAIL: $*"
  status=1
}
echo "session manager in the daemon: $(cat "$work/manager.txt")"
if grep -qx Aqua "$work/manager.txt"; then fail "the daemon ran inside the GUI session"; fi
for tool in probe sentry; do
  echo "$tool: status $(cat "$work/$tool.status"), standard error $(wc -c <"$work/$tool.err") bytes"
  cat "$work/$tool.err"
  [ "$(cat "$work/$tool.status")" = 0 ] || fail "$tool exited with status $(cat "$work/$tool.status")"
  if [ -s "$work/$tool.err" ]; then fail "$tool wrote to standard error"; fi
done
python3 "$here/check_report_line.py" "$work/probe.out" '{"path":"","shown":false}' ||
  fail "probe's line"
if [ -s "$work/sentry.out" ]; then
  fail "sentry wrote: $(cat "$work/sentry.out")"
fi
exit "$status"
