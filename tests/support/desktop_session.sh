# shellcheck shell=bash disable=SC2154
# Shared by the headless desktop harnesses (tests/*/..._session): a test user, its runtime
# directory, process groups that stop can end, and the Debian chroots' mounts. Sourced, not run.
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

# Ends the process groups listed in a file (one pgid a line): TERM, then KILL after 5 s.
end_groups() {
  local file=$1 pgid i alive
  [ -s "$file" ] || return 0
  while read -r pgid; do kill -TERM -- "-$pgid" 2>/dev/null || true; done <"$file"
  for i in $(seq 50); do
    alive=0
    while read -r pgid; do kill -0 -- "-$pgid" 2>/dev/null && alive=1; done <"$file"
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

# Completes the chroot (quick when built and complete) and mounts what a session needs in it.
mount_chroot() {  # ROOT
  local root=$1 m
  "$(dirname "${BASH_SOURCE[0]}")/../../scripts/desktops" "$(basename "$root")" >&2
  : >"$state/mounts"
  for m in proc dev dev/pts sys; do
    mount --bind "/$m" "$root/$m"
    echo "$root/$m" >>"$state/mounts"
  done
  mount -t tmpfs -o mode=1777,size=64m tmpfs "$root/dev/shm"
  echo "$root/dev/shm" >>"$state/mounts"
}

unmount_all() {
  [ -s "$state/mounts" ] || return 0
  tac "$state/mounts" | while read -r m; do umount "$m" 2>/dev/null || umount -l "$m" || true; done
  : >"$state/mounts"
}

# Creates the test user inside ROOT when missing; prints its uid.
ensure_user() {  # ROOT
  local in_root=()
  [ "$1" = / ] || in_root=(chroot "$1")
  "${in_root[@]}" id -u "$kUser" >/dev/null 2>&1 ||
    "${in_root[@]}" useradd --create-home --shell /bin/bash "$kUser"
  "${in_root[@]}" id -u "$kUser"
}

# A fresh runtime directory for the user inside ROOT (mode 0700, theirs); prints its path as seen
# inside the root. Also makes /tmp/.X11-unix trustworthy for Xwayland.
make_runtime_dir() {  # ROOT UID
  local root=$1 uid=$2 runtime
  mkdir -p "$root/tmp/.X11-unix"
  chmod 1777 "$root/tmp" "$root/tmp/.X11-unix"
  runtime=$(mktemp -d "${root%/}/tmp/dp-$kName-runtime.XXXXXX")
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
