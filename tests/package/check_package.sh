#!/bin/sh
# Checks of the Debian package made by the package.build test:
#   check_package.sh validate DEB   menu entry, AppStream metadata, lintian
#   check_package.sh start DEB      the unpacked program starts, finds its
#                                   folder and writes only to its data folder
#   check_package.sh service DEB    the list service's unit passes systemd's
#                                   checks, its hardening scores low exposure,
#                                   and its command line from the settings starts
# Nothing is installed into the machine's folders: the package is unpacked
# into a temporary root.
set -eu
what=$1
deb=$2
[ -f "$deb" ] || { echo "no package at $deb" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/vantor-package.XXXXXX")
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
root=$work/root
dpkg-deb -x "$deb" "$root"
program=$root/usr/lib/vantor

fail() { echo "FAIL: $*" >&2; exit 1; }

case $what in
service)
    unit=$root/lib/systemd/system/vantor-listd.service
    settings=$root/etc/default/vantor-listd
    [ -f "$unit" ] || fail "no unit at /lib/systemd/system/vantor-listd.service"
    [ -f "$settings" ] || fail "no settings at /etc/default/vantor-listd"
    [ -x "$program/vantor-listd" ] || fail "vantor-listd is not in the program folder"
    dpkg-deb -e "$deb" "$work/control"
    grep -qx /etc/default/vantor-listd "$work/control/conffiles" || fail "the settings are not a configuration file"
    [ ! -e "$work/control/postinst" ] || ! grep -q enable "$work/control/postinst" || fail "the service is enabled on install"
    # systemd looks for the program where the unit names it: a copy of the
    # unit names the unpacked one.
    sed "s|/usr/lib/vantor/vantor-listd|$program/vantor-listd|" "$unit" > "$work/vantor-listd.service"
    systemd-analyze verify "$work/vantor-listd.service"
    # Exposure runs from 0 (locked down) to 10; 2 and below is rated OK.
    systemd-analyze security --offline=true --threshold=20 "$work/vantor-listd.service" | tail -1
    # The unit's command line with the shipped settings, on a loopback
    # port of the test's own and a lists folder of its own.
    . "$settings"
    mkdir "$work/lists"
    printf '1.2.3.4:80#1#US\n' > "$work/lists/premium.txt"
    "$program/vantor-listd" --lists "$work/lists" --listen 127.0.0.29:0 $VANTOR_LISTD_OPTIONS > "$work/listd.out" &
    pid=$!
    waited=0
    while ! grep -q '^listening on 127.0.0.29:' "$work/listd.out" && [ $waited -lt 50 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    site=$(sed -n 's/^listening on \([^,]*\),.*/\1/p' "$work/listd.out")
    [ -n "$site" ] || fail "the service did not start"
    reply=$(curl -s --max-time 5 "http://$site/getproxylist.php?v=110&type=premium")
    [ "$reply" = "$(printf '#list\n1.2.3.4:80#1#US')" ] || fail "the service answered \"$reply\""
    kill -TERM "$pid"
    wait "$pid" || fail "the service ended badly on TERM"
    pid=
    case $VANTOR_LISTD_LISTEN in 127.*) ;; *) fail "the shipped listen address is not loopback" ;; esac
    ;;
validate)
    desktop-file-validate "$root/usr/share/applications/vantor.desktop"
    appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml
    # The window's X11 class is the application name Qt was given.
    grep -qx 'StartupWMClass=Vantor' "$root/usr/share/applications/vantor.desktop" || fail "StartupWMClass"
    for size in 16 22 24 32 48 64 128 256; do
        icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/vantor.png
        [ -s "$icon" ] || fail "missing $icon"
        file "$icon" | grep -q "PNG image data, $size x $size" || fail "$icon is not $size x $size"
    done
    grep -q '<svg' "$root/usr/share/icons/hicolor/scalable/apps/vantor.svg" || fail "no SVG icon"
    lintian --tag-display-limit 0 "$deb" > "$work/lintian" 2>&1 || true
    cat "$work/lintian"
    if grep -q '^E: ' "$work/lintian"; then fail "lintian reports errors"; fi
    ;;
start)
    for f in vantor countries.mmdb countries-LICENSE.txt ip2country.dat DangerousIP.dat README.md; do
        [ -e "$program/$f" ] || fail "$f is not in the program folder"
    done
    [ "$(readlink "$root/usr/bin/vantor")" = ../lib/vantor/vantor ] || fail "usr/bin/vantor is not the program's link"
    home=$work/home
    mkdir -p "$home" "$work/run" "$work/config"
    chmod 700 "$work/run"
    listing() { (cd "$program" && find . -printf '%p %s %m %T@\n' | sort); }
    listing > "$work/before"
    # As a user starts it from the menu: through the command on the path,
    # with a home of its own and no data folder yet.
    env -u XDG_DATA_HOME HOME="$home" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config" \
        GSETTINGS_BACKEND=memory QT_QPA_PLATFORM=offscreen \
        "$root/usr/bin/vantor" > "$work/out" 2>&1 &
    pid=$!
    data=$home/.local/share/VNT
    waited=0
    while [ ! -d "$data" ] && [ $waited -lt 300 ]; do
        kill -0 "$pid" 2>/dev/null || { cat "$work/out"; fail "vantor ended at start"; }
        sleep 0.1
        waited=$((waited + 1))
    done
    [ -d "$data" ] || fail "no data folder under the temporary home"
    sleep 3
    kill -0 "$pid" 2>/dev/null || { cat "$work/out"; fail "vantor did not keep running"; }
    # It took the unpacked folder for its program folder, where its data
    # files lie: the window makes it the working folder at start.
    cwd=$(readlink "/proc/$pid/cwd")
    [ "$cwd" = "$program" ] || fail "program folder taken as $cwd"
    kill -TERM "$pid"
    status=0
    wait "$pid" || status=$?
    pid=
    [ "$status" -eq 0 ] || { cat "$work/out"; fail "vantor ended with status $status on TERM"; }
    # Its list went into the data folder, and nothing into the program
    # folder (a file made and removed again changes the folder's time).
    [ -f "$data/list.dat" ] || fail "no list file in the data folder"
    listing > "$work/after"
    cmp -s "$work/before" "$work/after" || { diff "$work/before" "$work/after"; fail "the program folder changed"; }
    echo "started from $root, data folder $data"
    ;;
*)
    echo "usage: check_package.sh validate|start DEB" >&2
    exit 2
    ;;
esac
