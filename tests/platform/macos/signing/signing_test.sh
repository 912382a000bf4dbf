#!/usr/bin/env bash
# platform/macos/signing.cmake on a stand-in project, on any system, with a fake codesign: which
# codesign calls each build and each install makes (ad hoc after each link, the identity at
# install, timestamps, hardened runtime off in debug builds, the entitlements choices), where the
# tools are installed, and which targets are built universal.
#
# Usage: signing_test.sh [cmake] [work-dir]
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
macos="$(cd "$here/../../../../platform/macos" && pwd)"
cmake_bin="${1:-cmake}"
work="${2:-$(mktemp -d)}"
mkdir -p "$work"
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The log lines of one codesign call.
call() { printf '%s\n' "$@" ''; }

# Configures the stand-in in $build (a fresh tree once; later cases reconfigure the same tree, which
# spares the compiler checks), builds it with the tool relinked, and installs it to a new $prefix.
# Sets build_log, install_log, configure_output; returns non-zero when a step fails.
build="$work/stand-in"
rm -rf "$build"
run() {
  local name="$1"
  shift
  prefix="$work/$name-prefix"
  rm -rf "$prefix"
  rm -f "$build/tool"
  build_log="$work/$name-build.log"
  install_log="$work/$name-install.log"
  : >"$build_log"
  : >"$install_log"
  configure_output="$("$cmake_bin" -S "$here/project" -B "$build" \
    -DCODESIGN_PROGRAM="$here/fake_codesign.sh" "$@" 2>&1)" || return 1
  FAKE_CODESIGN_LOG="$build_log" "$cmake_bin" --build "$build" >/dev/null 2>&1 || return 2
  FAKE_CODESIGN_LOG="$install_log" "$cmake_bin" --install "$build" --prefix "$prefix" \
    >/dev/null 2>&1 || return 3
}

# Every later case sets every option, since the tree keeps the last case's.
defaults=(-DCMAKE_BUILD_TYPE=Release -DTOOLS_SIGN_IDENTITY=- -DTOOLS_ENTITLEMENTS=host
  -DTOOLS_INSTALL_DIR=bin "-DTOOLS_ARCHITECTURES=arm64;x86_64")

# Compares a log with the calls given on standard input.
expect_log() {
  local what="$1" log="$2"
  if ! diff -u - "$log" >"$work/diff" 2>&1; then
    fail "$what"
    cat "$work/diff"
  fi
}

# The shipped plists hold exactly the entitlements their hosts carry, each granted.
check_plist() {
  local file="$1" expected="$2" found
  found="$(python3 -c 'import plistlib, sys
d = plistlib.load(open(sys.argv[1], "rb"))
print(" ".join(sorted(k for k, v in d.items() if v is True)), len(d))' "$file" 2>&1)" || true
  [ "$found" = "$expected" ] || fail "$(basename "$file"): [$found], expected [$expected]"
}
check_plist "$macos/host_entitlements.plist" "com.apple.security.cs.allow-jit \
com.apple.security.cs.allow-unsigned-executable-memory \
com.apple.security.cs.disable-library-validation 3"
check_plist "$macos/sandboxed_host_entitlements.plist" \
  "com.apple.security.app-sandbox com.apple.security.inherit 2"

id="Developer ID Application: Example Maker (ABCDE12345)"
host="$macos/host_entitlements.plist"
sandbox="$macos/sandboxed_host_entitlements.plist"

# name | configure arguments (split on ;) | entitlements file | runtime (yes/no) |
# install identity | install directory. The first case leaves every option at its default.
cases=(
  "default|-DCMAKE_BUILD_TYPE=Release|$host|yes|-|bin"
  "debug|-DCMAKE_BUILD_TYPE=Debug|$host|no|-|bin"
  "no_build_type||$host|yes|-|bin"
  "developer_id|-DCMAKE_BUILD_TYPE=Release;-DTOOLS_SIGN_IDENTITY=$id|$host|yes|$id|bin"
  "none|-DCMAKE_BUILD_TYPE=Release;-DTOOLS_ENTITLEMENTS=none||yes|-|bin"
  "empty_is_none|-DCMAKE_BUILD_TYPE=Release;-DTOOLS_ENTITLEMENTS=||yes|-|bin"
  "sandbox|-DCMAKE_BUILD_TYPE=Release;-DTOOLS_ENTITLEMENTS=sandbox|$sandbox|yes|-|bin"
  "own_relative|-DCMAKE_BUILD_TYPE=Release;-DTOOLS_ENTITLEMENTS=own.plist|$here/project/own.plist|yes|-|bin"
  "own_absolute|-DCMAKE_BUILD_TYPE=Release;-DTOOLS_ENTITLEMENTS=$here/project/own.plist|$here/project/own.plist|yes|-|bin"
  "bundle_helpers|-DCMAKE_BUILD_TYPE=Release;-DTOOLS_INSTALL_DIR=Contents/Helpers|$host|yes|-|Contents/Helpers"
  "debug_developer_id|-DCMAKE_BUILD_TYPE=Debug;-DTOOLS_SIGN_IDENTITY=$id;-DTOOLS_ENTITLEMENTS=none||no|$id|bin"
)

