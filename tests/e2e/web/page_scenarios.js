// What only the page has, played in headless Chromium: its loads, its end and new game, pastes
// and a phone's keyboard, its accessibility tree, a narrow window, a browser that cannot make
// the game's instance, and its failure reports with their download. The
// scenarios that every console plays are ../terminals/scenarios.sh, which the page plays too.
// Usage:
//   node page_scenarios.js SCENARIO GAME_PAGE FAULT_PAGE
// The game draws random numbers: a scenario reads the list from the screen. The texts are the
// game's own, as every console shows them.
'use strict';

const fs = require('fs');
const http = require('http');
const path = require('path');

const { PageUnderTest } = require('./driver.js');

const [scenarioName, gamePage, faultPage] = process.argv.slice(2);

const firstLines = [
  'Enter the numbers shown without including the braces or thecommas.',
  'Press enter after each number.',
];
const anyKeyLine = 'Press any key to clear the screen and start entering the numbers.';
const prompt = 'Type a number.';
const allCorrect = ['You got all of the numbers correct.', 'I will now give you more numbers.'];
const closing = ['You did not get all of the numbers.', 'I will now quit.'];
const listForm = /^\{([1-9][0-9]?|100)(,([1-9][0-9]?|100))*\}$/;

const blankFrom = (state, y) => state.rows.slice(y).every((row) => row === '');
const aWrongNumber = (number) => (number % 100) + 1;

async function awaitList(page) {
  await page.waitForScreen('the invitation to press a key', (s) => s.rows.includes(anyKeyLine));
}

async function shownNumbers(page) {
  const state = await page.state();
  const lists = state.rows.filter((row) => listForm.test(row));
  return lists[lists.length - 1].slice(1, -1).split(',').map(Number);
}

async function clearAndWaitForPrompt(page) {
  await page.press('x');
  await page.row(0, prompt);
  await page.cursor('14,0');
}

// The page's word that the game has ended, outside the console, with its new game.
async function expectEnd(page, status) {
  const text = await page.waitFor('the page to say the game has ended', () => page.shown('#ended-text'));
  const expected = status === 0 ? 'The game has ended.' : `The game has ended (exit status ${status}).`;
  if (text !== expected) await page.fail(`the page says '${text}', not '${expected}'`);
  if (await page.shown('#new-game') === null) await page.fail('no new game offered');
}

async function expectScreen(page, what, lines) {
  await page.waitForScreen(what, (s) => lines.every((line, y) => s.rows[y] === line) &&
    blankFrom(s, lines.length));
}

// A paste into the console: the text copied in another page, pasted with Ctrl+V.
async function paste(page, text) {
  page.field ??= await textFieldPage(page);
  await page.field.copy(text);
  await backToConsole(page);
  await chord(page.page.keyboard, 'Control', 'v');
}

// A phone's keyboard: a key the browser names 229, and the change to the text area it makes.
async function phone(page, { insert, erase, lineBreak }) {
  await page.page.evaluate((change) => {
    const area = window.recallPage.terminal.textarea;
    const key = { key: 'Unidentified', keyCode: 229, bubbles: true, cancelable: true };
    area.dispatchEvent(new KeyboardEvent('keydown', key));
    if (change.insert) {
      area.value += change.insert;
      area.dispatchEvent(new InputEvent('input', { data: change.insert, inputType: 'insertText', bubbles: true }));
    } else if (change.erase) {
      area.value = area.value.slice(0, -1);
      area.dispatchEvent(new InputEvent('input', { inputType: 'deleteContentBackward', bubbles: true }));
    } else if (change.lineBreak) {
      area.dispatchEvent(new InputEvent('input', { inputType: 'insertLineBreak', bubbles: true }));
    }
    area.dispatchEvent(new KeyboardEvent('keyup', key));
  }, { insert, erase, lineBreak });
}

// A key held with a modifier, as the keyboard sends it.
async function chord(keyboard, modifier, key) {
  await keyboard.down(modifier);
  await keyboard.press(key);
  await keyboard.up(modifier);
}

