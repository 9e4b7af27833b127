#!/usr/bin/env bash
# End-to-end test of the installed programs on a real X server.
# Usage: run-e2e.sh BUILD_DIR E2E_FIXTURE
# Installs the build into a temporary DESTDIR, checks the desktop files,
# metainfo and MIME type with the desktop's own tools, then starts the
# installed Quarn and ZLib on an Xvfb of its own and drives them with
# xdotool: keys, typed file names and clicks, nothing inside the programs.
set -euo pipefail

build=$(cd "$1" && pwd)
fixture=$2
prefix=/usr/local
timeout_s=30

work=$(mktemp -d /tmp/quarn-e2e.XXXXXX)
xvfb_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -n "${KEEP_E2E_WORK:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

step() { echo "== $*"; }
fail() {
  echo "FAIL: $*" >&2
  if [ -n "${DISPLAY:-}" ]; then
    echo "visible windows:" >&2
    for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
      echo "  $w '$(xdotool getwindowname "$w" 2>/dev/null)'" >&2
    done
  fi
  exit 1
}
# Waits up to $timeout_s seconds for a command to succeed.
wait_for() {
  local what=$1
  shift
  local deadline=$((SECONDS + timeout_s))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || fail "timed out waiting for $what"
    sleep 0.2
  done
}
# The id of the visible window whose title matches, once it is mapped.
window() {
  timeout "$timeout_s" xdotool search --sync --onlyvisible --name "$1" | awk 'NR == 1' ||
    fail "no window titled like '$1'"
}
no_window() { ! xdotool search --onlyvisible --name "$1"; }
running() { kill -0 "$1" 2>/dev/null; }
# Keys go to the window that holds the input focus; there is no window
# manager, so the test gives it the focus as a click would.
focus() {
  xdotool mousemove --window "$1" 5 5
  xdotool windowfocus --sync "$1"
}
# Waits for the program to end and returns its exit code.
ended() {
  local pid=$1
  wait_for "program $pid to end" bash -c "! kill -0 $pid 2>/dev/null"
  local rc=0
  wait "$pid" || rc=$?
  app_pid=
  return $rc
}

for tool in Xvfb xdotool desktop-file-validate appstreamcli update-mime-database xdg-mime; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done

# ---------------------------------------------------------------- install
step "install into DESTDIR=$work/root with prefix $prefix"
DESTDIR="$work/root" cmake --install "$build" --prefix "$prefix" >"$work/install.log"
root="$work/root$prefix"
echo "installed paths:"
(cd "$work/root" && find . -type f | sed 's|^\.||' | sort | sed 's/^/  /')
for f in bin/Quarn bin/ZLib share/Quarn/installed share/ZLib/installed \
  share/applications/org.quarn.Quarn.desktop share/applications/org.quarn.ZLib.desktop \
  share/metainfo/org.quarn.Quarn.metainfo.xml share/metainfo/org.quarn.ZLib.metainfo.xml \
  share/mime/packages/quarn-project.xml share/icons/hicolor/scalable/apps/org.quarn.Quarn.svg \
  share/icons/hicolor/scalable/apps/org.quarn.ZLib.svg; do
  [ -f "$root/$f" ] || fail "$prefix/$f was not installed"
done
for size in 16 32 48 64 128 256; do
  for app in org.quarn.Quarn org.quarn.ZLib; do
    png="$root/share/icons/hicolor/${size}x${size}/apps/$app.png"
    [ -f "$png" ] || fail "icon $png missing"
    # PNG header: width and height are big-endian at offsets 16 and 20.
    dims=$(od -An -tu1 -j16 -N8 "$png" | tr -s ' ')
    [ "$dims" = " 0 0 0 $size 0 0 0 $size" ] || [ $size -gt 255 ] ||
      fail "$png is not ${size}x${size} ($dims)"
  done
done

# ---------------------------------------------------------------- desktop files
step "desktop-file-validate and appstreamcli validate --no-net"
desktop-file-validate "$root"/share/applications/org.quarn.*.desktop
appstreamcli validate --no-net "$root"/share/metainfo/org.quarn.*.metainfo.xml

step "MIME type of project files"
mkdir -p "$work/mime-home/mime/packages"
cp "$root/share/mime/packages/quarn-project.xml" "$work/mime-home/mime/packages/"
update-mime-database "$work/mime-home/mime" >"$work/mime.log" 2>&1 || fail "update-mime-database: $(cat "$work/mime.log")"
"$fixture" project "$work/small.qrn"
cp "$work/small.qrn" "$work/no-extension"
for f in "$work/small.qrn" "$work/no-extension"; do
  type=$(XDG_DATA_HOME="$work/mime-home" XDG_DATA_DIRS=/usr/share xdg-mime query filetype "$f")
  echo "  $f: $type"
  [ "$type" = application/x-quarn-project ] || fail "xdg-mime says $type for $f"
done

# ---------------------------------------------------------------- Debian package
step "cpack -G DEB"
(cd "$work" && cpack -G DEB -B "$work/pkg" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1) ||
  fail "cpack: $(cat "$work/cpack.log")"
