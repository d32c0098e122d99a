#!/bin/bash
# run-lab.sh: Vantor against a local lab instead of the web.
#
#   bash tools/lab/run-lab.sh [BUILD_DIR]      (default: build/, built first)
#
# Starts the project's list service with its judge and vendor pages
# (vantor-listd) and a few real squid and tinyproxy proxies, all on loopback
# addresses, writes a private data folder whose VNT_Setting.ini points the
# judge, the vendor site and the IP echo at the lab, writes the lab's proxies
# (ip:port lines, two of them dead) to lab-proxies.txt and to the service's
# lists, and starts Vantor with that data folder.  Ctrl+D downloads the normal
# list from the service; or load lab-proxies.txt with Ctrl+O.  Answer Yes to
# test it.  The service's list files can be edited while it runs.  When Vantor
# exits, everything the script started is stopped and its folder removed
# (LAB_KEEP=1 keeps the folder).
#
# Vantor's desktop proxy setting goes to an in-memory store here, so the lab
# never changes the session's real proxy; LAB_REAL_DESKTOP=1 lets it through.
# Needs: a build with the targets vantor and vantor-listd, squid and
# tinyproxy (tools/install-deps.sh installs them), a display.
set -eu

here=$(cd "$(dirname "$0")/../.." && pwd)
if [ $# -eq 0 ]; then
    # The default build is brought up to date first, packages included.
    sh "$here/tools/build.sh"
fi
build=${1:-"$here/build"}
vantor="$build/vantor"
listd="$build/vantor-listd"
for program in "$vantor" "$listd" /usr/sbin/squid /usr/bin/tinyproxy; do
    if [ ! -x "$program" ]; then
        echo "run-lab: $program is missing (build the targets vantor and vantor-listd first)" >&2
        exit 1
    fi
done

lab=$(mktemp -d "${TMPDIR:-/tmp}/vantor-lab.XXXXXX")
pids=""

stop_lab() {
    for pid in $pids; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in $pids; do
        wait "$pid" 2>/dev/null || true
    done
    if [ "${LAB_KEEP:-0}" = 1 ]; then
        echo "run-lab: kept $lab"
    else
        rm -rf "$lab"
    fi
}
trap stop_lab EXIT
trap 'exit 130' INT TERM

# Waits until something accepts connections on $1:$2.
wait_accepting() {
    tries=0
    while ! (exec 3<>"/dev/tcp/$1/$2") 2>/dev/null; do
        tries=$((tries + 1))
        if [ "$tries" -gt 100 ]; then
            echo "run-lab: nothing listens on $1:$2" >&2
            return 1
        fi
        sleep 0.1
    done
}

# The list service with the judge, the vendor pages and the IP echo.  Its
# lists are written below, once the proxies run; it reads them when asked.
# Every probe through one proxy reaches the judge from that proxy's address,
# hundreds at once: the limit per address is that of all connections.
lab_address=127.0.0.9
mkdir -p "$lab/lists"
"$listd" --lists "$lab/lists" --listen "$lab_address:0" --port-file "$lab/lab.port" \
    --max-per-address 1024 >"$lab/listd.log" 2>&1 &
pids="$pids $!"
tries=0
while [ ! -s "$lab/lab.port" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ]; then
        echo "run-lab: the list service did not start:" >&2
        cat "$lab/listd.log" >&2
        exit 1
    fi
    sleep 0.1
done
lab_port=$(cat "$lab/lab.port")

# Real proxies, each listening on and sending from its own loopback address
# so that the judge tells them from Vantor.
start_squid() { # address port extra-lines
    dir="$lab/squid-$1"
    mkdir -p "$dir"
    chmod 0777 "$dir"
    cat >"$dir/squid.conf" <<EOF
http_port $1:$2
tcp_outgoing_address $1
visible_hostname vantor-lab
cache_effective_user proxy
pid_filename none
cache_log $dir/cache.log
access_log none
cache_store_log none
coredump_dir $dir
netdb_filename none
cache deny all
cache_mem 1 MB
shutdown_lifetime 0 seconds
acl lab src 127.0.0.0/8
http_access allow lab
http_access deny all
$3
EOF
    /usr/sbin/squid -N -f "$dir/squid.conf" >"$dir/output.log" 2>&1 &
    pids="$pids $!"
}

start_tinyproxy() { # address port extra-lines
    dir="$lab/tinyproxy-$1"
    mkdir -p "$dir"
    chmod 0777 "$dir"
    user_lines=""
    if [ "$(id -u)" -eq 0 ]; then user_lines="User nobody
Group nogroup"; fi
    cat >"$dir/tinyproxy.conf" <<EOF
$user_lines
Port $2
Listen $1
Bind $1
Timeout 30
MaxClients 200
LogFile "$dir/tinyproxy.log"
PidFile "$dir/tinyproxy.pid"
Allow 127.0.0.0/8
ViaProxyName "vantor-lab"
$3
EOF
    /usr/bin/tinyproxy -d -c "$dir/tinyproxy.conf" >"$dir/output.log" 2>&1 &
    pids="$pids $!"
}

start_squid 127.0.6.2 3128 ""                                  # transparent: forwards our address
start_squid 127.0.6.3 3128 "forwarded_for off"                 # anonymous
start_squid 127.0.6.4 3128 "via off
forwarded_for delete"                                          # elite
start_tinyproxy 127.0.6.5 8888 ""                              # anonymous: Via header
start_tinyproxy 127.0.6.6 8888 "DisableViaHeader Yes"          # elite
for proxy in 127.0.6.2:3128 127.0.6.3:3128 127.0.6.4:3128 127.0.6.5:8888 127.0.6.6:8888; do
    wait_accepting "${proxy%:*}" "${proxy#*:}"
done

cat >"$lab/lab-proxies.txt" <<EOF
127.0.6.2:3128
127.0.6.3:3128
127.0.6.4:3128
127.0.6.5:8888
127.0.6.6:8888
127.0.6.7:3128
127.0.6.8:8080
EOF
cp "$lab/lab-proxies.txt" "$lab/lists/normal.txt"
# The premium lists are service lists: address, level (1 elite, 2
# anonymous) and country code.
cat >"$lab/lists/premium.txt" <<EOF
127.0.6.4:3128#1#US
127.0.6.6:8888#1#US
127.0.6.3:3128#2#US
127.0.6.5:8888#2#US
EOF
grep '#1#' "$lab/lists/premium.txt" >"$lab/lists/https.txt"

# Vantor's own folder with settings that reach only the lab.
mkdir -p "$lab/data/VNT"
cat >"$lab/data/VNT/VNT_Setting.ini" <<EOF
[Settings]
MaxThread=20
Timeout=3
RetryTimes=0
TestCountry=1
CheckSystem=1
ProxyJudge=http://$lab_address:$lab_port/azenv.php
VendorSite=$lab_address:$lab_port
IpEchoUrl=http://$lab_address:$lab_port/ip
TestAgainstUrl=http://$lab_address:$lab_port/speed.html
TestAgainstKeyword=vantorlabspeed
SwitchInterval=30
WatchInterval=10
EOF

echo "run-lab: list service, judge and vendor pages at http://$lab_address:$lab_port/"
echo "run-lab: the service's lists: $lab/lists (Ctrl+D downloads normal.txt)"
echo "run-lab: proxies to load: $lab/lab-proxies.txt"

if [ "${LAB_REAL_DESKTOP:-0}" != 1 ]; then
    export GSETTINGS_BACKEND=memory
fi
XDG_DATA_HOME="$lab/data" "$vantor" &
vantor_pid=$!
pids="$pids $vantor_pid"
wait "$vantor_pid" || true