// Another page of the same browser with a text field, the other end of the clipboard.
async function textFieldPage(page) {
  const other = await page.browser.newPage();
  await other.setContent('<!DOCTYPE html><title>field</title><textarea id="field"></textarea>');
  return {
    page: other,
    async copy(text) {
      await other.bringToFront();
      await other.evaluate((t) => { const f = document.getElementById('field'); f.value = t; f.focus(); }, text);
      await chord(other.keyboard, 'Control', 'a');
      await chord(other.keyboard, 'Control', 'c');
    },
    async paste() {
      await other.bringToFront();
      await other.evaluate(() => { const f = document.getElementById('field'); f.value = ''; f.focus(); });
      await chord(other.keyboard, 'Control', 'v');
      return other.evaluate(() => document.getElementById('field').value);
    },
  };
}

async function backToConsole(page) {
  await page.page.bringToFront();
  await page.page.evaluate(() => window.recallPage.terminal.focus());
}

// A number copied in the other page, pasted into the console by a chord of the keyboard.
async function pasteWith(page, field, number, [modifier, key]) {
  await field.copy(String(number));
  await backToConsole(page);
  await chord(page.page.keyboard, modifier, key);
}

// The same at a prompt that nothing has been typed after yet.
async function pasteAtThePrompt(page, field, number, keys) {
  await page.row(0, prompt);
  await page.cursor('14,0');
  await pasteWith(page, field, number, keys);
}

// Every text on the page that a screen reader can reach: text and form fields' values outside
// anything hidden from it (aria-hidden, hidden, not displayed), live regions included; and in
// an engine whose driver has it, the names in the browser's own accessibility tree.
async function readableTexts(page) {
  const texts = await page.page.evaluate(() => {
    const found = [];
    const walk = (node) => {
      if (node.nodeType === Node.TEXT_NODE) {
        if (node.textContent.trim()) found.push(node.textContent);
        return;
      }
      if (node.nodeType !== Node.ELEMENT_NODE || ['SCRIPT', 'STYLE'].includes(node.tagName)) return;
      if (node.getAttribute('aria-hidden') === 'true' || node.hidden) return;
      const style = getComputedStyle(node);
      if (style.display === 'none' || style.visibility === 'hidden') return;
      if ((node.tagName === 'TEXTAREA' || node.tagName === 'INPUT') && node.value) found.push(node.value);
      node.childNodes.forEach(walk);
    };
    walk(document.body);
    return found;
  });
  return texts.concat(await accessibilityNames(page) ?? []);
}

// The names and values in the browser's accessibility tree, where its driver can read it
// (Chromium's); null elsewhere.
async function accessibilityNames(page) {
  if (page.engine !== 'chromium') return null;
  const names = [];
  const walk = (node) => {
    if (node.name) names.push(node.name);
    if (node.value) names.push(String(node.value));
    (node.children || []).forEach(walk);
  };
  walk(await page.page.accessibility.snapshot({ interestingOnly: false }));
  return names;
}

// After the clear, nothing of the cleared screen is left where a screen reader can read it,
// and what is on the screen now is.
async function expectClearedForScreenReaders(page, cleared) {
  let texts;
  const now = await page.waitFor('the screen after the clear to be readable', async () => {
    const state = await page.state();
    texts = await readableTexts(page);
    const shown = state.rows.filter((row) => row !== '');
    return shown.every((row) => texts.some((text) => text.includes(row))) && state;
  });
  const gone = cleared.filter((row) => row !== '' && !now.rows.includes(row));
  const left = gone.filter((row) => texts.some((text) => text.includes(row)));
  if (left.length > 0) {
    const holding = texts.filter((text) => left.some((row) => text.includes(row)));
    await page.fail(`after the clear a screen reader can still read ${JSON.stringify(left)}, in ` +
      `${JSON.stringify(holding.map((text) => text.slice(0, 300)))}`);
  }
}

