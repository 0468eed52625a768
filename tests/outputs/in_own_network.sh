#!/bin/sh
# Runs a test program in a network namespace of its own with only the loopback up, so
# nothing that it or a receiver sends (multicast, broadcasts) can leave the machine.
# Multicast is routed to the loopback there, for E1.31's multicast groups.
exec unshare --net sh -c 'ip link set lo up && ip link set lo multicast on &&
    ip route add 224.0.0.0/4 dev lo && exec "$@"' in_own_network "$@"
