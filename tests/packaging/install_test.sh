#!/usr/bin/env bash
# install_test.sh files|window|deb BUILD_DIR GUI: installs the build into a temporary
# prefix and checks what was installed there, or starts the installed window, or builds
# the Debian package and checks what it holds and declares.
set -euo pipefail
mode=$1 build=$2 gui=$3
[[ $gui == ON || $gui == 1 || $gui == TRUE ]] && gui=1 || gui=0

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
unset QUILLPOST_RESOURCES
fail() { echo "FAIL: $*" >&2; exit 1; }

check_files() {
    [[ -x $prefix/bin/quillpost-cli ]] || fail "quillpost-cli not installed"
    "$prefix/bin/quillpost-cli" --help | grep -q "compose" || fail "quillpost-cli --help"
    [[ -f $prefix/share/quillpost/quillpost.conf ]] || fail "resources not installed"

    # Every command that --help lists has a manual page that describes every option its
    # own --help names, found both as a file and by name from the prefix's manual folder.
    local commands command page text option
    commands=$("$prefix/bin/quillpost-cli" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p')
    [[ $commands == *compose* && $commands == *send* ]] || fail "quillpost-cli --help lists no commands"
    for command in $commands; do
        page=$prefix/share/man/man1/quillpost-cli-$command.1.gz
        [[ -f $page ]] || fail "no manual page for $command"
        text=$(MANWIDTH=200 man -l "$page" 2>&1) || fail "man -l $page"
        [[ $(MANWIDTH=200 man -M "$prefix/share/man" "quillpost-cli-$command" 2>&1) == "$text" ]] ||
            fail "man does not find quillpost-cli-$command under the prefix"
        for option in $("$prefix/bin/quillpost-cli" "$command" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
            grep -q -F -- "$option" <<<"$text" || fail "quillpost-cli-$command(1) does not describe $option"
        done
        MANWIDTH=200 man -l "$prefix/share/man/man1/quillpost-cli.1.gz" | grep -q "quillpost-cli-$command" ||
            fail "quillpost-cli(1) does not name quillpost-cli-$command"
    done

    [[ $gui == 1 ]] || return 0
    [[ -x $prefix/bin/quillpost ]] || fail "quillpost not installed"
    local entry=$prefix/share/applications/quillpost.desktop
    local report
    report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
    [[ -z $report ]] || fail "desktop-file-validate: $report"
    appstreamcli validate --no-net "$prefix"/share/metainfo/*.metainfo.xml >/dev/null ||
        fail "appstreamcli validate: $(appstreamcli validate --no-net "$prefix"/share/metainfo/*.metainfo.xml)"
    appstreamcli validate-tree --no-net "$prefix" >/dev/null ||
        fail "appstreamcli validate-tree: $(appstreamcli validate-tree --no-net "$prefix")"
    [[ -f $prefix/share/icons/hicolor/scalable/apps/quillpost.svg ]] || fail "no scalable icon"
    local size
    for size in 16 22 24 32 48 64 128 256; do
        python3 - "$prefix/share/icons/hicolor/${size}x${size}/apps/quillpost.png" "$size" <<'PY' || fail "icon ${size}x${size}"
import struct, sys
data = open(sys.argv[1], "rb").read(24)
size = int(sys.argv[2])
assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
assert struct.unpack(">II", data[16:24]) == (size, size), "wrong size"
PY
    done
}

# The window of the installed copy, started by the Exec line of its desktop entry. The
# box that says the window templates are missing has the same title, so the window must
# also be the composer's size.
check_window() {
    [[ -n ${DISPLAY:-} ]] || fail "needs a display"
    local home
    home=$(mktemp -d)
    local exec_line
    exec_line=$(sed -n 's/^Exec=//p' "$prefix/share/applications/quillpost.desktop")
    (cd / && HOME=$home XDG_RUNTIME_DIR=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
        PATH=$prefix/bin:$PATH exec $exec_line) >/dev/null 2>&1 &
    local pid=$! found=0 window height
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || break
        for window in $(xwininfo -root -tree | awk '$2 == "\"Quillpost\":" {print $1}'); do
            xprop -id "$window" _NET_WM_PID | grep -q "= $pid\$" || continue
            height=$(xwininfo -id "$window" | awk '/Height:/ {print $2}')
            ((height > 300)) && found=1
        done
        ((found)) && break
        sleep 0.2
    done
    local alive=0
    kill -0 "$pid" 2>/dev/null && alive=1
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    rm -rf "$home"
    ((alive)) || fail "the installed quillpost exited"
    ((found)) || fail "the installed quillpost showed no composer window"
}

check_deb() {
    cpack -G DEB -B "$prefix/package" --config "$build/CPackConfig.cmake" >/dev/null || fail "cpack -G DEB"
    local deb
    deb=$(ls "$prefix"/package/quillpost_*.deb) || fail "no package"
    local depends contents
    depends=$(dpkg-deb -f "$deb" Depends)
    contents=$(dpkg-deb -c "$deb")
    local wanted=(libssl3 libsecret-1-0 libcurl4 shared-mime-info xdg-utils) files=(./usr/bin/quillpost-cli
        ./usr/share/quillpost/quillpost.conf ./usr/share/man/man1/quillpost-cli-send.1.gz
        ./usr/share/doc/quillpost/copyright ./usr/share/doc/quillpost/changelog.gz)
    if [[ $gui == 1 ]]; then
        wanted+=(libwxgtk3.2-1 adwaita-icon-theme)
        files+=(./usr/bin/quillpost ./usr/share/applications/quillpost.desktop
            ./usr/share/icons/hicolor/48x48/apps/quillpost.png ./usr/share/quillpost/composer.xrc)
    fi
    local name
    for name in "${wanted[@]}"; do
        grep -q -E "(^|, )$name( |,|$)" <<<"$depends" || fail "Depends lacks $name: $depends"
    done
    for name in "${files[@]}"; do
        grep -q -F " $name" <<<"$contents" || fail "the package lacks $name"
    done
    # As a packager checks it: no lintian error.
    local report
    report=$(lintian --fail-on error "$deb" 2>&1) || fail "lintian reports errors: $report"
}

case $mode in
    files) check_files ;;
    window) check_window ;;
    deb) check_deb ;;
    *) fail "unknown mode $mode" ;;
esac
echo "install $mode: ok"