deb=$(ls "$work"/pkg/quarn_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
echo "  $deb"
echo "  Depends: $depends"
for dep in qt6-translations-l10n qt6-qpa-plugins libqt6widgets6 zlib1g; do
  [[ ", $depends," == *", $dep"[\ ,]* ]] || fail "the package does not depend on $dep"
done
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/Quarn ./usr/bin/ZLib ./usr/share/Quarn/installed ./usr/share/mime/packages/quarn-project.xml; do
  grep -q " $f\$" <<<"$contents" || fail "the package lacks $f"
done

# ---------------------------------------------------------------- X server
step "start Xvfb"
exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t "$timeout_s" display_no <&3 || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
exec 3<&-
export DISPLAY=":$display_no"
echo "  DISPLAY=$DISPLAY"

# A fresh user: settings, data and runtime folders of the test's own.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$work/out"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb
unset QT_QPA_PLATFORMTHEME XDG_CURRENT_DESKTOP WAYLAND_DISPLAY

# ---------------------------------------------------------------- Quarn
step "Quarn: $root/bin/Quarn $work/small.qrn"
"$root/bin/Quarn" "$work/small.qrn" >"$work/quarn.log" 2>&1 &
app_pid=$!

# A first run greets with the hints dialog; OK is its default button.
hint=$(window '^Hint')
focus "$hint"
xdotool key Return
wait_for "the hints dialog to close" no_window '^Hint'

main=$(window '^Quarn version 2\.00')
focus "$main"
xdotool key ctrl+e
export_dlg=$(window '^Export Image')
focus "$export_dlg"
xdotool key ctrl+a
xdotool type --delay 20 "$work/out/sheet.bmp"
xdotool key Return
wait_for "the export dialog to close" no_window '^Export Image'
wait_for "the exported sheet" "$fixture" check-sheet "$work/out/sheet.bmp"
"$fixture" check-sheet "$work/out/sheet.bmp"

# Opens the File menu with Alt+F and waits for its popup: a visible window of
# the program that was not there before the keys. (Searched by the program's
# windows, as xdotool's name search skips override-redirect popups.)
menu_open() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$app_pid"); do
    case " $before_menu " in *" $w "*) ;; *) return 0 ;; esac
  done
  return 1
}
file_menu() {
  focus "$main"
  before_menu=$(xdotool search --onlyvisible --pid "$app_pid" | tr '\n' ' ')
  xdotool key alt+f
  wait_for "the File menu" menu_open
}

# File, "Get form image": Up wraps round to the menu's last item.
file_menu
xdotool key Up Return
shot="$XDG_DATA_HOME/Quarn/ScreenShot.bmp"
wait_for "$shot" test -s "$shot"
echo "  screenshot written to $shot"

# File, "E&xit".
file_menu
xdotool key x
ended "$app_pid" || fail "Quarn exited with code $?: $(cat "$work/quarn.log")"
settings="$XDG_CONFIG_HOME/Quarn"
[ -f "$settings" ] || fail "no settings file $settings"
echo "  settings file $settings:"
sed 's/^/    /' "$settings"
grep -qxF "Export=$work/out/" "$settings" || fail "the settings file does not hold the export folder"
grep -qxF "Add=$HOME/" "$settings" || fail "an installed copy's first-run folders are not the home folder"
[ ! -e "$root/bin/ScreenShot.bmp" ] || fail "the screenshot went beside the installed program"

# ---------------------------------------------------------------- ZLib
step "ZLib: $root/bin/ZLib $work/z/input.txt"
mkdir -p "$work/z"
for i in $(seq 1 2000); do echo "line $i of a file that compresses well"; done >"$work/z/input.txt"
head -c 3000 /dev/urandom >>"$work/z/input.txt"
size=$(stat -c %s "$work/z/input.txt")
"$root/bin/ZLib" "$work/z/input.txt" >"$work/zlib.log" 2>&1 &
app_pid=$!
zwin=$(window '^ZLib Kompression')
focus "$zwin"

# Places in the window's fixed layout (pixels from its top left corner).
click() {
  xdotool mousemove --window "$zwin" "$1" "$2" click 1
}
set_box() {  # 1: source box, 2: target box
  if [ "$1" = 1 ]; then click 200 32; else click 200 73; fi
  xdotool key ctrl+a
  xdotool type --delay 20 "$2"
}
compress() { click 436 96; }
decompress() { click 524 96; }

set_box 2 "$work/z/input.z"
compress
wait_for "the compressed file" test -s "$work/z/input.z"
header=$(od -An -tu1 -N6 "$work/z/input.z" | tr -s ' ')
expected=$(printf ' %d %d %d %d 120 1' $((size & 255)) $((size >> 8 & 255)) $((size >> 16 & 255)) $((size >> 24 & 255)))
[ "$header" = "$expected" ] || fail "compressed header is '$header', expected '$expected'"
echo "  compressed $size bytes into $(stat -c %s "$work/z/input.z")"

set_box 1 "$work/z/input.z"
set_box 2 "$work/z/restored.txt"
decompress
wait_for "the restored file" test -s "$work/z/restored.txt"
cmp "$work/z/input.txt" "$work/z/restored.txt" || fail "the restored file differs"
echo "  restored $work/z/restored.txt equals the input"

"$fixture" close "$zwin"
ended "$app_pid" || fail "ZLib exited with code $?: $(cat "$work/zlib.log")"
step "all passed"
