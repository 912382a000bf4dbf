#!/usr/bin/env bash
# Checks one built or installed tool on macOS: a valid signature under its own name, hardened
# runtime or not, ad hoc without a timestamp or Developer ID with a secure one, exactly the
# entitlements of one kind, both architectures, and macOS 12.0 as the oldest system for each.
# Prints what it read. For the macOS workflow (bash 3.2 compatible).
#
# Usage: check_tool.sh <binary> <identifier> runtime|no-runtime host|sandbox|none adhoc|developer-id
set -euo pipefail

binary="$1" identifier="$2" runtime="$3" entitlements="$4" signer="$5"
status=0
fail() {
  echo "FAIL ($binary): $*"
  status=1
}

codesign --verify --strict --verbose=2 "$binary" 2>&1 || fail "signature does not verify"

info="$(codesign --display --verbose=4 "$binary" 2>&1)"
echo "$info"
grep -qx "Identifier=$identifier" <<<"$info" || fail "identifier is not $identifier"
flags="$(grep -m1 '^CodeDirectory ' <<<"$info" | sed -n 's/.*flags=\([^ ]*\).*/\1/p')"
case "$runtime:$flags" in
  runtime:*runtime*) ;;
  no-runtime:*runtime*) fail "hardened runtime on ($flags), expected off" ;;
  no-runtime:*) ;;
  *) fail "hardened runtime off ($flags), expected on" ;;
esac
case "$signer" in
  adhoc)
    grep -qx "Signature=adhoc" <<<"$info" || fail "not signed ad hoc"
    if grep -q "^Timestamp=" <<<"$info"; then fail "ad hoc signature with a timestamp"; fi
    ;;
  developer-id)
    grep -q "^Authority=Developer ID Application: " <<<"$info" || fail "not signed by a Developer ID"
    grep -q "^Timestamp=" <<<"$info" || fail "no secure timestamp"
    ;;
  *) fail "unknown signer kind $signer" ;;
esac

case "$entitlements" in
  host)
    expected="com.apple.security.cs.allow-jit com.apple.security.cs.allow-unsigned-executable-memory com.apple.security.cs.disable-library-validation"
    ;;
  sandbox) expected="com.apple.security.app-sandbox com.apple.security.inherit" ;;
  none) expected="" ;;
  *) fail "unknown entitlements kind $entitlements" ;;
esac
xml="$(codesign --display --entitlements - --xml "$binary" 2>/dev/null || true)"
found="$(python3 -c '
import plistlib, sys
data = sys.stdin.buffer.read().strip()
granted = plistlib.loads(data) if data else {}
print(" ".join(sorted(k for k, v in granted.items() if v is True)))
if any(v is not True for v in granted.values()):
    print("not-granted:", " ".join(sorted(k for k, v in granted.items() if v is not True)))
' <<<"$xml")" || fail "entitlements unreadable: $xml"
echo "entitlements: [$found]"
[ "$found" = "$expected" ] || fail "entitlements [$found], expected [$expected]"
if grep -q "get-task-allow" <<<"$xml"; then fail "carries get-task-allow"; fi

archs="$(lipo -archs "$binary")"
echo "architectures: $archs"
sorted="$(tr ' ' '\n' <<<"$archs" | sort | tr '\n' ' ')"
[ "$sorted" = "arm64 x86_64 " ] || fail "architectures [$archs], expected arm64 and x86_64"
build="$(xcrun vtool -show-build "$binary")"
echo "$build" | grep -E "architecture|platform|minos|sdk" || true
minos_lines="$(grep -c '^ *minos ' <<<"$build" || true)"
good_minos="$(grep -c '^ *minos 12\.0$' <<<"$build" || true)"
if [ "$minos_lines" -ne 2 ] || [ "$good_minos" -ne 2 ]; then
  fail "expected minos 12.0 for each of two architectures ($good_minos of $minos_lines)"
fi

exit "$status"
