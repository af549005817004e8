// One WS-Discovery probe of the npm package onvif: node onvif_npm_probe.js MODULE_DIR TIMEOUT_MS
// Prints "found N last_ms T": the cameras (distinct endpoints) it reported and when the last of them
// came, in ms after the probe was started.
'use strict';
const onvif = require(process.argv[2]);
const timeout = Number(process.argv[3] || 1000);
const seen = new Set();
let last = 0;
const start = process.hrtime.bigint();
onvif.Discovery.on('error', () => {});
onvif.Discovery.on('device', (cam) => {
    const address = cam.probeMatches && cam.probeMatches.probeMatch.endpointReference.address;
    if (address && !seen.has(address)) {
        seen.add(address);
        last = Number(process.hrtime.bigint() - start) / 1e6;
    }
});
onvif.Discovery.probe({timeout, resolve: false}, () => {
    console.log(`found ${seen.size} last_ms ${last.toFixed(1)}`);
    process.exit(0);
});
