# Sourced by the Windows window tests, after they set test_name: a fresh folder
# ($work) with a Wine prefix in it, made, and a virtual display of their own
# ($DISPLAY), all gone when the test ends; $wine and $wineserver where Debian
# keeps them; fail MESSAGE prints "test_name: MESSAGE" and ends the test.
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
xvfb=
cleanup() {
    "$wineserver" -k 2>/dev/null || true
    [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "$test_name: $*" >&2
    exit 1
}

# Xvfb picks a free display number and writes it to the descriptor.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || fail "Xvfb did not start"
export DISPLAY=:$(cat "$work/display")
# A new prefix takes its time (about 20 s).
timeout 300 "$wine" wineboot -i >/dev/null 2>&1 || fail "wineboot could not make the Wine prefix"
