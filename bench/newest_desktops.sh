# shellcheck shell=bash disable=SC2154
# bench/probe's column for the newest desktops: GNOME Shell 50, KWin 6.7 and sway 1.12 in the
# Debian 14 chroot (scripts/desktops), each timed against the same alternative as on this host
# (a gdbus call the shell answers, qdbus6 asking KWin, swaymsg's layout tree) and /bin/true, with
# the same windows in front. The chroot's own gdbus, qdbus6 and swaymsg run; hyperfine is this
# host's (it needs only the C library). The three desktops share the chroot's mounts, so they
# take turns: each runs alone for its rounds. Sourced by bench/probe, which sets runs, rounds,
# work, desktops (DESKTOPS: which of the three run here too) and the helpers wait_for, median_ms
# and ratio. Opt-in (NEWEST=1): it adds a few minutes.

newest_skip=""
if [ "${NEWEST:-0}" = 0 ]; then
  newest_skip="not asked for (NEWEST=1)"
elif [ "$(id -u)" != 0 ]; then
  newest_skip="not root (the desktops run as test users that only root can set up)"
fi
newest_session=""
newest_state=$work/newest

newest_stop() {
  [ -z "$newest_session" ] || "$newest_session" stop "$newest_state" >/dev/null 2>&1 || true
  newest_session=""
}
newest_run() { "$newest_session" run "$newest_state" "$@"; }
newest_probe() { newest_run "$newest_runtime/bench/activeprobe"; }
newest_shows() { [ "$(newest_probe)" = "$1" ]; }

# Starts a desktop of the chroot and copies the bench's programs into its runtime directory.
newest_start() {  # SESSION GENERATION [ARG...]
  newest_session=$1
  "$newest_session" start "$2" "$newest_state" "${@:3}" >/dev/null ||
    { echo "bench: $2 in the Debian 14 chroot did not start (see $newest_state)" >&2; exit 1; }
  newest_runtime=$(sed -n 's/^XDG_RUNTIME_DIR=//p' "$newest_state/env")
  local root user
  root=$(sed -n 's/^[A-Z]*_ROOT=//p' "$newest_state/env")
  user=$(sed -n 's/^[A-Z]*_USER=//p' "$newest_state/env")
  mkdir -p "$root$newest_runtime/bench"
  cp build/activeprobe build/x11_window_client build/bus_floor "$(command -v hyperfine)" \
    "$root$newest_runtime/bench/"
  # The chroot's own chown names the owner as the chroot knows it.
  chroot "$root" chown -R "$user" "$newest_runtime/bench"
}

# One hyperfine run per round of activeprobe, the alternative, the floor when given (one of the
# bench's static floor programs) and /bin/true, as the session's user.
newest_rounds() {  # NAME ALTERNATIVE [FLOOR]
  local round bench=$newest_runtime/bench floor=()
  [ -z "${3:-}" ] || floor=(-n "$3" "$bench/$3")
  for round in $(seq "$rounds"); do
    newest_run "$bench/hyperfine" -N --warmup 30 --runs "$runs" --export-csv "$bench/round.csv" \
      -n activeprobe "$bench/activeprobe" -n "$2" "$2" "${floor[@]}" -n /bin/true /bin/true >/dev/null
    cp "$(sed -n 's/^[A-Z]*_ROOT=//p' "$newest_state/env")$bench/round.csv" "$work/$1.$round.csv"
  done
}

kNewestGtkLine='{"path":"\/usr\/bin\/gtk3-demo","shown":true}'
kNewestShellCall="gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell --method org.freedesktop.DBus.Properties.Get org.gnome.Shell ShellVersion"
kNewestKwinCall="qdbus6 org.kde.KWin /KWin"
kNewestSwayCall="swaymsg -t get_tree"

newest_focus_gnome() {  # PID: the overview hidden and the app focused, until the probe names it
  local call=(gdbus call --session --dest org.desktopprobes.TestInput
              --object-path /org/desktopprobes/TestInput --method)
  newest_run "${call[@]}" org.desktopprobes.TestInput.ShowOverview false >/dev/null &&
    newest_run "${call[@]}" org.desktopprobes.TestInput.Activate "$1" >/dev/null &&
    newest_shows "$kNewestGtkLine"
}

newest_wanted() { [[ $desktops == *" $1 "* ]]; }

newest_desktops_measure() {
  [ -z "$newest_skip" ] || return 0
  newest_wanted gnome && newest_measure_gnome
  newest_wanted kwin && newest_measure_kwin
  newest_wanted sway && newest_measure_sway
  return 0
}

newest_measure_gnome() {
  local app
  # GNOME Shell 50: our extension, a native GTK window in front.
  newest_start tests/desktops/gnome/gnome_session 50 "$PWD/build/gnome-extensions" \
    desktop-probes@desktopprobes.org test-input@desktopprobes.org
  newest_gnome_version=$(newest_run gnome-shell --version)
  app=$("$newest_session" spawn "$newest_state" env GDK_BACKEND=wayland gtk3-demo --run clipboard)
  wait_for newest_focus_gnome "$app"
  newest_rounds newest-gnome "$kNewestShellCall" bus_floor
  newest_shows "$kNewestGtkLine" || { echo "bench: GNOME 50 lost the native app" >&2; exit 1; }
  newest_stop
}

