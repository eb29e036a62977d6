// The contract cases on their page in headless Chromium: opens the page with the cases'
// arguments, waits for the program to end on it, prints the cases' report (what the program
// wrote to its standard output, which the page logs line by line) and ends with their status.
//
// Usage: node run_contract_page.js PAGE [ARGUMENT...]   (RECALL_WEB_MODULES: the npm packages)
'use strict';

const { PageUnderTest } = require('../../e2e/web/driver.js');

const [file, ...programArguments] = process.argv.slice(2);
if (!file) {
  process.stderr.write('usage: run_contract_page.js PAGE [ARGUMENT...]\n');
  process.exit(2);
}

// The program's own output: the page gives its standard output to console.log, and so every
// line of the report is a log entry; everything else the page logged is the page's own.
function printReport(log) {
  const own = 'log: ';
  const pageLines = [];
  for (const entry of log) {
    if (entry.startsWith(own)) process.stdout.write(`${entry.slice(own.length)}\n`);
    else pageLines.push(entry);
  }
  if (pageLines.length > 0) process.stdout.write(`---- page's log ----\n${pageLines.join('\n')}\n`);
}

async function run() {
  const query = `?${programArguments.map((a) => `argument=${encodeURIComponent(a)}`).join('&')}`;
  const page = await PageUnderTest.open(file, { query });
  try {
    const status = await page.waitFor('the cases to end on the page', () =>
      page.page.evaluate(() => document.body.dataset.status ?? null));
    printReport(page.log);
    return Number(status);
  } catch (error) {
    printReport(page.log);
    process.stdout.write(`${error.message}\n`);
    return 1;
  } finally {
    await page.close();
  }
}

run().then((status) => process.exit(status), (error) => {
  process.stdout.write(`the page could not be run: ${error.stack || error}\n`);
  process.exit(1);
});