// The console as laid out once the page has drawn twice more (the emulator lays itself out
// again a frame after a change of its font): a cell's width, whether the console scrolls
// sideways, the page's width and the window's.
function consoleLayout(page) {
  return page.page.evaluate(() => new Promise((resolve) => {
    requestAnimationFrame(() => requestAnimationFrame(() => {
      const element = document.getElementById('console');
      resolve({
        cell: element.querySelector('.xterm-screen').getBoundingClientRect().width / 80,
        scrolls: element.scrollWidth > element.clientWidth,
        right: element.getBoundingClientRect().right,
        pageWidth: document.documentElement.scrollWidth,
        window: window.innerWidth,
      });
    }));
  }));
}

async function expectNothingToScrollBack(page) {
  const state = await page.state();
  if (state.history.length !== 0) await page.fail(`${state.history.length} rows to scroll back to`);
}

const scenarios = {
  // Everything the page loads is its own: its files, and the data it makes itself.
  async offline(page) {
    await awaitList(page);
    // What the driver saw (Firefox's tells nothing of file:// loads), and what the page did.
    const loaded = [...page.requests, ...await page.page.evaluate(() =>
      performance.getEntriesByType('resource').map((entry) => entry.name))];
    const foreign = loaded.filter((url) => !/^(file|data|blob):/.test(url));
    if (foreign.length > 0) await page.fail(`the page fetched ${foreign.join(', ')}`);
    if (!loaded.some((url) => url.startsWith('file:'))) {
      console.log(`${page.engine}: neither its driver nor the page tells of file:// loads, so the game's script is known to have run by its list alone`);
    } else if (!loaded.some((url) => url.endsWith('/recall.js'))) {
      await page.fail(`the game's script was not loaded: ${loaded.join(', ')}`);
    }
  },

  // The same page from a static server, here one on the loopback made by the test: every
  // request goes to that server and is answered from the page's directory, and the game plays.
  async static_server(page) {
    await awaitList(page);
    const foreign = page.requests.filter((url) => !url.startsWith(page.served.url) && !/^(data|blob):/.test(url));
    if (foreign.length > 0) await page.fail(`the page fetched ${foreign.join(', ')}`);
    if (page.notFound.length > 0) await page.fail(`not in the page's directory: ${page.notFound.join(', ')}`);
    // What the developer tools ask for: every source map a script names is served too.
    const asked = [...new Set([...page.requests, ...page.served.asked])];
    if (!asked.some((url) => url.endsWith('/recall.js'))) await page.fail(`the game's script was not asked for: ${asked.join(', ')}`);
    for (const script of asked.filter((url) => url.endsWith('.js'))) {
      const text = await (await fetch(script)).text();
      const named = /\/\/# sourceMappingURL=(\S+)\s*$/.exec(text);
      if (!named || named[1].startsWith('data:')) continue;
      const map = new URL(named[1], script).href;
      const response = await fetch(map);
      if (!response.ok) await page.fail(`${script} names its source map ${map}, which is not served (${response.status})`);
    }
    const numbers = await shownNumbers(page);
    await clearAndWaitForPrompt(page);
    await page.type(String(aWrongNumber(numbers[0])));
    await page.press('Enter');
    await page.row(2, closing[1]);
    await expectEnd(page, 0);
  },

  // The end: the closing lines stay on the console, the page says the game has ended (outside
  // the console) and offers a new game, which starts on a clean console, takes the keys and ends
  // in its turn.
  async new_game(page) {
    const playToTheEnd = async () => {
      const numbers = await shownNumbers(page);
      await clearAndWaitForPrompt(page);
      const wrong = aWrongNumber(numbers[0]);
      await page.type(String(wrong));
      await page.press('Enter');
      await expectScreen(page, 'the closing lines', [prompt + wrong, ...closing]);
      await page.cursor('0,3');
      await expectEnd(page, 0);
    };
    await awaitList(page);
    await playToTheEnd();
    await page.page.screenshot({ path: `${process.env.RECALL_WEB_SHOTS || '.'}/web-ended.png` });
    await page.page.click('#new-game');
    await awaitList(page);
    await page.row(0, firstLines[0]);
    await page.cursor('0,4');
    await expectNothingToScrollBack(page);
    if (await page.shown('#ended-text') !== null) await page.fail('the end is still shown');
    await playToTheEnd();
  },

  // Text the page cannot name a key for reaches the game as typed characters: a paste (lines
  // and all), and a phone's keyboard, whose keys come as key code 229 with the text put into
  // the emulator's text area, a Backspace as text taken out of it, an Enter as a line break.
  async paste_and_phone_keyboard(page) {
    await awaitList(page);
    let numbers = await shownNumbers(page);
    await phone(page, { insert: '7' });
    await page.row(0, prompt);
    await page.cursor('14,0');
    await phone(page, { insert: `${numbers[0]}9` });
    await page.row(0, `${prompt}${numbers[0]}9`);
    await phone(page, { erase: true });
    await page.row(0, `${prompt}${numbers[0]}`);
    await phone(page, { lineBreak: true });
    await page.row(1, allCorrect[0]);
    await page.waitForScreen('the list of round 2', (s) => listForm.test(s.rows[3]) &&
      s.rows[4] === anyKeyLine);
    numbers = await shownNumbers(page);
    await paste(page, 'x');
    await page.row(0, prompt);
    // One paste, two lines: the second answer wrong.
    const wrong = aWrongNumber(numbers[1]);
    await paste(page, `${numbers[0]}\r\n${wrong}\r\n`);
    await expectScreen(page, 'the closing lines',
      [prompt + numbers[0], prompt + wrong, ...closing]);
    await expectEnd(page, 0);
  },

  // With its screen-reader mode on, the emulator keeps the screen's text in the page's
  // accessibility tree: the instructions and the list while they are shown.
  async screen_reader(page) {
    await awaitList(page);
    const numbers = await shownNumbers(page);
    const wanted = [firstLines[0], firstLines[1], `{${numbers[0]}}`, anyKeyLine];
    // Where the driver cannot read the browser's tree, what the page gives it to build one.
    if (page.engine !== 'chromium') console.log(`${page.engine}: the accessibility tree read from the page's elements`);
    await page.waitFor('the screen in the accessibility tree', async () => {
      const texts = await accessibilityNames(page) ?? await readableTexts(page);
      return wanted.every((line) => texts.some((text) => text.trim() === line));
    });
  },

  // Text copied in another page pastes into the console with Ctrl+V, and with Shift+Insert
  // where the engine has that key for a paste; a selection on the console copies with Ctrl+C,
  // which then reaches the game as no key; and with nothing selected Ctrl+C is the game's
  // character 3, a key like any other at the invitation. All through the real keys and the
  // browser's own clipboard.
  async clipboard_keys(page) {
    const field = await textFieldPage(page);
    await backToConsole(page);
    await awaitList(page);
    let numbers = await shownNumbers(page);
    await chord(page.page.keyboard, 'Control', 'c');
    await pasteAtThePrompt(page, field, numbers[0], ['Control', 'v']);
    await page.row(0, prompt + numbers[0]);
    await page.press('Enter');
    await page.row(1, allCorrect[0]);
    await page.waitForScreen('the list of round 2', (s) => listForm.test(s.rows[3]) && s.rows[4] === anyKeyLine);
    numbers = await shownNumbers(page);
    const list = (await page.state()).rows[3];
    await page.page.evaluate(() => window.recallPage.terminal.selectLines(3, 3));
    await chord(page.page.keyboard, 'Control', 'c');
    const copied = await field.paste();
    if (copied.trim() !== list) await page.fail(`Ctrl+C copied ${JSON.stringify(copied)}, not the list ${list}`);
    await backToConsole(page);
    await page.page.evaluate(() => window.recallPage.terminal.clearSelection());
    // Had the copy reached the game, this key would be typed after the prompt.
    await page.press('x');
    await pasteAtThePrompt(page, field, numbers[0], ['Control', 'v']);
    await page.row(0, prompt + numbers[0]);
    await page.press('Enter');
    if (page.engine === 'webkit') {
      console.log('not checked in WebKit: Shift+Insert, which pastes in no text field of it');
      await page.type(String(numbers[1]));
    } else {
      await pasteWith(page, field, numbers[1], ['Shift', 'Insert']);
    }
    await page.row(1, prompt + numbers[1]);
    await page.press('Enter');
    await page.row(2, allCorrect[0]);
  },

  // After each clear, a screen reader finds nothing of the screen before it (the instructions,
  // the list, the invitation) in the emulator's live region, its accessibility tree or any other
  // element, while the screen after the clear is there to read. Three rounds, so that the lists
  // and texts of earlier rounds have had their chance to pile up.
  async cleared_for_screen_readers(page) {
    if (page.engine !== 'chromium') console.log(`${page.engine}: its driver reads no accessibility tree: the page's elements are read`);
    for (let round = 1; round <= 3; round++) {
      await page.waitForScreen(`the list of round ${round}`, (s) => s.rows.includes(anyKeyLine));
      const numbers = await shownNumbers(page);
      const cleared = (await page.state()).rows;
      await page.press('x');
      await page.row(0, prompt);
      await expectClearedForScreenReaders(page, cleared);
      for (const [y, number] of numbers.entries()) {
        await page.type(String(number));
        await page.press('Enter');
        await page.row(y + 1, y + 1 < numbers.length ? prompt : allCorrect[0]);
      }
    }
  },

  // The way out of the console: Tab and Shift+Tab take the focus out of it and give the game
  // no key, and the page says so beside the console, where a screen reader reads it with it.
  async keyboard_way_out(page) {
    await awaitList(page);
    // Something to take the focus on either side of the console, as a browser's own window
    // around the page would (a headless one has none, and may hand the focus straight back).
    await page.page.evaluate(() => {
      const consoleElement = document.getElementById('console');
      for (const [id, where] of [['before-console', 'beforebegin'], ['after-console', 'afterend']]) {
        const button = document.createElement('button');
        button.id = id;
        button.textContent = id;
        consoleElement.insertAdjacentElement(where, button);
      }
      window.tabsKept = 0;
      window.addEventListener('keydown', (event) => {
        if (event.key === 'Tab' && event.defaultPrevented) window.tabsKept += 1;
      });
    });
    const leave = async (to, ...keys) => {
      if (keys.length === 1) await page.press(keys[0]);
      else await chord(page.page.keyboard, ...keys);
      await page.waitFor(`${keys.join('+')} to take the focus to ${to}`, () =>
        page.page.evaluate((id) => document.activeElement?.id === id, to));
      const kept = await page.page.evaluate(() => window.tabsKept);
      if (kept > 0) await page.fail('the page kept Tab from the browser');
      await backToConsole(page);
    };
    await leave('after-console', 'Tab');
    await leave('before-console', 'Shift', 'Tab');
    // Had either reached the game as a key, the screen would be cleared by now, and this digit
    // typed after the prompt.
    await page.press('7');
    await page.row(0, prompt);
    await page.cursor('14,0');
    await page.type('1');
    await leave('after-console', 'Tab');
    await page.type('2');
    await page.row(0, `${prompt}12`);
    const described = await page.page.evaluate(() => {
      const id = window.recallPage.terminal.textarea.getAttribute('aria-describedby');
      const element = id && document.getElementById(id);
      return element && !element.closest('[hidden]') ? element.textContent : null;
    });
    if (!described || !/Tab/.test(described)) await page.fail(`the console's description says no way out: ${described}`);
  },

  // Text put into the page with no key event at all (as dictation, a panel of emoji or
  // characters, or an input method that commits without a key do) reaches the game as the
  // keys that type it, and leaves nothing behind in the emulator's text area.
  async text_without_keys(page) {
    await awaitList(page);
    const numbers = await shownNumbers(page);
    await page.page.keyboard.sendCharacter('x');
    await page.row(0, prompt);
    await page.cursor('14,0');
    for (const digit of `${numbers[0]}é`) await page.page.keyboard.sendCharacter(digit);
    await page.row(0, `${prompt}${numbers[0]}é`);
    // After a key that took the focus away, and so came up elsewhere.
    await page.press('Tab');
    await backToConsole(page);
    await page.page.keyboard.sendCharacter('5');
    await page.row(0, `${prompt}${numbers[0]}é5`);
    await page.press('Backspace');
    const left = await page.page.evaluate(() => window.recallPage.terminal.textarea.value);
    if (left !== '') await page.fail(`the emulator's text area holds ${JSON.stringify(left)}`);
    await page.press('Backspace');
    await page.row(0, `${prompt}${numbers[0]}`);
    await page.press('Enter');
    await page.row(1, allCorrect[0]);
  },

  // Zoom makes the text larger and the page does not take it back: at 200% and 400% (the
  // window as many times narrower in the page's pixels, each of them as many times larger) the
  // console's cells keep their size in the page's pixels, its rows stay whole, and where the
  // 80 columns do not fit it scrolls sideways, the page itself no wider than the window.
  async zoom(page) {
    await awaitList(page);
    const layout = () => consoleLayout(page);
    const normal = await layout();
    // WebKit's driver cannot zoom, nor set the page's pixel ratio: there the window only is
    // made as narrow, in the page's pixels, as the zoom would make it.
    // Its browser's window is never narrower than some 450 pixels: 400% is left out there.
    const ratio = (factor) => (page.engine === 'webkit' ? 1 : factor);
    if (page.engine === 'webkit') {
      console.log("webkit: its driver cannot zoom: the window is made as narrow as 200% would make it, at the same pixel ratio; 400% would need a window narrower than its browser's narrowest");
    }
    for (const factor of page.engine === 'webkit' ? [2] : [2, 4]) {
      await page.page.setViewport({ width: 1024 / factor, height: 768 / factor, deviceScaleFactor: ratio(factor) });
      const zoomed = await page.waitFor(`the page at ${factor * 100}%`, async () => {
        const now = await layout();
        return now.window === 1024 / factor && now;
      });
      if (Math.abs(zoomed.cell - normal.cell) > 0.01) {
        await page.fail(`at ${factor * 100}% a cell is ${zoomed.cell} pixels wide, not ${normal.cell}: the zoom was taken back`);
      }
      const state = await page.state();
      if (state.columns !== 80 || state.rows[0] !== firstLines[0]) await page.fail('the rows were rewrapped');
      if (80 * zoomed.cell > zoomed.window && !zoomed.scrolls) await page.fail('the console does not scroll sideways');
      if (zoomed.pageWidth > zoomed.window + 1) await page.fail(`the page is ${zoomed.pageWidth} pixels wide in a window of ${zoomed.window}`);
    }
  },

  // The private parts of the emulator that page.js reaches into are all there in the version
  // the lock file pins (an upgrade that loses one shows it here; bench/web_bench.js measures
  // what the write buffer's does for the echo).
  async emulator_hooks(page) {
    await awaitList(page);
    const missing = await page.page.evaluate(() => window.recallPage.missingEmulatorHooks?.() ?? ['missingEmulatorHooks']);
    if (missing.length > 0) await page.fail(`the emulator lacks what page.js relies on: ${missing.join(', ')}`);
  },

  // On a window narrower than 80 columns the console keeps its 80 columns, the game's rows stay
  // whole and the font its size: the console scrolls sideways, and the page itself does not.
  async narrow_window(page) {
    await awaitList(page);
    const wide = await consoleLayout(page);
    await page.page.setViewport({ width: 480, height: 640 });
    const narrow = await page.waitFor('the window to narrow', async () => {
      const now = await consoleLayout(page);
      return now.window === 480 && now;
    });
    const state = await page.state();
    if (state.columns !== 80 || state.rows[0] !== firstLines[0]) await page.fail('the rows were rewrapped');
    if (Math.abs(narrow.cell - wide.cell) > 0.01) {
      await page.fail(`the font changed with the window: a cell ${narrow.cell} wide, not ${wide.cell}`);
    }
    if (!narrow.scrolls || narrow.right > narrow.window || narrow.pageWidth > narrow.window) {
      await page.fail(`the console does not scroll sideways within the window: ${JSON.stringify(narrow)}`);
    }
  },

  // A browser that cannot make the game's instance (refusing its memory, say): none of the
  // game's code runs to report it, so the page says the game has ended, with status 1, and
  // its log says why; the console stays empty.
  async instance_refused(page) {
    await expectEnd(page, 1);
    await page.waitFor('the page to log why the game could not start', async () =>
      (await page.logLines()).some((line) => line.includes('the game could not start') && line.includes('refused on purpose')));
    if (!blankFrom(await page.state(), 0)) await page.fail('the console is not empty');
  },
};

