#!/bin/sh
# Installs the build tree, then builds this example against the installed package.
#   examples/embed/build.sh [BUILD_DIR] [PREFIX] [EXAMPLE_BUILD_DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../../build"}
prefix=${2:-/tmp/vt}
out=${3:-/tmp/embed}
cmake --install "$build" --prefix "$prefix"
cmake -S "$here" -B "$out" -DCMAKE_PREFIX_PATH="$prefix"
cmake --build "$out"
echo "built $out/trend_embed"
