# shellcheck shell=bash disable=SC2154
# Shared by the headless desktop harnesses (tests/desktops/*/..._session): a test user, its runtime
# directory, process groups that stop can end, the Debian chroots' shared mounts, and a watchdog
# that stops the session when its owner has gone. Sourced, not run.
#
# The harness sets before use: kName (messages, runtime directory names), kUser (its own test user,
# so sessions of different desktops never share one), kRootKey (the env key holding the
# session's root) and kPrivateKeys (a grep pattern for env lines that are not the user's
# environment), and state (the STATE_DIR).

die() {
  echo "$kName: $*" >&2
  exit 1
}

env_value() {  # KEY from STATE_DIR/env
  sed -n "s/^$1=//p" "$state/env" | head -n1
}

# Runs as the user inside the root, with the session's environment; "exec" first replaces this
# script, so whoever started it holds the command's own pid and pipes.
as_user() {
  local replace=0
  if [ "$1" = exec ]; then
    replace=1
    shift
  fi
  local root user_env=()
  root=$(env_value "$kRootKey")
  mapfile -t user_env < <(grep -v "$kPrivateKeys" "$state/env")
  local home=/home/$kUser
  # setpriv, not runuser: no PAM session, so a call costs a few milliseconds, not tenths.
  local cmd=(setpriv --reuid="$kUser" --regid="$kUser" --init-groups env -i "HOME=$home" "USER=$kUser" "LOGNAME=$kUser"
             PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 XDG_SESSION_TYPE=wayland
             "${user_env[@]}" "$@")
  [ "$root" = / ] || cmd=(chroot "$root" "${cmd[@]}")
  if [ "$replace" = 1 ]; then exec "${cmd[@]}"; else "${cmd[@]}"; fi
}

# Whether a process group has a member that has not ended: one that has and waits for its
# parent, an init that reaps seldom (as in some containers), counts as gone.
group_alive() {  # PGID
  local stat
  while read -r stat; do [ "${stat:0:1}" = Z ] || return 0; done < <(ps -o stat= -g "$1" 2>/dev/null)
  return 1
}

# Ends the process groups listed in a file (one pgid a line): TERM, then KILL after 5 s.
end_groups() {
  local file=$1 pgid i alive
  [ -s "$file" ] || return 0
  while read -r pgid; do kill -TERM -- "-$pgid" 2>/dev/null || true; done <"$file"
  for i in $(seq 50); do
    alive=0
    while read -r pgid; do group_alive "$pgid" && alive=1; done <"$file"
    [ "$alive" = 0 ] && break
    sleep 0.1
  done
  while read -r pgid; do kill -KILL -- "-$pgid" 2>/dev/null || true; done <"$file"
  : >"$file"
}

# Starts a command in its own process group (so stop can end its whole tree) and records it.
start_group() {
  local log=$1
  shift
  setsid "$@" </dev/null >>"$log" 2>&1 &
  echo $! >>"$state/groups"
}

# The root a generation's desktop runs in: / for this host's, else the chroot of a Debian release
# (CODENAME) that scripts/desktops builds under $DESKTOPS_ROOT (default /var/cache/desktop-probes).
root_of() {  # host|CODENAME
  if [ "$1" = host ]; then echo /; else echo "${DESKTOPS_ROOT:-/var/cache/desktop-probes}/$1"; fi
}

