#!/usr/bin/env bash
# Builds the tools and the test program for Windows with mingw-w64, as released (static).
# Usage: build_tools.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1 build_dir=$2
cmake -S "$source_dir" -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DWARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$build_dir" -j 6 --target activeprobe grabsentry sightcheck desktop_client
