#!/usr/bin/env bash
# The build's layers on a project of two (two_layers/): low/ keeping to its layer builds; low/
# including high/'s header does not compile, and low/ calling into high/ does not link, though
# a program of both layers would find the call.
# Arguments: the source folder, the C++ compiler, the CMake generator.
set -euo pipefail
source_dir=$1 compiler=$2 generator=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# build NAME [DEFINITION]: configures and builds the project into $work/NAME, the log in $work/NAME.log.
build() {
    local flags=${2:+-D$2}
    cmake -S "$here/two_layers" -B "$work/$1" -G "$generator" -DCMAKE_CXX_COMPILER="$compiler" \
        -DQUILLPOST_SOURCE_DIR="$source_dir" "-DCMAKE_CXX_FLAGS=$flags" >"$work/$1.log" 2>&1 &&
        cmake --build "$work/$1" >>"$work/$1.log" 2>&1
}
# expect_failure NAME DEFINITION TEXT: the build fails, and its log shows TEXT.
expect_failure() {
    if build "$1" "$2"; then
        echo "FAIL: $1: built, though low/ reaches up to high/"
        failed=1
    elif ! grep -q "$3" "$work/$1.log"; then
        echo "FAIL: $1: failed without \"$3\":"
        cat "$work/$1.log"
        failed=1
    else
        echo "ok: $1: $(grep -m1 "$3" "$work/$1.log")"
    fi
}

if build within; then
    echo "ok: within: both layers and their link checks build"
else
    echo "FAIL: within: the project does not build as it stands:"
    cat "$work/within.log"
    failed=1
fi
expect_failure include LOW_INCLUDES_HIGH "high/high.h"
expect_failure call LOW_CALLS_HIGH "undefined reference to .*High"
exit $failed