# A process is named by its pid and its start time, so that a pid taken again later never passes
# for the process that has gone.
start_time_of() {  # PID: its start (clock ticks since boot), nothing when it has ended
  local stat
  read -r stat 2>/dev/null </proc/"$1"/stat || return 0
  # shellcheck disable=SC2086  # the fields after the command's name
  set -- ${stat##*) }
  # A zombie has ended, though an init that reaps seldom keeps its entry a while.
  [ "$1" = Z ] || echo "${20}"
}

is_alive() {  # PID START
  [ -n "${2:-}" ] && [ "$(start_time_of "$1")" = "$2" ]
}

# A session ends with the process that started it (the caller of start, or DESKTOP_SESSION_OWNER),
# however that ends: a watchdog of its own process session (so a kill of the owner's group spares
# it) waits for the owner to go, then stops the session. It is also the session's holder of the
# root's mounts. Every process start makes carries DESKTOP_SESSION_STATE, which stop sweeps.
begin_session() {
  mkdir -p "$state"
  : >"$state/groups"
  rm -f "$state/watchdog" "$state/root" "$state/runtime"
  echo "$$ $(start_time_of $$)" >"$state/starter"
  export DESKTOP_SESSION_STATE=$state
  local owner=${DESKTOP_SESSION_OWNER:-$PPID} owner_start _
  owner_start=$(start_time_of "$owner")
  [ -n "$owner_start" ] || die "no process $owner to tie the session to"
  trap 'cmd_stop' EXIT  # a start that fails leaves nothing behind
  setsid "$0" watch "$state" "$owner" "$owner_start" </dev/null >>"$state/watchdog.log" 2>&1 &
  for _ in $(seq 100); do
    [ -s "$state/watchdog" ] && return 0
    sleep 0.02
  done
  die "the session's watchdog did not start (see $state/watchdog.log)"
}

watch_owner() {  # OWNER START
  echo "$$ $(start_time_of $$)" >"$state/watchdog.new"
  mv "$state/watchdog.new" "$state/watchdog"
  while is_alive "$1" "$2"; do sleep 0.5; done
  cmd_stop
}

# Before a harness ends its processes: one stop at a time, and a start still under way ended
# first (it would start more).
stop_begin() {
  # A start that failed while holding its root's lock lets go of it first (release takes it).
  if [ -n "${root_lock:-}" ]; then
    exec {root_lock}>&-
    root_lock=""
  fi
  exec {stop_lock}>"$state/stop.lock"
  flock "$stop_lock"
  local pid start _
  read -r pid start 2>/dev/null <"$state/starter" || return 0
  [ "$pid" != $$ ] && is_alive "$pid" "$start" || return 0
  kill -KILL "$pid" 2>/dev/null || true
  for _ in $(seq 50); do
    is_alive "$pid" "$start" || return 0
    sleep 0.02
  done
}

# After a harness ended its process groups: whatever of the session escaped them, its runtime
# directory, its hold on the root, its watchdog.
finish_session() {
  local root runtime watchdog=""
  root=$(cat "$state/root" 2>/dev/null || true)
  runtime=$(cat "$state/runtime" 2>/dev/null || true)
  [ ! -s "$state/watchdog" ] || watchdog=$(cat "$state/watchdog")
  sweep_session "$runtime" "${watchdog%% *}"
  [ -z "$root" ] || [ -z "$runtime" ] || remove_runtime_dir "$root" "$runtime"
  [ -z "$root" ] || release_root "$root" "$watchdog"
  rm -f "$state/root" "$state/runtime" "$state/starter"
  # shellcheck disable=SC2086
  if [ -n "$watchdog" ] && [ "${watchdog%% *}" != $$ ] && is_alive $watchdog; then
    kill -KILL "${watchdog%% *}" 2>/dev/null || true
  fi
  rm -f "$state/watchdog"
  [ -z "${stop_lock:-}" ] || exec {stop_lock}>&-
}

# Kills every process that carries the session's marks in its environment (its runtime directory,
# or the state directory start exported), but this one and the watchdog.
sweep_session() {  # RUNTIME WATCHDOG_PID
  local marks=(-e "DESKTOP_SESSION_STATE=$state") pids _
  [ -z "$1" ] || marks+=(-e "XDG_RUNTIME_DIR=$1")
  for _ in $(seq 20); do
    pids=$(grep -lzxF "${marks[@]}" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3 |
             grep -vx -e $$ -e "${2:-0}" || true)
    [ -n "$pids" ] || return 0
    # shellcheck disable=SC2086
    kill -KILL $pids 2>/dev/null || true
    sleep 0.1
  done
}

# Sessions share a root: its mounts come with the first session and go with the last, counted by
# holders (a watchdog's pid and start) in a file under a lock; a holder that has gone is not
# counted. The same lock guards the test user's creation.
root_record() {  # ROOT: the path of its files without the suffix
  mkdir -p /run/desktop-probes
  echo "/run/desktop-probes/$(printf %s "$1" | tr / _)"
}

live_holders() {  # RECORD [EXCEPT]: the holders still alive, but EXCEPT
  local line
  [ -s "$1.holders" ] || return 0
  while read -r line; do
    # shellcheck disable=SC2086
    [ "$line" != "${2:-}" ] && is_alive $line && echo "$line"
  done <"$1.holders"
  return 0
}

# Completes the chroot (quick when built and complete), mounts what a session needs in it unless
# there, counts this session's watchdog as a holder and makes sure of the test user (its uid in
# session_uid).
hold_root() {  # ROOT
  local root=$1 record m holders
  record=$(root_record "$root")
  exec {root_lock}>"$record.lock"
  flock "$root_lock"
  echo "$root" >"$state/root"
  if [ "$root" != / ]; then
    # Not the session's: a build under way finishes even when the session is swept.
    env -u DESKTOP_SESSION_STATE "$(dirname "${BASH_SOURCE[0]}")/../../scripts/desktops" \
      "$(basename "$root")" >&2
    for m in proc dev dev/pts sys; do
      mountpoint -q "$root/$m" || mount --bind "/$m" "$root/$m"
    done
    mountpoint -q "$root/dev/shm" || mount -t tmpfs -o mode=1777,size=64m tmpfs "$root/dev/shm"
  fi
  holders=$(live_holders "$record")
  printf '%s\n' ${holders:+"$holders"} "$(cat "$state/watchdog")" >"$record.holders"
  # Every test user, so that none keeps an id another one's fixed id could meet in this root.
  local user
  for user in dpgnome dpkwin dpsway; do
    [ "$user" = "$kUser" ] || ensure_user "$root" "$user" >/dev/null ||
      echo "$kName: left $user as it is in $root" >&2
  done
  # shellcheck disable=SC2034  # read by the harness
  session_uid=$(ensure_user "$root" "$kUser")
  exec {root_lock}>&-
  root_lock=""
}

# Drops the holder (and any that has gone); the last one out undoes the mounts.
release_root() {  # ROOT HOLDER
  local root=$1 record holders m _
  record=$(root_record "$root")
  exec {root_lock}>"$record.lock"
  flock "$root_lock"
  holders=$(live_holders "$record" "$2")
  if [ -n "$holders" ]; then
    echo "$holders" >"$record.holders"
  else
    rm -f "$record.holders"
    if [ "$root" != / ]; then
      # Innermost first; a mount made twice (by an older harness) comes off twice.
      for m in dev/shm sys dev/pts dev proc; do
        for _ in 1 2 3; do
          mountpoint -q "$root/$m" || break
          umount "$root/$m" 2>/dev/null || umount -l "$root/$m" || break
        done
      done
    fi
  fi
  exec {root_lock}>&-
  root_lock=""
}

# The test users' fixed ids (uid and gid), the same on the host and in every chroot: above what
# useradd hands out (UID_MAX 60000) and below systemd's dynamic users (61184 and up).
test_user_id() {  # USER
  case $1 in
    dpgnome) echo 60600 ;;
    dpkwin) echo 60601 ;;
    dpsway) echo 60602 ;;
    *) die "no fixed id for test user $1" ;;
  esac
}

