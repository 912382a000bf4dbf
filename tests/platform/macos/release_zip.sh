#!/usr/bin/env bash
# Zips the three installed tools for a release as desktop-probes-<version>-macos-universal.zip (a
# folder of that name holding exactly activeprobe, grabsentry and sightcheck), then unpacks the zip and checks
# that each tool kept its signature. For the macOS workflow (bash 3.2 compatible).
#
# Usage: release_zip.sh <folder with the installed tools> <output folder> [adhoc|developer-id]
set -euo pipefail

tools="$1" out="$2" signer="${3:-adhoc}"
here="$(cd "$(dirname "$0")" && pwd)"
version="$("$here/../../../scripts/version")"
name="desktop-probes-$version-macos-universal"

rm -rf "$out"
mkdir -p "$out/$name"
for tool in activeprobe grabsentry sightcheck; do
  ditto "$tools/$tool" "$out/$name/$tool"
done
# ditto keeps what codesign wrote and what a Finder or unzip restores.
ditto -c -k --keepParent "$out/$name" "$out/$name.zip"
rm -rf "${out:?}/$name"

unpacked="$(mktemp -d)"
ditto -x -k "$out/$name.zip" "$unpacked"
listing="$(cd "$unpacked" && find . | sort | tr '\n' ' ')"
echo "$name.zip: $listing"
test "$listing" = ". ./$name ./$name/activeprobe ./$name/grabsentry ./$name/sightcheck "
for tool in activeprobe grabsentry sightcheck; do
  "$here/check_tool.sh" "$unpacked/$name/$tool" "$tool" runtime host "$signer"
done
rm -rf "$unpacked"
