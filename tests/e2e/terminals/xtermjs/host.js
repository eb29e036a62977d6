// xterm.js without a browser, as the terminal of one command.
//
// Usage: node host.js MODULES STATE COLUMNS ROWS RELAY -- COMMAND...
//
// The command runs on a pseudo-terminal given by RELAY (pty_relay.py host); what it writes is
// fed to the emulator, and what the emulator sends back (its answers to queries, the keys typed
// into it) goes to the command. Lines on standard input drive it:
//   keys HEX        bytes typed into the emulator, as a keyboard would
//   resize W H      a new size, for the emulator and the terminal
// After every change the whole state is written to STATE (by rename, so a reader never sees half
// of it): "cursor X,Y", "size W H", "history N", the N scrollback lines, then the rows.

'use strict';

const fs = require('fs');
const readline = require('readline');

const { startHosted } = require('./hosted.js');

const [modules, stateFile, columns, rows, relay, separator, ...command] = process.argv.slice(2);
if (separator !== '--' || command.length === 0) {
  process.stderr.write('usage: host.js MODULES STATE COLUMNS ROWS RELAY -- COMMAND...\n');
  process.exit(2);
}

const { terminal, child, resize } = startHosted({
  modules,
  relay,
  columns,
  rows,
  command,
  feed: (bytes) => terminal.write(bytes, stateChanged),
});

function writeState() {
  const buffer = terminal.buffer.active;
  const lines = [
    `cursor ${buffer.cursorX},${buffer.cursorY}`,
    `size ${terminal.cols} ${terminal.rows}`,
    `history ${buffer.baseY}`,
  ];
  for (let y = 0; y < buffer.baseY + terminal.rows; y++) {
    const line = buffer.getLine(y);
    lines.push(line ? line.translateToString(true).replace(/ +$/, '') : '');
  }
  const part = `${stateFile}.part`;
  fs.writeFileSync(part, `${lines.join('\n')}\n`);
  fs.renameSync(part, stateFile);
}

let stateDue = false;
function stateChanged() {
  if (stateDue) return;
  stateDue = true;
  setImmediate(() => {
    stateDue = false;
    writeState();
  });
}

child.on('exit', () => process.exit(0));

const input = readline.createInterface({ input: process.stdin });
// The end of the input is the end of whoever drove the emulator: its terminal goes with it
// (the relay hangs the terminal up when its control pipe from here ends).
input.on('close', () => process.exit(0));
input.on('line', (line) => {
  const [verb, ...words] = line.trim().split(/\s+/);
  if (verb === 'keys') {
    terminal.input(Buffer.from(words[0], 'hex').toString('utf8'), true);
  } else if (verb === 'resize') {
    const [width, height] = words.map(Number);
    resize(width, height);
    stateChanged();
  }
});

writeState();