// What a scenario opens the page with beyond the page itself.
const setUps = {
  instance_refused: {
    beforeLoad: () => {
      WebAssembly.Instance = function refuse() {
        throw new RangeError('WebAssembly.Instance(): refused on purpose');
      };
    },
  },
};

// The failure reports, on the page that fails on purpose: the report on the console, the
// pause, and the report file offered with the bytes a Windows console's game writes (CR LF).
const reports = {
  trap_report: { fail: 'trap', message: ['A machine-level exception occurred during execution of your program'] },
  memory_report: { fail: 'memory', message: ['Your program has run out of memory.', 'One moment please...'] },
};

async function playReport(page, { message }) {
  const lines = ['Failing now.', '', 'Fatal run-time error:', ...message, '', '', '', 'Press Enter...'];
  await expectScreen(page, 'the report and the pause', lines);
  await page.page.screenshot({ path: `${process.env.RECALL_WEB_SHOTS || '.'}/web-report.png` });
  const file = await page.waitFor('the report to download', () => page.page.evaluate(async () => {
    const link = document.getElementById('report-file');
    if (link.closest('[hidden]')) return null;
    const bytes = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
    return { name: link.download, bytes: Array.from(bytes) };
  }));
  const expected = `Fatal run-time error:\r\n${message.join('\r\n')}\r\n`;
  const got = Buffer.from(file.bytes).toString('latin1');
  if (file.name !== 'qx.err' || got !== expected) {
    await page.fail(`the download is ${file.name} with ${JSON.stringify(got)}, not ${JSON.stringify(expected)}`);
  }
  if (await page.shown('#ended-text') !== null) await page.fail('the game ended before the pause');
  await page.press('Enter');
  await expectEnd(page, 1);
}