newest_measure_kwin() {
  # KWin 6.7: a native GTK window active.
  newest_start tests/desktops/kwin/kwin_session 6.7
  newest_kwin_version="KWin $(chroot "$(sed -n 's/^KWIN_ROOT=//p' "$newest_state/env")" \
    dpkg-query -W -f='${Version}' kwin-wayland)"
  "$newest_session" spawn "$newest_state" env GDK_BACKEND=wayland gtk3-demo --run clipboard >/dev/null
  wait_for newest_shows "$kNewestGtkLine"
  newest_rounds newest-kwin "$kNewestKwinCall"
  newest_shows "$kNewestGtkLine" || { echo "bench: KWin 6.7 lost the native app" >&2; exit 1; }
  newest_stop
}

newest_measure_sway() {
  # sway 1.12: foot in front, 99 windows of one Xwayland client on another workspace, mapped
  # 100 ms apart (sway 1.12 loses some of the windows mapped at once: tests/desktops/sway).
  newest_start tests/desktops/sway/sway_session 1.12
  newest_sway_version=$(newest_run sway --version)
  newest_run swaymsg -q workspace 2
  "$newest_session" spawn "$newest_state" sh -c \
    'sleep 100000 | exec "$0" --wm-pid $$ --count $1 --size 300x200 --map-apart 100' \
    "$newest_runtime/bench/x11_window_client" 99 >/dev/null
  wait_for sh -c "[ \$(\"$newest_session\" run \"$newest_state\" swaymsg -r -t get_tree | grep -c '\"pid\": [0-9]') -ge 99 ]"
  newest_run swaymsg -q workspace 1
  "$newest_session" spawn "$newest_state" foot >/dev/null
  wait_for newest_shows '{"path":"\/usr\/bin\/foot","shown":true}'
  newest_rounds newest-sway "$kNewestSwayCall"
  newest_shows '{"path":"\/usr\/bin\/foot","shown":true}' ||
    { echo "bench: sway 1.12 lost foot" >&2; exit 1; }
  newest_stop
}

newest_desktops_part() {
  echo
  if [ -n "$newest_skip" ]; then
    echo "Debian 14 part not run: $newest_skip"
    return
  fi
  local ran=()
  [ -z "${newest_gnome_version:-}" ] ||
    ran+=("$newest_gnome_version (our extension, gtk3-demo in front)")
  [ -z "${newest_kwin_version:-}" ] || ran+=("$newest_kwin_version (gtk3-demo active)")
  [ -z "${newest_sway_version:-}" ] || ran+=("$newest_sway_version (100 views, foot in front)")
  echo "Debian 14 chroot: $(IFS=';'; echo "${ran[*]}" | sed 's/;/, /g'); hyperfine run as each"
  echo "session's user, one desktop at a time; medians over $rounds rounds of $runs runs each (ms)"
  printf '%-10s %-38s %9s %9s %9s\n' desktop command median "vs alt." "vs true"
  local entry name alt cmd m alt_ms true_ms
  for entry in "newest-gnome|GNOME 50|$kNewestShellCall" "newest-kwin|KWin 6.7|$kNewestKwinCall" \
               "newest-sway|sway 1.12|$kNewestSwayCall"; do
    IFS='|' read -r name label alt <<<"$entry"
    compgen -G "$work/$name.*.csv" >/dev/null || continue  # not asked for (DESKTOPS)
    alt_ms=$(median_ms "$alt" "$name")
    true_ms=$(median_ms /bin/true "$name")
    for cmd in activeprobe "$alt" /bin/true; do
      m=$(median_ms "$cmd" "$name")
      [ "$cmd" = "$kNewestShellCall" ] && cmd="gdbus call (Get ShellVersion)"
      printf '%-10s %-38s %9s %9s %9s\n' "$label" "$cmd" "$m" "$(ratio "$m" "$alt_ms")" \
        "$(ratio "$m" "$true_ms")"
    done
  done
  local gnome_ms floor_ms
  compgen -G "$work/newest-gnome.*.csv" >/dev/null || return 0
  gnome_ms=$(median_ms activeprobe newest-gnome)
  floor_ms=$(median_ms bus_floor newest-gnome)
  echo "GNOME 50: activeprobe against its own floor (bus_floor: connect, Hello, our Version) $floor_ms ms:" \
    "$(ratio "$gnome_ms" "$floor_ms")x; against this host's X11 probe (5 windows, its own rounds):" \
    "$(ratio "$gnome_ms" "$p5")x"
  echo "goals as on this host: below 1.00 of gdbus's, qdbus's and swaymsg's time; KWin below 10 ms;"
  echo "GNOME within 1.25x the X11 probe"
}
