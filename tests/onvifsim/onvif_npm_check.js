// Drives the npm package onvif against korvane-camsim: node onvif_npm_check.js MODULE_DIR IP:wsse|digest ...
// Prints "found <ip>:<port> <endpoint>" per discovered camera, then "info <ip> <auth> <serial>" per
// camera asked, or "error <ip> <auth> <reason>".
'use strict';
const onvif = require(process.argv[2]);
const targets = process.argv.slice(3).map((arg) => arg.split(':'));

function ask(index) {
    if (index >= targets.length) return process.exit(0);
    const [ip, auth] = targets[index];
    const cam = new onvif.Cam({
        hostname: ip, port: 80, username: 'op', password: 'pw', autoconnect: false,
        useWSSecurity: auth === 'wsse',
    });
    // GetSystemDateAndTime first, as the package's own connect does: it learns the camera's clock.
    cam.getSystemDateAndTime((dateError) => {
        if (dateError) {
            console.log(`error ${ip} ${auth} ${dateError.message}`);
            return ask(index + 1);
        }
        cam.getDeviceInformation((error, info) => {
            console.log(error ? `error ${ip} ${auth} ${error.message}` : `info ${ip} ${auth} ${info.serialNumber}`);
            ask(index + 1);
        });
    });
}

onvif.Discovery.on('error', () => {});
onvif.Discovery.probe({timeout: 3000, resolve: false}, (error, matches) => {
    for (const match of matches || []) {
        const m = match.probeMatches.probeMatch;
        console.log(`found ${m.XAddrs} ${m.endpointReference.address}`);
    }
    ask(0);
});
setTimeout(() => { console.log('timeout'); process.exit(1); }, 60000);
