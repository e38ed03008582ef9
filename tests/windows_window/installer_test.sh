#!/usr/bin/env bash
# The Windows installer under Wine, in a prefix and on a display of their own, as
# a user without administrator rights runs it: a silent install (/S) puts both
# programs, with version resources, and their resources into the user's programs
# folder, a Start menu shortcut and an Apps entry; the shortcut starts the
# composer; a silent uninstall leaves nothing but the user's settings.
# Usage: installer_test.sh BUILD_DIR   (the folder scripts/build-windows filled)
set -euo pipefail
build=$(cd "$1" && pwd)
setup=$(ls "$build"/quillpost-*-setup.exe 2>/dev/null | head -1)
[[ -f $setup ]] || { echo "installer test: no quillpost-*-setup.exe in $build" >&2; exit 1; }
test_name="installer test"
. "$(dirname "$0")/wine_display.sh"

key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillpost'
registered() { "$wine" reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | awk -v n="$1" '$1 == n {$1 = $2 = ""; sub(/^ +/, ""); print}'; }
unix_path() { "$wine" winepath -u "$1" 2>/dev/null | tr -d '\r'; }

timeout 120 "$wine" "$setup" /S || fail "the silent install failed"
"$wineserver" -w
place=$(registered InstallLocation)
[[ -n $place ]] || fail "no Apps entry (no InstallLocation under $key)"
[[ $(registered DisplayVersion) == "$(basename "$setup" | sed 's/^quillpost-//; s/-setup.exe$//')" ]] ||
    fail "the Apps entry names version '$(registered DisplayVersion)'"
[[ $(registered QuietUninstallString) == *Uninstall.exe*/S ]] || fail "no quiet uninstall command in the Apps entry"
[[ ${place,,} == 'c:\users\'*'\appdata\local\programs\quillpost' ]] ||
    fail "installed in $place, not in the user's programs folder"
folder=$(unix_path "$place")
for file in bin/quillpost.exe bin/quillpost-cli.exe share/quillpost/composer.xrc \
    share/quillpost/licenses/quillpost/LICENSE share/quillpost/licenses/openssl/LICENSE.txt Uninstall.exe; do
    [[ -f $folder/$file ]] || fail "no $file in the installed folder"
done
# Both programs carry a version resource.
for exe in quillpost.exe quillpost-cli.exe; do
    python3 -c 'import sys; data = open(sys.argv[1], "rb").read()
sys.exit(0 if "VS_VERSION_INFO".encode("utf-16-le") in data and sys.argv[2].encode("utf-16-le") in data else 1)' \
        "$folder/bin/$exe" "$(registered DisplayVersion)" || fail "$exe has no version resource naming its version"
done
shortcut=$(unix_path 'C:\users\'"$(whoami)"'\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\Quillpost.lnk')
[[ -f $shortcut ]] || shortcut=$(ls "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs/Quillpost.lnk 2>/dev/null | head -1)
[[ -f $shortcut ]] || fail "no Start menu shortcut"

# The shortcut starts the composer.
"$wine" start /unix "$shortcut" >/dev/null 2>&1 &
composer() {
    local window height
    for window in $(xwininfo -root -tree | awk '$2 == "\"Quillpost\":" {print $1}'); do
        height=$(xwininfo -id "$window" | awk '/Height:/ {print $2}')
        ((height > 300)) && return 0
    done
    return 1
}
for _ in $(seq 300); do composer && break; sleep 0.2; done
composer || fail "the shortcut started no composer within 60 s"
"$wine" taskkill /im quillpost.exe >/dev/null 2>&1 || true
for _ in $(seq 300); do "$wine" tasklist 2>/dev/null | grep -qi quillpost.exe || break; sleep 0.2; done
"$wineserver" -w
"$wine" reg query 'HKCU\Software\Quillpost\Options' >/dev/null 2>&1 || fail "the composer stored no settings"

# The uninstaller copies itself away and waits for nothing, so its folder is watched.
timeout 120 "$wine" "$(registered InstallLocation)\\Uninstall.exe" /S || fail "the silent uninstall failed"
for _ in $(seq 300); do [[ ! -e $folder ]] && break; sleep 0.2; done
"$wineserver" -w
[[ ! -e $folder ]] || fail "the uninstall left $(cd "$folder" && find . -mindepth 1 | head -5 | tr '\n' ' ')"
[[ ! -e $shortcut ]] || fail "the uninstall left the Start menu shortcut"
! "$wine" reg query "$key" >/dev/null 2>&1 || fail "the uninstall left the Apps entry"
"$wine" reg query 'HKCU\Software\Quillpost\Options' >/dev/null 2>&1 || fail "the uninstall removed the user's settings"
echo "installer test: silent install, the shortcut's composer and silent uninstall; the settings stayed"
