// The page in headless Chromium as one more console for the scenarios every terminal plays
// (tests/e2e/terminals/drivers/page.sh).
//
// Usage: node page_host.js PAGE STATE
//
// After every change on the page the screen is written to STATE in the form the terminal
// drivers read ("cursor X,Y", "size W H", "history N", the N scrollback rows, then the rows;
// by rename, so a reader never sees half of it), the page's word on the end to STATE.end, and
// its log to STATE.log. Lines on standard input are typed on the page's keyboard:
//   text HEX   the characters of the UTF-8 bytes HEX
//   key NAME   one key, by the names the terminal drivers take, or a character
'use strict';

const fs = require('fs');
const readline = require('readline');

const { PageUnderTest } = require('./driver.js');

const [pageFile, stateFile] = process.argv.slice(2);

// The keys by the terminals' names, as the page's keyboard has them.
const keys = {
  Enter: ['Enter'], KPEnter: ['NumpadEnter'], BSpace: ['Backspace'], Tab: ['Tab'],
  Escape: ['Escape'], Left: ['ArrowLeft'], Up: ['ArrowUp'], Home: ['Home'], DC: ['Delete'],
  F1: ['F1'], 'C-c': ['Control', 'c'], 'C-z': ['Control', 'z'], Shift: ['Shift'],
  Control: ['Control'],
};

function writeAtomically(file, text) {
  fs.writeFileSync(`${file}.part`, text);
  fs.renameSync(`${file}.part`, file);
}

async function main() {
  const page = await PageUnderTest.open(pageFile);
  let writing = Promise.resolve();
  let due = false;
  const changed = () => {
    if (due) return;
    due = true;
    writing = writing.then(async () => {
      due = false;
      const state = await page.state();
      writeAtomically(stateFile, [
        `cursor ${state.cursor}`, `size ${state.columns} ${state.rows.length}`,
        `history ${state.history.length}`, ...state.history, ...state.rows, '',
      ].join('\n'));
      const ended = await page.shown('#ended-text');
      if (ended !== null) {
        const offered = await page.shown('#new-game');
        writeAtomically(`${stateFile}.end`, `${ended}\n${offered === null ? '' : 'new game offered\n'}`);
      }
      fs.writeFileSync(`${stateFile}.log`, `${page.log.join('\n')}\n`);
    }).catch((error) => process.stderr.write(`page_host: ${error.stack}\n`));
  };
  await page.page.exposeFunction('recallHostChanged', changed);
  await page.page.evaluate(() => {
    const { terminal } = window.recallPage;
    const tell = () => window.recallHostChanged();
    terminal.onWriteParsed(tell);
    terminal.onCursorMove(tell);
    new MutationObserver(tell).observe(document.body,
      { subtree: true, childList: true, attributes: true, characterData: true });
  });
  changed();

  const stop = async () => {
    await page.close();
    process.exit(0);
  };
  process.on('SIGTERM', stop);
  let typing = Promise.resolve();
  const input = readline.createInterface({ input: process.stdin });
  input.on('line', (line) => {
    const [verb, word] = line.trim().split(/\s+/);
    typing = typing.then(async () => {
      if (verb === 'text') {
        await page.type(Buffer.from(word, 'hex').toString('utf8'));
      } else if (verb === 'key' && [...word].length === 1) {
        await page.press(word);
      } else if (verb === 'key' && word === 'Tab') {
        // Tab takes the focus out of the page's console (page_scenarios.js checks that): here,
        // where it is one more key that does nothing to the game, the player comes back.
        await page.press('Tab');
        await page.page.evaluate(() => window.recallPage.terminal.focus());
      } else if (verb === 'key' && keys[word]) {
        const [first, ...rest] = keys[word];
        if (rest.length === 0) {
          await page.press(first);
        } else {
          await page.page.keyboard.down(first);
          await page.press(...rest);
          await page.page.keyboard.up(first);
        }
      } else {
        throw new Error(`the page cannot be given '${line}'`);
      }
    }).catch(async (error) => {
      process.stderr.write(`page_host: ${error.message}\n`);
      await page.close();
      process.exit(2);
    });
  });
  input.on('close', () => typing.then(stop));
}

main().catch(async (error) => {
  process.stderr.write(`page_host: ${error.stack}\n`);
  process.exit(1);
});
