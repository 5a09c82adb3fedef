// The packed tarball as a project gets it: unpacked into node_modules with no network, its entry
// points found through the package's exports, the .wasm inside.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { distanceField } from '../dist/index.mjs';

const TARBALL = process.env.SDFGEN_TARBALL;

describe('the tarball', { skip: TARBALL && existsSync(TARBALL) ? false : 'no tarball: SDFGEN_TARBALL names the one make npm packs' }, () => {
  let project;

  before(() => {
    project = mkdtempSync(join(tmpdir(), 'sdfgen-package-'));
    mkdirSync(join(project, 'node_modules', 'sdfgen'), { recursive: true });
    execFileSync('tar', ['-xzf', TARBALL, '-C', join(project, 'node_modules', 'sdfgen'), '--strip-components=1']);
  });

  after(() => rmSync(project, { recursive: true, force: true }));

  // What `node` prints running `code` in the project, as CommonJS or as an ES module.
  const run = (code, module) => execFileSync('node', [...(module ? ['--input-type=module'] : []), '-e', code], { cwd: project }).toString().trim();

  const field = 'distanceField(new Uint8Array([0, 255, 255, 0, 9, 0]), 6, 1, { coefficient: 2, mode: \'subpixel\' }).data.join()';
  const expected = distanceField(new Uint8Array([0, 255, 255, 0, 9, 0]), 6, 1, { coefficient: 2, mode: 'subpixel' }).data.join();
  const cases = [
    ['require', `const { distanceField } = require('sdfgen'); console.log(${field})`, false],
    ['import', `import { distanceField } from 'sdfgen'; console.log(${field})`, true],
    ['import of the threads', `import { distanceField } from 'sdfgen/threads'; console.log(${field})`, true],
    ['require of the threads', `require('sdfgen/threads').ready.then(({ distanceField }) => console.log(${field}))`, false],
  ];
  for (const [name, code, module] of cases) {
    test(`${name} gives the field`, () => assert.equal(run(code, module), expected));
  }

  test('holds the .wasm, the declarations and the browsers\' entry points', () => {
    for (const file of ['dist/sdfgen.wasm', 'dist/sdfgen-threads.wasm', 'dist/index.d.ts', 'dist/threads.d.ts', 'dist/browser.mjs',
      'dist/threads.browser.mjs', 'dist/threads/sdfgen_threads_web.worker.js', 'README.md']) {
      assert.ok(existsSync(join(project, 'node_modules', 'sdfgen', file)), file);
    }
  });
});
