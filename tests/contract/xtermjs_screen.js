// xterm.js without a browser, as the terminal of the contract test, which asks it in band what
// it shows and has it type keys.
//
// Usage: node xtermjs_screen.js MODULES RELAY COLUMNS ROWS REPLIES -- COMMAND...
//
// The command runs on a pseudo-terminal given by RELAY (pty_relay.py host); what it writes is fed
// to the emulator, and what the emulator sends back goes to the command. Among what it writes,
// an OSC sequence of its own ("ESC ] 7719 ; REQUEST BEL") is a request, taken up once the
// emulator has drawn everything written before it:
//   screen N       the screen as it is now, written to the FIFO REPLIES (below)
//   key NAME       the bytes the emulator sends for that key, in its present modes
//   resize W H     a new size, for the emulator and the terminal (the command gets SIGWINCH)
// The screen: "screen N", "size W H", "cursor X Y", "history R" (rows in the scrollback), a
// "row" line per row of the screen, each cell "CODE:FG:BG" (CODE the hexadecimal code point, 0
// for a cell nothing was written to; FG and BG "d" for the terminal's default colour, else the
// palette index), then "end N". The exit status is the command's.

'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');

const { startHosted } = require('../e2e/terminals/xtermjs/hosted.js');

const [modules, relay, columns, rows, replies, separator, ...command] = process.argv.slice(2);
if (separator !== '--' || command.length === 0) {
  process.stderr.write('usage: xtermjs_screen.js MODULES RELAY COLUMNS ROWS REPLIES -- COMMAND...\n');
  process.exit(2);
}

const request_ident = 7719;

const { terminal, child, resize } = startHosted({ modules, relay, columns, rows, command });

// Opened at the first request, by when the command has opened its end: an open for writing
// waits for a reader.
let replyFd = null;

function colour(isDefault, isPalette, value) {
  if (isDefault) return 'd';
  return isPalette ? String(value) : 'rgb';
}

function screenReply(serial) {
  const buffer = terminal.buffer.active;
  const lines = [
    `screen ${serial}`,
    `size ${terminal.cols} ${terminal.rows}`,
    `cursor ${buffer.cursorX} ${buffer.cursorY}`,
    `history ${buffer.baseY}`,
  ];
  const cell = buffer.getNullCell();
  for (let y = 0; y < terminal.rows; y++) {
    const line = buffer.getLine(buffer.baseY + y);
    const cells = [];
    for (let x = 0; x < terminal.cols; x++) {
      line.getCell(x, cell);
      const chars = cell.getChars();
      const code = chars.length > 0 ? chars.codePointAt(0) : 0;
      cells.push(`${code.toString(16)}:${colour(cell.isFgDefault(), cell.isFgPalette(), cell.getFgColor())}:` +
                 colour(cell.isBgDefault(), cell.isBgPalette(), cell.getBgColor()));
    }
    lines.push(`row ${cells.join(' ')}`);
  }
  lines.push(`end ${serial}`);
  return `${lines.join('\n')}\n`;
}

// What xterm.js's keyboard sends for each key, with the cursor keys in their application form
// when the program has asked for it.
function keyBytes(name) {
  const cursorKey = (final) =>
    (terminal.modes.applicationCursorKeysMode ? '\x1bO' : '\x1b[') + final;
  const named = {
    Enter: () => '\r',
    Backspace: () => '\x7f',
    Tab: () => '\t',
    Escape: () => '\x1b',
    Up: () => cursorKey('A'),
    Down: () => cursorKey('B'),
    Right: () => cursorKey('C'),
    Left: () => cursorKey('D'),
    Delete: () => '\x1b[3~',
  };
  if (named[name]) return named[name]();
  const ctrl = /^Ctrl\+([A-Z])$/.exec(name);
  if (ctrl) return String.fromCharCode(ctrl[1].charCodeAt(0) - 64);
  if ([...name].length === 1) return name;
  throw new Error(`no bytes known for the key ${name}`);
}

function takeRequest(data) {
  const [verb, ...words] = data.split(' ');
  if (verb === 'screen') {
    if (replyFd === null) replyFd = fs.openSync(replies, 'w');
    fs.writeSync(replyFd, screenReply(words[0]));
  } else if (verb === 'key') {
    terminal.input(keyBytes(words.join(' ')), true);
  } else if (verb === 'resize') {
    // Not in the middle of parsing what the command wrote.
    const [width, height] = words.map(Number);
    setImmediate(() => {
      resize(width, height);
    });
  } else {
    throw new Error(`unknown request ${data}`);
  }
  return true;
}

terminal.parser.registerOscHandler(request_ident, takeRequest);
child.on('exit', (code, signal) => process.exit(signal ? 128 + os.constants.signals[signal] : code));
