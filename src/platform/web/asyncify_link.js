// The link of a program with functions left out of Asyncify (-sASYNCIFY_REMOVE), failing when
// an entry of that list leaves nothing out. Asyncify only warns about a name that is not in the
// program, and says nothing of a name that is there but would not have been instrumented; either
// way the list no longer does what it says, which a new Emscripten or C library does silently
// (a function renamed, inlined or no longer linked). So the link is run with Asyncify's advice
// on, and every entry must be one it reports leaving out. An entry is a function whose own calls
// through a function pointer are what Asyncify would instrument it for (a pattern: at least one
// such function); its callers and callees follow from it.
// Usage, as CMake's linker launcher: node asyncify_link.js LINKER ARGUMENTS...
'use strict';

const childProcess = require('child_process');
const fs = require('fs');

const command = process.argv.slice(2);
const removeOption = command.find((argument) => argument.startsWith('-sASYNCIFY_REMOVE='));
if (!removeOption) {
  console.error('asyncify_link.js: the link has no -sASYNCIFY_REMOVE to check');
  process.exit(2);
}
const entries = [...removeOption.slice('-sASYNCIFY_REMOVE='.length).matchAll(/'([^']*)'/g)]
  .map((match) => match[1]);

const link = childProcess.spawnSync(command[0], [...command.slice(1), '-sASYNCIFY_ADVISE'],
  { encoding: 'utf8', maxBuffer: 256 * 1024 * 1024 });
if (link.error) {
  console.error(`asyncify_link.js: cannot run ${command[0]}: ${link.error.message}`);
  process.exit(2);
}
const output = `${link.stdout}${link.stderr}`;

// The advice is one line a function, written from several threads at once during its first scan
// (so those lines may run into each other); the lines of the functions left out come after it,
// one at a time. Everything else the link says is passed on.
const advice = /\[asyncify\]|can change the state/;
for (const line of output.split('\n')) {
  if (line !== '' && !advice.test(line)) console.error(line);
}
if (link.status !== 0) process.exit(link.status ?? 1);

// Names as the advice writes them: characters outside a few as \ and two hex digits.
const unescape = (name) => name.replace(/\\([0-9a-fA-F]{2})/g,
  (_, hex) => String.fromCharCode(parseInt(hex, 16)));
const leftOut = [...output.matchAll(/\[asyncify\] (\S+) is in the remove-list, ignore/g)]
  .map((match) => unescape(match[1]));

// A '*' in an entry stands for any run of characters, as in Asyncify's own matching.
function matches(entry, name) {
  const pattern = entry.split('*').map((part) => part.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'));
  return new RegExp(`^${pattern.join('.*')}$`).test(name);
}

const idle = entries.filter((entry) => !leftOut.some((name) => matches(entry, name)));
if (idle.length > 0) {
  for (const entry of idle) {
    console.error(`error: '${entry}' in ASYNCIFY_REMOVE leaves nothing out of Asyncify: no ` +
      'function of that name is in the program, or none would be instrumented for its own ' +
      'calls through a function pointer');
  }
  console.error(`Asyncify left out: ${leftOut.length > 0 ? leftOut.join(', ') : 'nothing'}`);
  // What the link wrote is not the program the list describes: gone, so that it is made again.
  const outputIndex = command.indexOf('-o');
  if (outputIndex >= 0 && outputIndex + 1 < command.length) {
    const written = command[outputIndex + 1];
    for (const file of [written, written.replace(/\.js$/, '.wasm')]) fs.rmSync(file, { force: true });
  }
  process.exit(1);
}