// A static server of DIRECTORY on a free port of the loopback: its files as they are, a 404 for
// anything else (kept in `notFound`).
function serve(directory) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };
  const notFound = [];
  const asked = [];
  const server = http.createServer((request, response) => {
    asked.push(new URL(request.url, `http://${request.headers.host}`).href);
    const name = path.normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    const file = path.join(directory, name === '/' ? 'index.html' : name);
    if (!file.startsWith(directory + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      notFound.push(request.url);
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    url: `http://127.0.0.1:${server.address().port}/`, notFound, asked, close: () => server.close(),
  })));
}

async function main() {
  const report = reports[scenarioName];
  const scenario = scenarios[scenarioName];
  if (!report && !scenario) {
    console.error(`no scenario ${scenarioName}: ${[...Object.keys(scenarios), ...Object.keys(reports)].join(' ')}`);
    process.exit(2);
  }
  const server = scenarioName === 'static_server' ? await serve(path.dirname(gamePage)) : null;
  const page = report ? await PageUnderTest.open(faultPage, { query: `?fail=${report.fail}` })
    : await PageUnderTest.open(server ? `${server.url}index.html` : gamePage, setUps[scenarioName]);
  if (server) Object.assign(page, { served: server, notFound: server.notFound });
  try {
    if (report) await playReport(page, report);
    else await scenario(page);
  } finally {
    await page.close();
    if (server) server.close();
  }
}

main().then(() => console.log(`1 passed, 0 failed: ${scenarioName}`), (error) => {
  console.log(`FAILED (${scenarioName}): ${error.message}`);
  console.log(`0 passed, 1 failed: ${scenarioName}`);
  process.exit(1);
});