# Makes a test user inside ROOT with its fixed ids, or moves it there (home included) when an
# earlier harness gave it others; prints the uid.
ensure_user() {  # ROOT USER
  local root=$1 user=$2 in_root=() id now taken
  [ "$root" = / ] || in_root=(chroot "$root")
  id=$(test_user_id "$user")
  now=$("${in_root[@]}" id -u "$user" 2>/dev/null || true):$("${in_root[@]}" id -g "$user" 2>/dev/null || true)
  if [ "$now" != "$id:$id" ]; then
    taken=$("${in_root[@]}" getent passwd "$id" | cut -d: -f1 || true)
    [ -z "$taken" ] || [ "$taken" = "$user" ] || { echo "$kName: uid $id is $taken's in $root" >&2; return 1; }
    taken=$("${in_root[@]}" getent group "$id" | cut -d: -f1 || true)
    [ -z "$taken" ] || [ "$taken" = "$user" ] || { echo "$kName: gid $id is $taken's in $root" >&2; return 1; }
    if "${in_root[@]}" getent group "$user" >/dev/null; then
      "${in_root[@]}" groupmod -g "$id" "$user"
    else
      "${in_root[@]}" groupadd -g "$id" "$user"
    fi
    if [ "$now" = : ]; then
      "${in_root[@]}" useradd --uid "$id" --gid "$id" --create-home --shell /bin/bash "$user"
    else
      "${in_root[@]}" usermod -u "$id" -g "$id" "$user" || {
        echo "$kName: could not move $user to uid $id in $root (a process of it still running?)" >&2
        return 1
      }
      chown -R "$id:$id" "${root%/}/home/$user"
    fi
  fi
  echo "$id"
}

# A fresh runtime directory for the user inside ROOT (mode 0700, theirs); prints its path as seen
# inside the root. Also makes /tmp/.X11-unix trustworthy for Xwayland.
make_runtime_dir() {  # ROOT UID
  local root=$1 uid=$2 runtime
  mkdir -p "$root/tmp/.X11-unix"
  chmod 1777 "$root/tmp" "$root/tmp/.X11-unix"
  runtime=$(mktemp -d "${root%/}/tmp/dp-$kName-runtime.XXXXXX")
  echo "${runtime#"${root%/}"}" >"$state/runtime"
  chown "$uid" "$runtime"
  chmod 0700 "$runtime"
  echo "${runtime#"${root%/}"}"
}

# Removes a runtime directory make_runtime_dir made (and nothing else).
remove_runtime_dir() {  # ROOT RUNTIME
  case $2 in
    /tmp/dp-$kName-runtime.*) rm -rf "${1%/}$2" ;;
  esac
}
