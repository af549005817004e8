#!/bin/sh
# Stands in for korvane-listen. KORVANE_FAKE_HELPER=broken: the ready frame, then 20 bytes that are
# no frame header (the magic "KVL2"); =silent: nothing at all. Then it waits to be killed.
if [ "${KORVANE_FAKE_HELPER:-}" = broken ]; then
    printf 'KVL1\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000'
    printf 'KVL2\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000'
fi
exec sleep 600
