#!/bin/sh
# Runs a test program in a network namespace of its own with only the loopback up, so
# nothing that it or a receiver sends (multicast, broadcasts) can leave the machine.
# Multicast is routed to the loopback there, for E1.31's multicast groups. The test also
# gets a mount namespace with a copy of /etc/hosts of its own, which it may change (to
# move a name to another address) as OUTPUT_TEST_HOSTS says; the machine's stays as it is.
exec unshare --net --mount sh -c 'ip link set lo up && ip link set lo multicast on &&
    ip route add 224.0.0.0/4 dev lo &&
    hosts=$(mktemp) && cat /etc/hosts >"$hosts" && mount --bind "$hosts" /etc/hosts && rm "$hosts" &&
    OUTPUT_TEST_HOSTS=/etc/hosts exec "$@"' in_own_network "$@"
