// The page in a browser (headless Chromium, headless Firefox, or WebKitGTK under Xvfb), driven
// as a person plays it: keys typed on the keyboard, the screen read from the emulator's own
// buffer. Every wait is for something on the page, and a
// failed wait says what the screen showed.
'use strict';

const fs = require('fs');
const path = require('path');

const modules = process.env.RECALL_WEB_MODULES;
const puppeteer = modules ? require(path.join(modules, 'puppeteer-core')) : null;

const waitMilliseconds = 15000;

// A program: the variable's value, or the first of NAMES on the PATH.
function findProgram(variable, names, installedBy) {
  if (process.env[variable]) return process.env[variable];
  for (const directory of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of names) {
      const candidate = path.join(directory, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  throw new Error(`${names[0]} is not on the PATH (${installedBy}; or set ${variable})`);
}

function findChromium() {
  return findProgram('RECALL_CHROMIUM', ['chromium', 'chromium-browser'], 'scripts/setup.sh installs it');
}

// Headless Chromium, over a pipe (so that it ends with this process), through `driver` (a
// puppeteer-core of the caller's; by default the one of RECALL_WEB_MODULES).
function launchChromium({ driver = puppeteer, defaultViewport } = {}) {
  const args = ['--headless=new', '--disable-gpu', '--no-first-run', '--no-default-browser-check'];
  // Chromium's sandbox refuses to start as root, and only then is it turned off.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return driver.launch({
    executablePath: findChromium(), headless: true, args, pipe: true, defaultViewport,
  });
}

// Headless Firefox (Debian's ESR), driven over WebDriver BiDi. A new profile takes it a second
// longer to start than one it has run in: with RECALL_FIREFOX_PROFILE (a profile that
// `makeFirefoxProfile` has made), each browser starts in a copy of that one, removed at its end.
async function launchFirefox({ defaultViewport, userDataDir } = {}) {
  const template = process.env.RECALL_FIREFOX_PROFILE;
  let copy = userDataDir;
  if (!copy && template) {
    if (!fs.existsSync(path.join(template, 'prefs.js'))) {
      throw new Error(`no Firefox profile made in ${template} (web_firefox_profile makes it)`);
    }
    copy = fs.mkdtempSync(path.join(require('os').tmpdir(), 'recall-firefox-'));
    fs.cpSync(template, copy, { recursive: true, filter: (from) => !/(^|\/)(parent\.)?lock$/.test(from) });
  }
  const browser = await puppeteer.launch({
    browser: 'firefox', headless: true, defaultViewport, userDataDir: copy,
    // One content process: the page is one page of one site, and it starts sooner.
    extraPrefsFirefox: { 'dom.ipc.processCount': 1, 'fission.autostart': false },
    executablePath: findProgram('RECALL_FIREFOX', ['firefox-esr', 'firefox'], 'scripts/setup.sh installs it'),
  }).catch((error) => {
    if (copy !== userDataDir) fs.rmSync(copy, { recursive: true, force: true });
    throw error;
  });
  if (copy !== userDataDir) browser.profileCopy = copy;
  return browser;
}

// The profile that Firefox's tests start in copies of: Firefox run once in DIRECTORY, made anew.
async function makeFirefoxProfile(directory) {
  fs.rmSync(directory, { recursive: true, force: true });
  fs.mkdirSync(directory, { recursive: true });
  const browser = await launchFirefox({ userDataDir: directory });
  const page = await browser.newPage();
  await page.goto('about:blank');
  await browser.close();
}

// Keys whose names puppeteer-core's WebDriver BiDi keyboard (Firefox's) does not tell apart,
// as WebDriver's own key codes: it sends both Enter keys as the keypad's, and knows no
// "NumpadEnter" at all.
const bidiKeys = { Enter: '\uE006', NumpadEnter: '\uE007' };

// The engine a test plays in: RECALL_WEB_ENGINE, chromium unless set.
const engine = process.env.RECALL_WEB_ENGINE || 'chromium';

