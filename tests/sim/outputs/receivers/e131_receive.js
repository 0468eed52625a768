// Listens with the sacn package's receiver and prints one line per E1.31 packet:
//   packet UNIVERSE SEQUENCE PRIORITY OPTIONS CID SOURCE-NAME-HEX DATA-HEX
// Usage: node e131_receive.js PORT UNIVERSE,UNIVERSE,... PACKETS [SECONDS]
// Prints "ready" once listening; exits after PACKETS packets or SECONDS (20).
'use strict';
const { Receiver } = require('sacn');

const [port, universes, wanted, seconds = '20'] = process.argv.slice(2);
const receiver = new Receiver({
  universes: universes.split(',').map(Number),
  port: Number(port),
  iface: '127.0.0.1',
});
let seen = 0;
receiver.on('packet', (packet) => {
  const data = packet.payloadAsBuffer || Buffer.alloc(0);
  console.log(['packet', packet.universe, packet.sequence, packet.priority, packet.options,
    packet.cid.toString('hex'), Buffer.from(packet.sourceName, 'utf8').toString('hex'),
    data.toString('hex')].join(' '));
  if (++seen >= Number(wanted)) receiver.close(() => process.exit(0));
});
for (const event of ['PacketCorruption', 'PacketOutOfOrder', 'error'])
  receiver.on(event, (error) => console.log(`problem ${event} ${String(error.message).replace(/\s+/g, '_')}`));
receiver.socket.once('listening', () => setImmediate(() => console.log('ready')));
setTimeout(() => process.exit(3), Number(seconds) * 1000);
