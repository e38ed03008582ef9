#!/usr/bin/env bash
# Two windows/build-deps started at once into one fresh cache: both succeed and
# print the same prefix, one of them builds it while the other waits, and the
# cache holds one good prefix. The cache starts as a crashed build leaves it (a
# done marker without its prefix), with an old key of the script's own unused
# for weeks and a file that is not the script's.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build_deps=$here/scripts/windows/build-deps
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "build-deps cache test: $*" >&2
    exit 1
}
export QUILLPOST_WINDOWS_CACHE=$work/cache
cache=$QUILLPOST_WINDOWS_CACHE
mkdir -p "$cache"
key=$("$build_deps" --key)
echo "not the build's" >"$cache/notes.txt"
mkdir -p "$cache/$key" && touch "$cache/$key/done"
old=$cache/0123456789abcdef
mkdir -p "$old/prefix" && touch "$old/quillpost-build-deps" && touch -d '30 days ago' "$old/used"

"$build_deps" >"$work/first.out" 2>"$work/first.err" &
first=$!
"$build_deps" >"$work/second.out" 2>"$work/second.err" &
second=$!
status=0
wait "$first" || status=$?
((status == 0)) || { cat "$work/first.err" >&2; fail "the first build-deps failed ($status)"; }
wait "$second" || status=$?
((status == 0)) || { cat "$work/second.err" >&2; fail "the second build-deps failed ($status)"; }

prefix=$cache/$key/prefix
for run in first second; do
    [[ $(cat "$work/$run.out") == "$prefix" ]] || fail "the $run run printed '$(cat "$work/$run.out")', not $prefix"
done
builds=$(cat "$work/first.err" "$work/second.err" | grep -c '^build-deps: fetching' || true)
((builds == 1)) || fail "$builds builds ran, not one"

# The prefix is whole: the libraries, and a wx-config that answers from where it lies.
for lib in libssl.a libcrypto.a libexpat.a libpng16.a libcurl.a libgtest.a libwx_mswu_core-3.2-x86_64-w64-mingw32.a; do
    [[ -s $prefix/lib/$lib ]] || fail "no $lib in the prefix"
done
libs=$("$prefix/bin/wx-config" --libs xrc,html,adv,xml,core,base) || fail "wx-config does not answer"
[[ $libs == *"$prefix/lib/libwx_mswu_core-3.2-x86_64-w64-mingw32.a"* ]] || fail "wx-config names other libraries: $libs"
stray=$(grep -rlI "\.$key\.build\." "$prefix" || true)
[[ -z $stray ]] || fail "files in the prefix name the temporary build folder: $stray"
for name in expat libpng openssl curl wxwidgets; do
    [[ -n $(ls -A "$prefix/share/licenses/$name" 2>/dev/null) ]] || fail "no licence of $name in the prefix"
done
leftovers=$(find "$cache" -maxdepth 1 -name ".$key.build.*")
[[ -z $leftovers ]] || fail "temporary folders left: $leftovers"
[[ -f $cache/notes.txt ]] || fail "a file that was not the build's was removed"
[[ ! -e $old ]] || fail "the old key unused for 30 days is still there"

# A later run only prints the prefix.
"$build_deps" >"$work/third.out" 2>"$work/third.err"
[[ $(cat "$work/third.out") == "$prefix" ]] || fail "a later run printed '$(cat "$work/third.out")'"
! grep -q '^build-deps: fetching' "$work/third.err" || fail "a later run built the cache again"
echo "build-deps cache test: two builds at once left one good cache; a later run reused it"
