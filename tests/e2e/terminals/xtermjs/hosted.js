// xterm.js without a browser, on a pseudo-terminal of its own that pty_relay.py's host mode gives
// a command: what the command writes goes to `terminal` (through `feed`, so that the caller can
// know when it is drawn), what the emulator sends back goes to the command, and `resize` changes
// both sizes (the command gets SIGWINCH). Shared by the terminal scenarios and the contract test.

'use strict';

const { spawn } = require('child_process');
const path = require('path');

function startHosted({ modules, relay, columns, rows, command, feed }) {
  const { Terminal } = require(path.join(modules, '@xterm/headless'));
  const terminal = new Terminal({
    cols: Number(columns),
    rows: Number(rows),
    scrollback: 1000,
    allowProposedApi: true,
  });
  const child = spawn(
    'python3',
    [relay, 'host', '--size', `${columns}x${rows}`, '--control-fd', '3', '--', ...command],
    { stdio: ['pipe', 'pipe', 'inherit', 'pipe'] },
  );
  const control = child.stdio[3];
  child.stdout.on('data', (bytes) => (feed ? feed(bytes) : terminal.write(bytes)));
  terminal.onData((data) => child.stdin.write(Buffer.from(data, 'utf8')));
  const resize = (width, height) => {
    terminal.resize(width, height);
    control.write(`resize ${width} ${height}\n`);
  };
  return { terminal, child, resize };
}

module.exports = { startHosted };