first=yes
for entry in "${cases[@]}"; do
  IFS='|' read -r name args entitlements runtime identity dir <<<"$entry"
  IFS=';' read -r -a configure_args <<<"$args"
  [ "$first" = yes ] || configure_args=("${defaults[@]}" ${configure_args[@]+"${configure_args[@]}"})
  first=no
  if ! run "$name" ${configure_args[@]+"${configure_args[@]}"}; then
    fail "$name: configure, build or install failed"
    continue
  fi
  options=()
  [ "$runtime" = yes ] && options+=(--options runtime)
  with_entitlements=()
  [ -n "$entitlements" ] && with_entitlements+=(--entitlements "$entitlements")
  # ${a[@]+"${a[@]}"}: an empty array under set -u in bash 3.2, macOS's own.
  call --force --sign - --identifier tool ${options[@]+"${options[@]}"} --timestamp=none \
    ${with_entitlements[@]+"${with_entitlements[@]}"} "$build/tool" |
    expect_log "$name: after the link" "$build_log"
  timestamp=--timestamp
  [ "$identity" = - ] && timestamp=--timestamp=none
  call --force --sign "$identity" --identifier tool ${options[@]+"${options[@]}"} "$timestamp" \
    ${with_entitlements[@]+"${with_entitlements[@]}"} "$prefix/$dir/tool" |
    expect_log "$name: at install" "$install_log"
  [ -x "$prefix/$dir/tool" ] || fail "$name: tool not installed in $dir"
done

# No identity: no signing at all, the tool still installed.
if run unsigned "${defaults[@]}" "-DTOOLS_SIGN_IDENTITY="; then
  [ -s "$build_log" ] && fail "unsigned: codesign called after the link"
  [ -s "$install_log" ] && fail "unsigned: codesign called at install"
  [ -x "$prefix/bin/tool" ] || fail "unsigned: tool not installed"
else
  fail "unsigned: configure, build or install failed"
fi

# A missing entitlements file stops the configure and names the file.
if run missing "${defaults[@]}" -DTOOLS_ENTITLEMENTS=no/such.plist; then
  fail "missing: configure accepted a missing entitlements file"
elif ! grep -q "$here/project/no/such.plist" <<<"$configure_output"; then
  fail "missing: the configure's message does not name the file"
fi

# A codesign that fails fails the build.
if FAKE_CODESIGN_FAILS=1 run failing "${defaults[@]}"; then
  fail "failing: build succeeded although codesign failed"
fi

# The tool and the library it links are universal; a test linking the same library stays native.
arch_of() { grep -o "architectures of $1: \[[^]]*\]" <<<"$configure_output" || true; }
run universal "${defaults[@]}" || fail "universal: configure, build or install failed"
[ "$(arch_of tool)" = "architectures of tool: [arm64;x86_64]" ] || fail "universal: $(arch_of tool)"
[ "$(arch_of core)" = "architectures of core: [arm64;x86_64]" ] || fail "universal: $(arch_of core)"
[ "$(arch_of native_test)" = "architectures of native_test: [archs-NOTFOUND]" ] ||
  fail "universal: $(arch_of native_test)"
run native "${defaults[@]}" "-DTOOLS_ARCHITECTURES=" || fail "native: configure failed"
[ "$(arch_of tool)" = "architectures of tool: [archs-NOTFOUND]" ] || fail "native: $(arch_of tool)"

if ((failures)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "all signing cases passed"
