// The package in headless Chromium: the demo page draws glyphs with both drawers and magnifies
// them through their fields; its own checks (TinySDF's layout, the outline error against a 16
// times larger render, a flat heap), the threaded entry point's bytes, and a screenshot of the
// magnified glyphs against a reference picture.

import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import pngjs from 'pngjs';
import { chromium } from 'playwright-core';

import { serve } from '../demo/serve.mjs';

const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const REFERENCE = fileURLToPath(new URL('reference/demo_view.png', import.meta.url));
const PAGE = '/demo/?text=Sdf@g1&fontSize=24&radius=8&scale=6';

// The share of pixels whose largest channel difference passes `most`, and the mean difference.
function difference(a, b) {
  let over = 0, sum = 0;
  for (let i = 0; i < a.data.length; i += 4) {
    const d = Math.max(Math.abs(a.data[i] - b.data[i]), Math.abs(a.data[i + 1] - b.data[i + 1]), Math.abs(a.data[i + 2] - b.data[i + 2]));
    sum += d;
    if (d > 48) ++over;
  }
  const pixels = a.data.length / 4;
  return { over: over / pixels, mean: sum / pixels };
}

describe('in headless Chromium', { skip: existsSync(CHROMIUM) ? false : `no Chromium at ${CHROMIUM} (scripts/install-deps.sh chromium installs it)` }, () => {
  let server, browser, page, results;

  before(async () => {
    server = await serve(0);
    browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
    page = await browser.newPage({ viewport: { width: 900, height: 700 } });
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(`http://127.0.0.1:${server.address().port}${PAGE}`);
    await page.waitForFunction(() => window.sdfgenResults || document.readyState === 'complete' && window.sdfgenFailed, null,
      { timeout: 60000 }).catch(() => {});
    results = await page.evaluate(() => window.sdfgenResults);
    assert.ok(results, `the page did not finish: ${errors.join('; ')}`);
  });

  after(async () => {
    await browser?.close();
    server?.close();
  });

  test('the page is cross-origin isolated, its heap flat over 300 glyphs', () => {
    assert.equal(results.crossOriginIsolated, true);
    assert.equal(results.heapFlat, true);
  });

  test('every glyph has TinySDF\'s layout, and a field nearer the true outline', () => {
    assert.equal(results.glyphs.length, 6);
    for (const glyph of results.glyphs) {
      assert.ok(glyph.layoutSame, `${glyph.char}: layout`);
      assert.ok(glyph.ours.count > 50, `${glyph.char}: ${glyph.ours.count} pixels near the outline`);
      assert.ok(glyph.ours.mean < 0.12, `${glyph.char}: mean error ${glyph.ours.mean} px (TinySDF ${glyph.theirs.mean})`);
      assert.ok(glyph.ours.mean < glyph.theirs.mean / 2, `${glyph.char}: mean error ${glyph.ours.mean} px against TinySDF's ${glyph.theirs.mean}`);
    }
  });

  test('the page shows the drawer\'s default fit; every fit keeps TinySDF\'s layout and beats its outline', () => {
    assert.equal(results.fit, 'full');
    assert.deepEqual(results.fits.full, results.glyphs);
    // Every fit within the same bounds as the page's glyphs above: the full fit's means were 0.020
    // to 0.070 px, the edges fit's 0.031 to 0.071 px, TinySDF's 0.261 to 0.420 px.
    for (const fit of ['full', 'corners', 'edges']) {
      assert.equal(results.fits[fit].length, 6);
      for (const glyph of results.fits[fit]) {
        assert.ok(glyph.layoutSame, `${glyph.char}, ${fit}: layout`);
        assert.ok(glyph.ours.mean < 0.12, `${glyph.char}, ${fit}: mean error ${glyph.ours.mean} px (TinySDF ${glyph.theirs.mean})`);
        assert.ok(glyph.ours.mean < glyph.theirs.mean / 2, `${glyph.char}, ${fit}: mean error ${glyph.ours.mean} px against TinySDF's ${glyph.theirs.mean}`);
      }
    }
  });

  test('the threaded entry point gives the one-thread bytes', async () => {
    const same = await page.evaluate(async () => {
      const one = await import('../dist/browser.mjs');
      const threads = await import('../dist/threads.browser.mjs');
      const w = 300, h = 200, pixels = new Uint8Array(w * h);
      for (let y = 0; y < h; ++y) for (let x = 0; x < w; ++x) pixels[y * w + x] = Math.max(0, Math.min(255, 2000 - Math.hypot(x - 140.3, y - 90.6) * 25));
      const options = [{ coefficient: 6 }, { coefficient: 6, mode: 'subpixel' }, { coefficient: 3, mode: 'subpixel', depth: 16, destWidth: 150, destHeight: 100 },
        { coefficient: 6, mode: 'subpixel', fit: 'edges' }, { coefficient: 3, mode: 'subpixel', fit: 'edges', depth: 16, padding: 2 }];
      return options.map((o) => {
        const a = one.distanceField(pixels, w, h, o).data, b = threads.distanceField(pixels, w, h, { ...o, threads: 0 }).data;
        return a.length === b.length && a.every((v, i) => v === b[i]);
      });
    });
    assert.deepEqual(same, [true, true, true, true, true]);
  });

  test('the magnified glyphs look as the reference picture does', async () => {
    const shot = pngjs.PNG.sync.read(await page.locator('#view').screenshot());
    if (process.env.SDFGEN_UPDATE_REFERENCE || !existsSync(REFERENCE)) {
      writeFileSync(REFERENCE, pngjs.PNG.sync.write(shot));
      assert.ok(process.env.SDFGEN_UPDATE_REFERENCE, `no reference picture: wrote ${REFERENCE}; look at it and commit it`);
      return;
    }
    const reference = pngjs.PNG.sync.read(readFileSync(REFERENCE));
    assert.deepEqual([shot.width, shot.height], [reference.width, reference.height]);
    const { over, mean } = difference(shot, reference);
    assert.ok(over < 0.005 && mean < 2, `${(over * 100).toFixed(2)} % of pixels differ by more than 48, mean difference ${mean.toFixed(2)}`);
  });
});
