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
const { launchChromium } = require('../tests/e2e/web/driver.js');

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

// In the page from its start: the first write to the emulator after a key (the echo handed
// over) and the end of the emulator's parse of it, each resolving what the block waits for.
function watchEcho() {
  window.echo = { waiting: null };
  const reached = (stage) => {
    const waiting = window.echo.waiting;
    if (waiting && waiting.until === stage) {
      window.echo.waiting = null;
      waiting.resolve();
    }
  };
  const poll = () => {
    const terminal = window.recallPage?.terminal;
    if (terminal && !terminal.echoWatched) {
      terminal.echoWatched = true;
      const write = terminal.write.bind(terminal);
      terminal.write = (data, callback) => {
        const result = write(data, callback);
        reached('written');
        return result;
      };
      terminal.onWriteParsed(() => reached('parsed'));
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
const blocksPerRound = 41;
const pairsPerBlock = 100;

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
    // The echo's figure depends on the emulator's write buffer hook (the test web_emulator_hooks
    // fails without it): say so beside the figure when it is missing.
    const missing = await page.evaluate(() => window.recallPage.missingEmulatorHooks?.() ?? []);
    if (missing.length > 0) console.log(`web: the emulator lacks ${missing.join(', ')}: the echo is measured without it`);
    await page.bringToFront();
    await page.evaluate(() => window.recallPage.terminal.focus());
    await page.keyboard.press('x');
    await shows('Type a number.');
  }
  return page;
}

// One block on one page: a digit and its erasure, pairsPerBlock times, as keydowns on the
// emulator's text area (where the browser sends a person's keys), each once the echo of the one
// before has been handed over (then, in a second pass, parsed). The page's clock counts in
// steps of 0.1 ms, longer than one echo takes, so a block times all its keys together: the mean
// time of one key, in milliseconds, to each stage.
async function echoBlock(page) {
  await page.bringToFront();
  return page.evaluate(async (pairs) => {
    const area = window.recallPage.terminal.textarea;
    const keys = [{ key: '1', code: 'Digit1', keyCode: 49 },
      { key: 'Backspace', code: 'Backspace', keyCode: 8 }];
    const timeKeys = async (until) => {
      const start = performance.now();
      for (let i = 0; i < pairs; i++) {
        for (const key of keys) {
          const echoed = new Promise((resolve) => { window.echo.waiting = { until, resolve }; });
          area.dispatchEvent(new KeyboardEvent('keydown', { ...key, bubbles: true, cancelable: true }));
          await echoed;
        }
      }
      return (performance.now() - start) / (2 * pairs);
    };
    return { toWrite: await timeKeys('written'), toParsed: await timeKeys('parsed') };
  }, pairsPerBlock);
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
  const browser = await launchChromium({ driver: puppeteer });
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
    // A round of each first that is not counted: the script engine compiles the paths the keys
    // take while they are new. A round's figure for each page is the median of its blocks, the
    // two pages' blocks taken in turns, so that what else the machine does meets both alike.
    for (let round = 0; round <= echoRounds; round++) {
      const blocks = { game: [], baseline: [] };
      for (let block = 0; block < blocksPerRound; block++) {
        const pages = [['game', gamePage], ['baseline', baselinePage]];
        if (Math.random() < 0.5) pages.reverse();
        for (const [which, page] of pages) blocks[which].push(await echoBlock(page));
      }
      if (round === 0) continue;
      for (const which of ['game', 'baseline']) {
        echoes[which].push({
          toWrite: median(blocks[which].map((b) => b.toWrite)),
          toParsed: median(blocks[which].map((b) => b.toParsed)),
        });
      }
    }
    const spread = (values, digits = 2) =>
      `${Math.min(...values).toFixed(digits)}-${Math.max(...values).toFixed(digits)}`;
    for (const [part, name, target] of [
      ['toWrite', 'key to echo handed to the emulator', 1.2],
      ['toParsed', 'key to echo parsed by the emulator', null]]) {
      const game = echoes.game.map((e) => e[part]);
      const baseline = echoes.baseline.map((e) => e[part]);
      const ratios = game.map((g, i) => g / baseline[i]);
      const ratio = median(game) / median(baseline);
      // Judged as the load is, on the medians: a round's own ratio moves by a quarter either way
      // with the machine (an echo takes some 20 microseconds on either page), and is stated.
      const verdict = target === null ? '-' : (ratio <= target ? 'yes' : 'NO');
      lines.push([`web: ${name}, ms a key (${echoRounds} rounds of ${blocksPerRound} x ${2 * pairsPerBlock} keys)`,
        `${median(game).toFixed(3)} (${spread(game, 3)})`,
        'the same emulator on a page echoing keys itself',
        `${median(baseline).toFixed(3)} (${spread(baseline, 3)})`,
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
