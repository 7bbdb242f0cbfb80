#!/bin/sh
# Runs discovery's avahi cases against daemons of the test's own, inside a network and mount
# namespace: only a loopback interface (multicast on, 224.0.0.0/4 routed through it), a
# D-Bus system bus and an avahi daemon whose configuration, pid and socket folders live in
# a temporary folder mounted over /run. Nothing leaves the namespace or touches the host's
# daemons. The companion is published under avahi's host name "quelbranetest.local", which
# the namespace's own /etc/hosts (a bind-mounted copy) maps to 127.0.0.1, so the system's
# resolver finds it without mDNS.
#
# Usage: discovery_namespace_test.sh <remote_osc_tests binary>
set -eu

if [ "${QUELBRANE_DISCOVERY_NAMESPACE:-}" != "inside" ]; then
    for tool in unshare ip dbus-daemon avahi-daemon avahi-browse avahi-publish; do
        command -v "$tool" > /dev/null || { echo "missing tool: $tool" >&2; exit 1; }
    done
    QUELBRANE_DISCOVERY_NAMESPACE=inside exec unshare --net --mount "$0" "$@"
fi

binary=$1
work=$(mktemp -d)
dbus_pid=
avahi_pid=
finish() {
    [ -n "$avahi_pid" ] && kill "$avahi_pid" 2> /dev/null || true
    [ -n "$dbus_pid" ] && kill "$dbus_pid" 2> /dev/null || true
    # Waiting lets the daemons let go of the mounted folders before they are removed.
    [ -n "$avahi_pid" ] && while kill -0 "$avahi_pid" 2> /dev/null; do sleep 0.1; done
    [ -n "$dbus_pid" ] && while kill -0 "$dbus_pid" 2> /dev/null; do sleep 0.1; done
    umount /etc/hosts 2> /dev/null || true
    umount /run 2> /dev/null || true
    rm -rf "$work"
}
trap finish EXIT

ip link set lo up
ip link set lo multicast on
ip route add 224.0.0.0/4 dev lo

mount --make-rprivate /
mkdir -p "$work/run/avahi-daemon" "$work/run/dbus"
mount --bind "$work/run" /run
{ cat /etc/hosts; echo "127.0.0.1 quelbranetest.local"; } > "$work/hosts"
mount --bind "$work/hosts" /etc/hosts

cat > "$work/dbus.conf" << CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$work/dbus.conf" --fork --print-pid > "$work/dbus.pid" < /dev/null 2> "$work/dbus.log"
dbus_pid=$(cat "$work/dbus.pid")
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/run/dbus/system_bus_socket

cat > "$work/avahi-daemon.conf" << CONF
[server]
host-name=quelbranetest
domain-name=local
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
enable-dbus=yes
ratelimit-interval-usec=0
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
publish-aaaa-on-ipv4=no
CONF
avahi-daemon -f "$work/avahi-daemon.conf" --no-drop-root --no-chroot --no-rlimits --no-proc-title \
    < /dev/null > "$work/avahi.log" 2>&1 &
avahi_pid=$!

# The daemon is ready once it answers on the bus.
ready=no
for attempt in $(seq 1 100); do
    if avahi-browse -at > /dev/null 2>&1; then ready=yes; break; fi
    kill -0 "$avahi_pid" 2> /dev/null || break
    sleep 0.1
done
if [ "$ready" != yes ]; then
    echo "avahi-daemon did not start in the namespace:" >&2
    cat "$work/avahi.log" >&2
    exit 1
fi

status=0
AVAHI_COMPAT_NOWARN=1 "$binary" --gtest_also_run_disabled_tests --gtest_filter='AvahiDiscoveryTest.*' || status=$?
[ "$status" -eq 0 ] || cat "$work/avahi.log" >&2
exit "$status"
