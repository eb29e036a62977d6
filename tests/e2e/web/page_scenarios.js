// The game on the page, played in headless Chromium. Usage:
//   node page_scenarios.js SCENARIO GAME_PAGE FAULT_PAGE
// The game draws random numbers: each scenario reads the list from the screen and types it
// back. The texts are the game's own, as every console shows them.
'use strict';

const { PageUnderTest } = require('./driver.js');

const [scenarioName, gamePage, faultPage] = process.argv.slice(2);

const firstLines = [
  'Enter the numbers shown without including the braces or thecommas.',
  'Press enter after each number.',
];
const anyKeyLine = 'Press any key to clear the screen and start entering the numbers.';
const prompt = 'Type a number.';
const complaint = 'A number is expected - try again';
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

async function clearAndWaitForPrompt(page, key = 'x') {
  await page.press(key);
  await page.row(0, prompt);
  await page.cursor('14,0');
}

async function expectEcho(page, y, text) {
  await page.row(y, prompt + text);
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

async function expectNothingToScrollBack(page) {
  const state = await page.state();
  if (state.history.length !== 0) await page.fail(`${state.history.length} rows to scroll back to`);
}

const scenarios = {
  async first_screen(page) {
    await awaitList(page);
    const state = await page.state();
    if (state.columns !== 80) await page.fail(`${state.columns} columns, not 80`);
    if (state.rows[0] !== firstLines[0] || state.rows[1] !== firstLines[1] ||
        !/^\{([1-9][0-9]?|100)\}$/.test(state.rows[2]) || state.rows[3] !== anyKeyLine ||
        !blankFrom(state, 4)) {
      await page.fail('the first screen is not the four lines of the game');
    }
    await page.cursor('0,4');
    await expectNothingToScrollBack(page);
  },

  // Everything the page loads is its own: its files, and the data it makes itself.
  async offline(page) {
    await awaitList(page);
    const foreign = page.requests.filter((url) => !/^(file|data|blob):/.test(url));
    if (foreign.length > 0) await page.fail(`the page fetched ${foreign.join(', ')}`);
    if (!page.requests.some((url) => url.endsWith('/recall.js'))) {
      await page.fail(`the game's script was not loaded: ${page.requests.join(', ')}`);
    }
  },

  // The clear leaves nothing to scroll back to, however long the game has been going: the rows
  // written before it, and those the screen scrolled up, are gone.
  async cleared_screen(page) {
    await awaitList(page);
    const numbers = await shownNumbers(page);
    await clearAndWaitForPrompt(page);
    for (let i = 0; i < 15; i++) {
      await page.type('a');
      await page.press('Enter');
      await page.row(2 * i + 2 > 24 ? 24 : 2 * i + 2, prompt);
    }
    await page.cursor('14,24');
    await expectNothingToScrollBack(page);
    await page.type(String(numbers[0]));
    await page.press('Enter');
    await page.waitForScreen('the list of round 2', (s) => listForm.test(s.rows[22]) &&
      s.rows[23] === anyKeyLine);
    await clearAndWaitForPrompt(page);
    const state = await page.state();
    if (!blankFrom(state, 1)) await page.fail('more than the prompt after the clear');
    await expectNothingToScrollBack(page);
  },

  async line_editing(page) {
    await awaitList(page);
    await clearAndWaitForPrompt(page);
    await page.type('12');
    await expectEcho(page, 0, '12');
    await page.cursor('16,0');
    await page.press('Backspace');
    await expectEcho(page, 0, '1');
    await page.cursor('15,0');
    await page.press('ArrowLeft');
    await expectEcho(page, 0, '');
    await page.cursor('14,0');
    // None of these has an effect at the start of the line.
    await page.press('Backspace', 'ArrowLeft', 'Tab', 'F1', 'ArrowUp', 'Home', 'Delete', 'Shift',
                     'Control');
    // Ctrl+Z types code 26, shown as its glyph.
    await page.page.keyboard.down('Control');
    await page.press('z');
    await page.page.keyboard.up('Control');
    await expectEcho(page, 0, '→');
    await page.cursor('15,0');
    await page.press('Backspace');
    await page.cursor('14,0');
    // The line stops at column 78: 64 characters after the prompt.
    await page.type('7'.repeat(70));
    await expectEcho(page, 0, '7'.repeat(64));
    await page.cursor('78,0');
    await page.press('Backspace');
    await page.cursor('77,0');
    await page.type('8');
    await expectEcho(page, 0, `${'7'.repeat(63)}8`);
    await page.press('NumpadEnter');
    await page.row(1, closing[0]);
    await page.row(2, closing[1]);
    await expectEnd(page, 0);
  },

  // Three rounds: the first typed back with Backspace, the second with Left and keypad Enter,
  // the third wrong; then the page's end, and a new game on a clean screen.
  async rounds_and_new_game(page) {
    await awaitList(page);
    const takeBack = [['Backspace', 'Enter'], ['ArrowLeft', 'NumpadEnter']];
    for (let round = 1; round <= 2; round++) {
      const numbers = await shownNumbers(page);
      if (numbers.length !== round) await page.fail(`round ${round} shows ${numbers.length} numbers`);
      await clearAndWaitForPrompt(page);
      const [eraser, enter] = takeBack[round - 1];
      for (const [y, number] of numbers.entries()) {
        await page.type(`${number}9`);
        await expectEcho(page, y, `${number}9`);
        await page.press(eraser);
        await expectEcho(page, y, String(number));
        await page.press(enter);
      }
      await page.row(round, allCorrect[0]);
      await page.row(round + 1, allCorrect[1]);
      await page.waitForScreen(`the list of round ${round + 1}`, (s) => listForm.test(s.rows[round + 2]));
      await page.row(round + 3, anyKeyLine);
    }
    const numbers = await shownNumbers(page);
    if (numbers.length !== 3) await page.fail(`round 3 shows ${numbers.length} numbers`);
    await clearAndWaitForPrompt(page);
    const answers = [numbers[0], numbers[1], aWrongNumber(numbers[2])];
    for (const number of answers) {
      await page.type(String(number));
      await page.press('Enter');
    }
    await expectScreen(page, 'the closing lines', [...answers.map((n) => prompt + n), ...closing]);
    await page.cursor('0,5');
    await expectEnd(page, 0);
    await page.page.screenshot({ path: `${process.env.RECALL_WEB_SHOTS || '.'}/web-ended.png` });
    await page.page.click('#new-game');
    await awaitList(page);
    await page.row(0, firstLines[0]);
    await page.cursor('0,4');
    await expectNothingToScrollBack(page);
    if (await page.shown('#ended-text') !== null) await page.fail('the end is still shown');
  },

  // Escape is a key like any other: it clears the list, and at the prompt it types code 27.
  async escape(page) {
    await awaitList(page);
    await clearAndWaitForPrompt(page, 'Escape');
    await page.press('Escape');
    await expectEcho(page, 0, '←');
    await page.press('Enter');
    await page.row(1, complaint);
  },

  // With its screen-reader mode on, the emulator keeps the screen's text in the page's
  // accessibility tree: the instructions and the list while they are shown.
  async screen_reader(page) {
    await awaitList(page);
    const numbers = await shownNumbers(page);
    const wanted = [firstLines[0], firstLines[1], `{${numbers[0]}}`, anyKeyLine];
    const names = await page.waitFor('the screen in the accessibility tree', async () => {
      const snapshot = await page.page.accessibility.snapshot({ interestingOnly: false });
      const found = [];
      const walk = (node) => {
        if (node.name) found.push(node.name.trim());
        (node.children || []).forEach(walk);
      };
      walk(snapshot);
      return wanted.every((line) => found.includes(line)) && found;
    });
    if (!names.some((name) => name === `{${numbers[0]}}`)) await page.fail('the list is not in the tree');
  },

  // On a window narrower than 80 columns the console keeps its 80 columns and the game's rows
  // stay whole: the font shrinks to fit them.
  async narrow_window(page) {
    await page.page.setViewport({ width: 480, height: 640 });
    await awaitList(page);
    const state = await page.state();
    if (state.columns !== 80 || state.rows[0] !== firstLines[0]) await page.fail('the rows were rewrapped');
    const fits = await page.page.evaluate(() => {
      const screen = document.querySelector('#console .xterm-screen');
      return screen.getBoundingClientRect().right <= window.innerWidth;
    });
    if (!fits) await page.fail('the console is wider than the window');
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

async function main() {
  const report = reports[scenarioName];
  const scenario = scenarios[scenarioName];
  if (!report && !scenario) {
    console.error(`no scenario ${scenarioName}: ${[...Object.keys(scenarios), ...Object.keys(reports)].join(' ')}`);
    process.exit(2);
  }
  const page = report ? await PageUnderTest.open(faultPage, { query: `?fail=${report.fail}` })
    : await PageUnderTest.open(gamePage);
  try {
    if (report) await playReport(page, report);
    else await scenario(page);
  } finally {
    await page.close();
  }
}

main().then(() => console.log(`1 passed, 0 failed: ${scenarioName}`), (error) => {
  console.log(`FAILED (${scenarioName}): ${error.message}`);
  console.log(`0 passed, 1 failed: ${scenarioName}`);
  process.exit(1);
});
