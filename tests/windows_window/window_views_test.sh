#!/usr/bin/env bash
# The Windows windows as a user sees them, under Wine on a virtual display of
# their own: each composer popup holds the items of the Linux build's, in its
# order (ids, texts, separators); the composer, Options, About and both
# popups show no solid black area where their background belongs, and no
# tooltip over a popup (the recipients' one is opened while its button's tooltip
# shows); the To field is drawn enabled again once the composer is.
# Usage: window_views_test.sh WINDOWS_BUILD_DIR LINUX_WINDOW_VIEWS [SHOTS_DIR]
#   (the Windows build with its tests, the Linux build's window_views; the
#   screenshots are kept in SHOTS_DIR when given)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
linux_views=$(realpath "$2")
shots=${3:+$(realpath -m "$3")}
views=$build/bin/window_views.exe
[[ -f $views ]] || { echo "window views test: no $views" >&2; exit 1; }
[[ -x $linux_views ]] || { echo "window views test: no Linux window_views at $linux_views" >&2; exit 1; }
test_name="window views test"
. "$here/wine_display.sh"

# The Linux build's popups, on the same display, with a home of their own.
HOME=$work/home XDG_CONFIG_HOME=$work/home/.config timeout 60 "$linux_views" popups >"$work/linux.txt" 2>"$work/linux.err" ||
    { cat "$work/linux.err" >&2; fail "the Linux window_views did not list its popups"; }

# Wine's own Tahoma (the windows' font) and the glyphs of its title bar buttons.
cp /usr/share/wine/fonts/{tahoma,tahomabd,marlett}.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
"$wine" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1200x900 /f >/dev/null 2>&1
# Windows in a Wine desktop at the display's top left, which draws their frames as Windows
# does; popups straight on the display, where each is a window above the others (in a Wine
# desktop the composer stays stacked over them).
in_desktop() { # yes|no
    if [[ $1 == yes ]]; then
        "$wine" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
    else
        "$wine" reg delete 'HKCU\Software\Wine\Explorer' /v Desktop /f >/dev/null 2>&1 || true
    fi
    "$wineserver" -w 2>/dev/null || true
}
timeout 120 "$wine" "$views" popups 2>"$work/windows.err" | tr -d '\r' >"$work/windows.txt" || true
# Each view in a desktop of its own, started after the last one's has gone.
"$wineserver" -k 2>/dev/null || true
[[ -s $work/windows.txt ]] || { cat "$work/windows.err" >&2; fail "window_views.exe listed no popups"; }
failures=0
if diff -u --label linux "$work/linux.txt" --label windows "$work/windows.txt" >"$work/popups.diff"; then
    echo "window views test: the four popups hold the Linux build's items"
else
    cat "$work/popups.diff" >&2
    echo "window views test: the Windows popups differ from the Linux build's" >&2
    failures=1
fi

for view in composer options about more-popup attachments-popup remove-popup to-after-disable; do
    if [[ $view == *-popup ]]; then in_desktop no; else in_desktop yes; fi
    coproc shown { "$wine" "$views" show "$view" 2>"$work/$view.err"; }
    shown_pid=$shown_PID
    line=
    read -r -t 120 line <&"${shown[0]}" || true
    line=${line%$'\r'}
    [[ $line == ready\ * ]] || { cat "$work/$view.err" >&2; fail "$view: no window to photograph ($line)"; }
    read -r _ x y w h over <<<"$line"
    [[ -z ${over:-} ]] || { echo "window views test: $view: a $over shows over it" >&2; failures=$((failures + 1)); }
    sleep 0.5
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$work/$view.png"
    "$wineserver" -k 2>/dev/null || true
    wait "$shown_pid" 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
    [[ -n $shots ]] && mkdir -p "$shots" && cp "$work/$view.png" "$shots/$view-windows.png"
    if [[ $view == to-after-disable ]]; then
        # Its addresses in the black of an enabled field's text, not a disabled one's grey.
        darkest=$(convert "$work/$view.png" -shave 3x3 -colorspace gray -format '%[fx:int(255*minima)]' info:)
        ((darkest <= 60)) || { echo "window views test: the To field stays grey ($darkest) once enabled again" >&2
                               failures=$((failures + 1)); }
    else
        python3 "$here/black_areas.py" "$work/$view.png" || failures=$((failures + 1))
    fi
done
((failures == 0)) || fail "$failures of the checks failed"
echo "window views test: the composer, Options, About and both popups show no black areas"
