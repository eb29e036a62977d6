// The page's figures, each beside a baseline measured in the same run, as rows of bench/run.sh's
// table: the page's load to its first list against a page that only opens the same emulator and
// writes one line; a key's echo in the game's line editor against that page echoing keys itself;
// and the bytes the page transfers, compressed. Usage: node bench/web_bench.js BUILD_WEB NPM_MODULES
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');

const [webDirectory, modules] = process.argv.slice(2).map((p) => path.resolve(p));
const puppeteer = require(path.join(modules, 'puppeteer-core'));
const { findChromium } = require('../tests/e2e/web/driver.js');

// Loads of each page, in pairs taken in a random order, after one pair that is not counted.
const loads = 25;
const anyKeyLine = 'Press any key to clear the screen and start entering the numbers.';

// The baseline: the page's emulator with the same options, from the same files loaded the same
// way, and one line written as soon as it is open, as the game's page writes its first screen.
function writeBaseline(directory) {
  fs.mkdirSync(path.join(directory, 'xterm'), { recursive: true });
  for (const file of ['xterm.js', 'xterm.css']) {
    fs.copyFileSync(path.join(webDirectory, 'xterm', file), path.join(directory, 'xterm', file));
  }
  fs.writeFileSync(path.join(directory, 'index.html'), `<!DOCTYPE html>
<html><head><meta charset="utf-8"><link rel="stylesheet" href="xterm/xterm.css"></head>
<body><div id="console"></div><script src="xterm/xterm.js"></script><script>
const terminal = new Terminal({ cols: 80, rows: 25, scrollback: 1000, screenReaderMode: true,
  cursorBlink: true, fontFamily: 'monospace', fontSize: 18 });
terminal.open(document.getElementById('console'));
window.recallPage = { terminal };
terminal.write('${anyKeyLine}\\r\\n');
terminal.onData((data) => terminal.write(data === '\\x7f' ? '\\b \\b' : data));
terminal.focus();
</script></body></html>`);
  return path.join(directory, 'index.html');
}

// In the page from its start: the time at which a row first reads `line`. The emulator's
// constructor is wrapped as its script defines it, so every write is watched from the first,
// on both pages alike, however early the page writes.
function watch(line) {
  window.benchmark = { shown: null };
  let watched;
  Object.defineProperty(window, 'Terminal', {
    configurable: true,
    get: () => watched,
    set: (Terminal) => {
      watched = class extends Terminal {
        constructor(...options) {
          super(...options);
          this.onWriteParsed(() => {
            const now = performance.now();
            const buffer = this.buffer.active;
            for (let y = 0; window.benchmark.shown === null && y < buffer.length; y++) {
              if (buffer.getLine(y).translateToString(true) === line) window.benchmark.shown = now;
            }
          });
        }
      };
    },
  });
}

// In the page from its start: for every key pressed, the time from its keydown (seen first, in
// the capture phase) to the first write to the emulator after it (the echo handed over), and to
// the end of the emulator's parse of it.
function watchEcho() {
  window.echo = { pressed: null, written: null, toWrite: [], toParsed: [] };
  window.addEventListener('keydown', () => { window.echo.pressed = performance.now(); }, true);
  const poll = () => {
    const terminal = window.recallPage?.terminal;
    if (terminal && !terminal.echoWatched) {
      terminal.echoWatched = true;
      const write = terminal.write.bind(terminal);
      terminal.write = (data, callback) => {
        const echo = window.echo;
        if (echo.pressed !== null && echo.written === null) echo.written = performance.now();
        return write(data, callback);
      };
      terminal.onWriteParsed(() => {
        const echo = window.echo;
        if (echo.pressed === null || echo.written === null) return;
        echo.toWrite.push(echo.written - echo.pressed);
        echo.toParsed.push(performance.now() - echo.pressed);
        echo.pressed = null;
        echo.written = null;
      });
    }
    if (!terminal) setTimeout(poll, 0);
  };
  poll();
}

const quantile = (values, q) => [...values].sort((a, b) => a - b)[Math.round(q * (values.length - 1))];
const median = (values) => quantile(values, 0.5);
const quartiles = (values, digits) =>
  `${quantile(values, 0.25).toFixed(digits)}-${quantile(values, 0.75).toFixed(digits)}`;

async function loadTime(browser, file) {
  const page = await browser.newPage();
  await page.bringToFront();
  await page.evaluateOnNewDocument(watch, anyKeyLine);
  await page.goto(`file://${file}`);
  await page.waitForFunction(() => window.benchmark.shown !== null, { timeout: 15000 });
  const shown = await page.evaluate(() => window.benchmark.shown);
  return { page, shown };
}

const echoRounds = 9;
const pairsPerRound = 30;