class PageUnderTest {
  // FILE is a path, opened as a file:// URL, or a URL as it is. BEFORE_LOAD, a function, runs in
  // the page before any of its own scripts.
  static async open(file, { width = 1024, height = 768, query = "", beforeLoad = null } = {}) {
    if (engine === 'webkit') {
      // eslint-disable-next-line global-require
      return require('./webkit_driver.js').openInWebKit(PageUnderTest, file, { width, height, query, beforeLoad });
    }
    const launch = { chromium: launchChromium, firefox: launchFirefox }[engine];
    if (!launch) throw new Error(`no browser engine '${engine}' (chromium, firefox, webkit)`);
    const browser = await launch({ defaultViewport: { width, height } });
    const self = new PageUnderTest(browser);
    try {
      self.page = await browser.newPage();
      self.requests = [];
      self.page.on('request', (request) => self.requests.push(request.url()));
      self.page.on('console', (message) => {
        // Over WebDriver BiDi an object logged is named only as a handle: its text is asked for.
        if (!message.text().includes('JSHandle@')) {
          self.log.push(`${message.type()}: ${message.text()}`);
          return;
        }
        Promise.all(message.args().map((arg) => arg.evaluate((value) => String(value))))
          .then((texts) => self.log.push(`${message.type()}: ${texts.join(' ')}`),
            () => self.log.push(`${message.type()}: ${message.text()}`));
      });
      self.page.on('pageerror', (error) => self.log.push(`page error: ${error.message}`));
      if (beforeLoad) await self.page.evaluateOnNewDocument(beforeLoad);
      const url = /^https?:/.test(file) ? file : `file://${path.resolve(file)}`;
      await self.page.goto(`${url}${query}`);
      await self.waitFor('the emulator on the page', () => self.page.evaluate(() => !!window.recallPage));
    } catch (error) {
      await self.close();
      throw error;
    }
    return self;
  }

  constructor(browser) {
    this.browser = browser;
    this.engine = engine;
    this.log = [];
  }

  // The page's log as far as the driver knows it.
  async logLines() {
    return this.log;
  }

  // The browser is asked to close, and killed by its pid if it has not (Firefox is given a
  // second and a half: it can take several over it, with nothing left to keep).
  async close() {
    const process = this.browser.process();
    let timer;
    const closed = this.browser.close().catch(() => {});
    await (this.engine !== 'firefox' ? closed : Promise.race([closed,
      new Promise((resolve) => { timer = setTimeout(resolve, 1500); })]));
    clearTimeout(timer);
    if (process && process.exitCode === null) {
      process.kill('SIGKILL');
      await new Promise((resolve) => { if (process.exitCode !== null || process.signalCode !== null) resolve(); else process.once('exit', resolve); });
    }
    if (this.browser.profileCopy) fs.rmSync(this.browser.profileCopy, { recursive: true, force: true });
  }

  // The screen: cursor, scrollback rows, screen rows (without trailing blanks).
  async state() {
    return this.page.evaluate(() => {
      const terminal = window.recallPage.terminal;
      const buffer = terminal.buffer.active;
      const line = (y) => (buffer.getLine(y)?.translateToString(true) ?? '').replace(/ +$/, '');
      const history = [];
      for (let y = 0; y < buffer.baseY; y++) history.push(line(y));
      const rows = [];
      for (let y = buffer.baseY; y < buffer.baseY + terminal.rows; y++) rows.push(line(y));
      return { cursor: `${buffer.cursorX},${buffer.cursorY}`, history, rows, columns: terminal.cols };
    });
  }

  async describe() {
    const state = await this.state().catch((error) => ({ error: error.message }));
    if (state.error) return `(the screen could not be read: ${state.error})`;
    const rows = state.rows.map((row, y) => `${String(y).padStart(2)}|${row}`).join('\n');
    return `---- screen, cursor ${state.cursor} ----\n${rows}\n` +
      `---- scrollback: ${state.history.length} rows ----\n${state.history.slice(-5).join('\n')}\n` +
      `---- page's log ----\n${(await this.logLines().catch(() => this.log)).join('\n')}`;
  }

  async waitFor(what, check) {
    const deadline = Date.now() + waitMilliseconds;
    let last;
    for (;;) {
      try {
        last = await check();
        if (last) return last;
      } catch (error) {
        last = error;
      }
      if (Date.now() > deadline) {
        throw new Error(`timed out waiting for ${what}\n${await this.describe()}`);
      }
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  }

  async waitForScreen(what, check) {
    return this.waitFor(what, async () => check(await this.state()));
  }

  row(y, text) {
    return this.waitForScreen(`row ${y} to read '${text}'`, (s) => s.rows[y] === text);
  }

  cursor(at) {
    return this.waitForScreen(`the cursor at ${at}`, (s) => s.cursor === at);
  }

  async fail(message) {
    throw new Error(`${message}\n${await this.describe()}`);
  }

  async type(text) {
    await this.page.keyboard.type(text);
  }

  async press(...keys) {
    for (const key of keys) {
      await this.page.keyboard.press(this.engine === 'firefox' ? bidiKeys[key] ?? key : key);
    }
  }

  // The page's own text outside the console (its end, its report link).
  async shown(selector) {
    return this.page.evaluate((s) => {
      const element = document.querySelector(s);
      return element && !element.closest('[hidden]') ? element.textContent : null;
    }, selector);
  }
}

module.exports = { PageUnderTest, launchChromium, makeFirefoxProfile, findProgram, engine };
