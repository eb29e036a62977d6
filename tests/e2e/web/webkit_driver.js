// WebKitGTK for the page's tests: Debian's WebKitWebDriver (W3C WebDriver over HTTP, spoken
// here with node's own fetch) and its MiniBrowser, on an Xvfb display of their own, both
// started here and stopped by pid. The page it opens offers the part of puppeteer's Page that
// the scenarios use, so that they run unchanged; what the driver cannot do it says.
'use strict';

const { spawn } = require('child_process');
const fs = require('fs');
const http = require('http');
const net = require('net');
const path = require('path');

// Where Debian's WebKitGTK keeps its browser for automation.
function findMiniBrowser() {
  if (process.env.RECALL_MINIBROWSER) return process.env.RECALL_MINIBROWSER;
  const library = '/usr/lib/x86_64-linux-gnu';
  for (const name of fs.existsSync(library) ? fs.readdirSync(library) : []) {
    const candidate = path.join(library, name, 'MiniBrowser');
    if (/^webkit(2)?gtk-/.test(name) && fs.existsSync(candidate)) return candidate;
  }
  throw new Error('no MiniBrowser of WebKitGTK (scripts/setup.sh installs webkit2gtk-driver; or set RECALL_MINIBROWSER)');
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// An Xvfb server that picks a free display itself and says which.
function startDisplay() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1200x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
  return new Promise((resolve, reject) => {
    let said = '';
    let errors = '';
    xvfb.stderr.on('data', (data) => { errors += data; });
    xvfb.on('exit', (status) => reject(new Error(`Xvfb ended (${status}): ${errors}`)));
    xvfb.stdio[3].on('data', (data) => {
      said += data;
      if (said.includes('\n')) resolve({ process: xvfb, display: `:${said.trim()}` });
    });
  });
}

// The keys by puppeteer's names, as WebDriver codes them.
const keyCodes = {
  Enter: '\uE007', NumpadEnter: '\uE007', Backspace: '\uE003', Tab: '\uE004', Escape: '\uE00C',
  ArrowLeft: '\uE012', ArrowUp: '\uE013', ArrowRight: '\uE014', ArrowDown: '\uE015',
  Home: '\uE011', End: '\uE010', Delete: '\uE017', Insert: '\uE016', F1: '\uE031',
  Shift: '\uE008', Control: '\uE009', Alt: '\uE00A', Meta: '\uE03D',
};

function keyCode(name) {
  if (keyCodes[name]) return keyCodes[name];
  if ([...name].length === 1) return name;
  throw new Error(`WebKit's driver is given no key '${name}'`);
}

class WebKitSession {
  constructor(port) {
    this.base = `http://127.0.0.1:${port}`;
    this.current = null;
  }

  async call(method, url, body) {
    const response = await fetch(`${this.base}${url}`, {
      method, headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (answer.value && answer.value.error) {
      throw new Error(`WebDriver ${method} ${url}: ${answer.value.error}: ${answer.value.message}`);
    }
    return answer.value;
  }

  command(method, what, body) {
    return this.call(method, `/session/${this.id}${what}`, body);
  }
}

// One window of the session, with the methods of puppeteer's Page that the scenarios use.
class WebKitPage {
  constructor(session, handle, browser) {
    this.session = session;
    this.handle = handle;
    this.browserAdapter = browser;
    this.keyboard = {
      down: (key) => this.keys([{ type: 'keyDown', value: keyCode(key) }]),
      up: (key) => this.keys([{ type: 'keyUp', value: keyCode(key) }]),
      press: (key) => {
        if (key === 'NumpadEnter') console.log("webkit: its driver has no keypad Enter: Enter's code is sent");
        return this.keys([{ type: 'keyDown', value: keyCode(key) }, { type: 'keyUp', value: keyCode(key) }]);
      },
      type: (text) => this.keys([...text].flatMap((character) => [
        { type: 'keyDown', value: character }, { type: 'keyUp', value: character }])),
      // As puppeteer does over WebDriver BiDi: the browser's own insertion of text, no key.
      sendCharacter: (character) => this.evaluate((text) => document.execCommand('insertText', false, text), character),
    };
  }

  async select() {
    if (this.session.current !== this.handle) {
      await this.session.command('POST', '/window', { handle: this.handle });
      this.session.current = this.handle;
    }
  }

  async keys(actions) {
    await this.select();
    await this.session.command('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  }

  async goto(url) {
    await this.select();
    await this.session.command('POST', '/url', { url });
  }

  async setContent(html) {
    await this.goto(`data:text/html,${encodeURIComponent(html)}`);
  }

  async bringToFront() {
    await this.select();
  }

  // FN runs in the page with ARGS (JSON values); its result, awaited, comes back as JSON.
  async evaluate(fn, ...args) {
    await this.select();
    const script = `const done = arguments[arguments.length - 1];
      Promise.resolve().then(() => (${fn}).apply(null, ${JSON.stringify(args)}))
        .then((value) => done({ value: value === undefined ? null : value }),
              (error) => done({ error: String(error && error.stack || error) }));`;
    const result = await this.session.command('POST', '/execute/async', { script, args: [] });
    if (result.error) throw new Error(result.error);
    return result.value;
  }

  // The page's own size in its pixels: the window is sized so that the page gets it.
  async setViewport({ width, height, deviceScaleFactor = 1 }) {
    if (deviceScaleFactor !== 1) throw new Error("WebKit's driver cannot set the page's pixel ratio");
    await this.select();
    let rect = { width, height };
    for (let attempt = 0; attempt < 3; attempt++) {
      const set = await this.session.command('POST', '/window/rect', rect);
      if (set.width > rect.width || set.height > rect.height) {
        throw new Error(`WebKit's window is at least ${set.width}x${set.height}: the page cannot be ${width}x${height}`);
      }
      const inner = await this.evaluate(() => [window.innerWidth, window.innerHeight]);
      if (inner[0] === width && inner[1] === height) return;
      rect = { width: rect.width + width - inner[0], height: rect.height + height - inner[1] };
    }
    throw new Error(`WebKit's window would not give the page ${width}x${height}`);
  }

  async screenshot({ path: file }) {
    await this.select();
    fs.writeFileSync(file, Buffer.from(await this.session.command('GET', '/screenshot'), 'base64'));
  }

  async click(selector) {
    await this.select();
    const element = await this.session.command('POST', '/element', { using: 'css selector', value: selector });
    await this.session.command('POST', `/element/${Object.values(element)[0]}/click`, {});
  }

  // Called in the page as window[NAME](): the driver cannot be called from the page, so the
  // calls are counted there and FN is called here when the count has moved.
  async exposeFunction(name, fn) {
    await this.evaluate((n) => {
      window.recallCalls = 0;
      window[n] = () => { window.recallCalls += 1; };
    }, name);
    let seen = 0;
    this.watching = setInterval(() => {
      this.evaluate(() => window.recallCalls).then((count) => {
        if (count !== seen) {
          seen = count;
          fn();
        }
      }, () => {});
    }, 20);
  }

  on() {
    // No events of the page's loads, log or errors reach a WebDriver client.
  }

  browser() {
    return this.browserAdapter;
  }
}

// The page's log, which no WebDriver client is told of, kept in the page for the test to read.
function recordLog() {
  window.recallLog = [];
  for (const type of ['log', 'warn', 'error']) {
    const original = console[type];
    console[type] = (...args) => {
      window.recallLog.push(`${type}: ${args.map(String).join(' ')}`);
      original.apply(console, args);
    };
  }
}

// WebDriver has no way to run a script in a page before the page's own: a page that needs
// one is served instead, from the loopback, with the script put first into its head.
function serveWithScript(file, beforeLoad) {
  const directory = path.dirname(path.resolve(file));
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };
  const server = http.createServer((request, response) => {
    const name = path.normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    const served = path.join(directory, name);
    if (!served.startsWith(directory + path.sep) || !fs.existsSync(served) || !fs.statSync(served).isFile()) {
      response.writeHead(404).end();
      return;
    }
    let body = fs.readFileSync(served);
    if (served === path.resolve(file)) {
      body = body.toString('utf8').replace('<head>', `<head><script>(${recordLog})();(${beforeLoad})();</script>`);
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(served)] || 'application/octet-stream' });
    response.end(body);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    url: `http://127.0.0.1:${server.address().port}/${path.basename(file)}`, close: () => server.close(),
  })));
}

