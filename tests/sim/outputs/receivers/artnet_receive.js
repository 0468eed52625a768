// Listens with the dmxnet package's receivers and prints one line per ArtDmx packet:
//   dmx NET SUBNET UNIVERSE DATA-HEX
// Usage: node artnet_receive.js PORT NET:SUBNET:UNIVERSE,... PACKETS
// Prints "ready" once listening; exits after PACKETS packets or 20 s. Only the
// loopback is announced on (hosts), and the test runs in a network namespace of its own.
'use strict';
const { dmxnet } = require('dmxnet');

const [port, addresses, wanted] = process.argv.slice(2);
const node = new dmxnet({ log: { level: 'error' }, hosts: ['127.0.0.1'], listen: Number(port) });
let seen = 0;
for (const address of addresses.split(',')) {
  const [net, subnet, universe] = address.split(':').map(Number);
  node.newReceiver({ net, subnet, universe }).on('data', (data) => {
    console.log(['dmx', net, subnet, universe, Buffer.from(data).toString('hex')].join(' '));
    if (++seen >= Number(wanted)) process.exit(0);
  });
}
node.listener4.once('listening', () => setImmediate(() => console.log('ready')));
setTimeout(() => process.exit(3), 20000);
