#!/usr/bin/env bash
# Syntax-only compile of the macOS backend on Linux: clang against GNUstep's AppKit/Foundation.
#
# What it checks: every Objective-C++ file of platform/macos and tests/platform/macos parses and
# type-checks under ARC, with blocks and our warning flags, against GNUstep's declarations of the
# AppKit and Foundation API (selectors, property names, argument and result types, bridged casts);
# every plain C++ file there, and sightcheck's macOS side, compiles against the same
# CoreGraphics/CoreFoundation declarations.
# What it cannot: GNUstep has no CoreGraphics or CoreFoundation and lacks NSPasteboardNameDrag and
# NSFileHandle's readabilityHandler, so those few names come from our own small declarations
# beside this script (CoreGraphics/, CoreFoundation/, appkit_additions.h), written from the public
# documentation and checked only for use, not against the real SDK. Nothing is linked or run; the
# macOS CI workflow builds the real thing.
#
# Usage: check.sh [clang++] [work-dir]
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../../../.." && pwd)"
cxx="${1:-clang++}"
work="${2:-$(mktemp -d)}"

gnustep_headers="$(gnustep-config --variable=GNUSTEP_SYSTEM_HEADERS 2>/dev/null || true)"
[ -f "$gnustep_headers/AppKit/AppKit.h" ] || gnustep_headers=/usr/include/GNUstep
gcc_objc="$(gcc -print-file-name=include)/objc"
if [ ! -f "$gnustep_headers/AppKit/AppKit.h" ] || [ ! -f "$gcc_objc/runtime.h" ]; then
  echo "check.sh: needs GNUstep's AppKit headers (libgnustep-gui-dev) and GCC's libobjc headers" >&2
  exit 1
fi

# Debian builds GNUstep for GCC's Objective-C runtime, whose runtime.h holds one inline function
# that clang rejects (it reads a member of `id`); a copy with that function left as a plain
# declaration serves, since nothing here is linked.
mkdir -p "$work/objc"
cp "$gcc_objc"/*.h "$work/objc/"
perl -0pi -e 's/static inline Class\s*\nobject_getClass \(id object\)\s*\n\{.*?\n\}\n/Class object_getClass (id object);\n/s' \
  "$work/objc/runtime.h"
grep -q '^Class object_getClass (id object);$' "$work/objc/runtime.h" || {
  echo "check.sh: could not adapt $gcc_objc/runtime.h" >&2
  exit 1
}

flags=(-std=c++20 -fobjc-arc -fblocks -fobjc-exceptions -fobjc-runtime=gnustep-2.0
  -DGNUSTEP -DGNUSTEP_BASE_LIBRARY=1 -DGNU_GUI_LIBRARY=1 -DGNU_RUNTIME=1
  -isystem "$work" -isystem "$here" -isystem "$gnustep_headers" -I"$repo"
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Wnull-dereference -Werror)

status=0
for source in "$repo"/platform/macos/*.mm "$repo"/tests/platform/macos/*.mm; do
  "$cxx" -fsyntax-only -x objective-c++ "${flags[@]}" -include "$here/appkit_additions.h" \
    "$source" || status=1
done
# The plain C++ files may call CoreGraphics and CoreFoundation too; sightcheck's macOS side is
# plain C++ as well.
for source in "$repo"/platform/macos/*.cpp "$repo"/tests/platform/macos/tick_intervals.cpp \
  "$repo"/sightcheck/macos_commands.cpp "$repo"/sightcheck/main.cpp "$repo"/sightcheck/status_line.cpp; do
  [ -e "$source" ] || continue
  "$cxx" -fsyntax-only -x c++ -std=c++20 -isystem "$here" -I"$repo" \
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align \
    -Wnull-dereference -Werror "$source" || status=1
done
exit "$status"