async function openInWebKit(PageUnderTest, file, { width, height, query, beforeLoad }) {
  const started = [];
  // However this process ends short of the stop, what it started goes with it (the display and
  // the driver, which takes its browser along).
  process.on('exit', () => started.forEach((child) => child.exitCode === null && child.kill('SIGKILL')));
  // A signal's default end runs no 'exit' handler: end by it through exit instead, with the
  // status its own end would give.
  for (const name of ['SIGTERM', 'SIGINT', 'SIGHUP']) {
    process.once(name, () => process.exit(128 + require('os').constants.signals[name]));
  }
  const server = beforeLoad ? await serveWithScript(file, beforeLoad) : null;
  const stop = async () => {
    if (server) server.close();
    for (const child of started.reverse()) {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        await new Promise((resolve) => {
          const timer = setTimeout(() => { child.kill('SIGKILL'); resolve(); }, 3000);
          child.on('exit', () => { clearTimeout(timer); resolve(); });
        });
      }
    }
  };
  try {
    const { process: xvfb, display } = await startDisplay();
    started.push(xvfb);
    const port = await freePort();
    const driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'],
      { env: { ...process.env, DISPLAY: display }, stdio: ['ignore', 'ignore', 'inherit'] });
    started.push(driver);
    const session = new WebKitSession(port);
    const deadline = Date.now() + 15000;
    for (;;) {
      try {
        await session.call('GET', '/status');
        break;
      } catch (error) {
        if (Date.now() > deadline) throw new Error(`WebKitWebDriver did not answer on port ${port}: ${error.message}`);
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
    }
    const made = await session.call('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: findMiniBrowser(), args: ['--automation'] } } },
    });
    session.id = made.sessionId;
    const browser = {
      close: async () => {
        await session.call('DELETE', `/session/${session.id}`).catch(() => {});
        await stop();
      },
      process: () => null,
      newPage: async () => {
        const opened = await session.command('POST', '/window/new', { type: 'tab' });
        return new WebKitPage(session, opened.handle, browser);
      },
    };
    const first = new WebKitPage(session, await session.command('GET', '/window'), browser);
    const self = new PageUnderTest(browser);
    self.page = first;
    self.requests = [];
    await first.setViewport({ width, height });
    const url = server ? server.url : /^https?:/.test(file) ? file : `file://${path.resolve(file)}`;
    await first.goto(`${url}${query}`);
    await self.waitFor('the emulator on the page', () => first.evaluate(() => !!window.recallPage));
    self.logLines = async () => (await first.evaluate(() => window.recallLog).catch(() => null)) ?? [];
    const close = self.close.bind(self);
    self.close = async () => {
      clearInterval(first.watching);
      await close();
    };
    return self;
  } catch (error) {
    await stop();
    throw error;
  }
}

module.exports = { openInWebKit };
