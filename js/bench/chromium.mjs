// make bench-js, in headless Chromium: serves the package, runs bench/index.html and prints its tables.

import { chromium } from 'playwright-core';

import { serve } from '../demo/serve.mjs';

const server = await serve(0);
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args: ['--no-sandbox'] });
try {
  const page = await browser.newPage();
  page.on('pageerror', (error) => console.error(`page: ${error.message}`));
  await page.goto(`http://127.0.0.1:${server.address().port}/bench/`);
  await page.waitForFunction(() => window.benchResult, null, { timeout: 280000 });
  console.log(await page.evaluate(() => window.benchResult));
} finally {
  await browser.close();
  server.close();
}