async function openForEcho(browser, file, isGame) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(watchEcho);
  await page.goto(`file://${file}`);
  const shows = (text) => page.waitForFunction((wanted) => {
    const buffer = window.recallPage?.terminal.buffer.active;
    for (let y = 0; buffer && y < buffer.length; y++) {
      if (buffer.getLine(y).translateToString(true) === wanted) return true;
    }
    return false;
  }, { timeout: 15000 }, text);
  await shows(anyKeyLine);
  if (isGame) {
    await page.bringToFront();
    await page.evaluate(() => window.recallPage.terminal.focus());
    await page.keyboard.press('x');
    await shows('Type a number.');
  }
  return page;
}

// One round on one page: a digit and its erasure, pairsPerRound times, each key pressed once the
// echo of the one before has been parsed. The medians of its echoes, in milliseconds.
async function echoRound(page) {
  await page.bringToFront();
  await page.evaluate(() => {
    window.recallPage.terminal.focus();
    window.echo.toWrite = [];
    window.echo.toParsed = [];
  });
  for (let i = 0; i < pairsPerRound; i++) {
    for (const [key, count] of [['1', 2 * i + 1], ['Backspace', 2 * i + 2]]) {
      await page.keyboard.press(key);
      await page.waitForFunction(`window.echo.toParsed.length >= ${count}`, { timeout: 15000 });
    }
  }
  const { toWrite, toParsed } = await page.evaluate(() => window.echo);
  return { toWrite: median(toWrite), toParsed: median(toParsed) };
}

function compressedBytes(directory) {
  let total = 0;
  let files = 0;
  const walk = (d) => {
    for (const entry of fs.readdirSync(d, { withFileTypes: true })) {
      const full = path.join(d, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (!entry.name.endsWith('.map')) {
        total += zlib.gzipSync(fs.readFileSync(full), { level: 9 }).length;
        files++;
      }
    }
  };
  walk(directory);
  return { total, files };
}

async function main() {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'recall-web-bench-'));
  const args = ['--headless=new', '--disable-gpu', '--no-first-run'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: findChromium(), headless: true, args, pipe: true });
  try {
    const baseline = writeBaseline(scratch);
    const game = path.join(webDirectory, 'index.html');
    const gameLoads = [];
    const baselineLoads = [];
    for (let i = 0; i <= loads; i++) {
      const pair = [[game, gameLoads], [baseline, baselineLoads]];
      if (Math.random() < 0.5) pair.reverse();
      for (const [file, times] of pair) {
        const { page, shown } = await loadTime(browser, file);
        if (i > 0) times.push(shown);
        await page.close();
      }
    }
    const ratios = gameLoads.map((g, i) => g / baselineLoads[i]);
    const loadRatio = median(gameLoads) / median(baselineLoads);
    const lines = [[`web: page load to the first list, ms, median (quartiles) of ${loads}`,
      `${median(gameLoads).toFixed(1)} (${quartiles(gameLoads, 1)})`,
      'a page opening the same emulator, writing one line',
      `${median(baselineLoads).toFixed(1)} (${quartiles(baselineLoads, 1)})`,
      `${loadRatio.toFixed(2)} (pairs ${quartiles(ratios, 2)})`,
      '<= 1.50', loadRatio <= 1.5 ? 'yes' : 'NO'].join('\t')];

    const gamePage = await openForEcho(browser, game, true);
    const baselinePage = await openForEcho(browser, baseline, false);
    const echoes = { game: [], baseline: [] };
    for (let round = 0; round < echoRounds; round++) {
      const pages = [['game', gamePage], ['baseline', baselinePage]];
      if (Math.random() < 0.5) pages.reverse();
      for (const [which, page] of pages) echoes[which].push(await echoRound(page));
    }
    const spread = (values) => `${Math.min(...values).toFixed(2)}-${Math.max(...values).toFixed(2)}`;
    for (const [part, name, target] of [
      ['toWrite', 'key to echo handed to the emulator', 1.2],
      ['toParsed', 'key to echo parsed by the emulator', null]]) {
      const game = echoes.game.map((e) => e[part]);
      const baseline = echoes.baseline.map((e) => e[part]);
      const ratios = game.map((g, i) => g / baseline[i]);
      const ratio = median(game) / median(baseline);
      const verdict = target === null ? '-' : (Math.max(...ratios) <= target ? 'yes' : 'NO');
      lines.push([`web: ${name}, ms (${echoRounds} x ${2 * pairsPerRound} keys)`,
        `${median(game).toFixed(2)} (${spread(game)})`,
        'the same emulator on a page echoing keys itself',
        `${median(baseline).toFixed(2)} (${spread(baseline)})`,
        `${ratio.toFixed(2)} (${spread(ratios)})`, target === null ? '-' : `<= ${target.toFixed(2)}`,
        verdict].join('\t'));
    }

    const sizes = compressedBytes(webDirectory);
    lines.push(['web: bytes the page transfers, gzip -9', `${sizes.total} bytes in ${sizes.files} files`,
      'none', '-', '-', 'stated', 'yes'].join('\t'));
    console.log(lines.join('\n'));
  } finally {
    await browser.close();
    fs.rmSync(scratch, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(`web benchmarks: ${error.stack}`);
  process.exit(1);
});
