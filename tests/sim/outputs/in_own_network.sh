#!/bin/sh
# Runs a test program in a network namespace of its own with only the loopback up, so
# nothing that it or a receiver sends (multicast, broadcasts) can leave the machine.
# Multicast is routed to the loopback there, for E1.31's multicast groups. The test also
# gets a mount namespace with copies of /etc/hosts and /etc/resolv.conf of its own, which
# it may change (to move a name to another address, to ask a name server of its own) as
# OUTPUT_TEST_HOSTS and OUTPUT_TEST_RESOLV_CONF say; the machine's stay as they are.
exec unshare --net --mount sh -c 'ip link set lo up && ip link set lo multicast on &&
    ip route add 224.0.0.0/4 dev lo &&
    own_copy() { copy=$(mktemp) && cat "$1" >"$copy" && mount --bind "$copy" "$1"; status=$?; rm -f "$copy"; return $status; } &&
    own_copy /etc/hosts && export OUTPUT_TEST_HOSTS=/etc/hosts &&
    { ! own_copy /etc/resolv.conf 2>/dev/null || export OUTPUT_TEST_RESOLV_CONF=/etc/resolv.conf; } &&
    exec "$@"' in_own_network "$@"
