// The page's script of a program: the linker's script, and the program's WebAssembly in base64
// as a property of the script's factory, from which the page compiles it (page.js).
// Usage: node embed_webassembly.js LINKED.js LINKED.wasm FACTORY OUTPUT.js
'use strict';

const fs = require('fs');

const [script, webAssembly, factory, output] = process.argv.slice(2);
const encoded = fs.readFileSync(webAssembly).toString('base64');
fs.writeFileSync(output, `${fs.readFileSync(script, 'utf8')}\n${factory}.webAssembly = '${encoded}';\n`);
