// Builds the package's dist/ from emscripten's modules: node scripts/build.mjs WASM_BUILD_DIR.
// One .wasm serves Node and browsers (the two links give the same bytes, checked here); each
// entry point is one file of the glue and the package's code, bundled by esbuild.

import { build } from 'esbuild';
import { copyFileSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const wasmBuild = resolve(process.argv[2] || join(root, '..', 'build-wasm'));
const dist = join(root, 'dist');

// The one .wasm of a pair of links, which must be byte for byte the same.
function sameWasm(node, web, name) {
  const a = readFileSync(join(wasmBuild, `${node}.wasm`));
  const b = readFileSync(join(wasmBuild, `${web}.wasm`));
  if (!a.equals(b)) throw new Error(`${node}.wasm and ${web}.wasm differ: the package needs one module for both`);
  writeFileSync(join(dist, name), a);
}

// A bundle of `entry` with the glue of `node` or `web` under its alias.
async function bundle(entry, outfile, format, platform, aliases) {
  const alias = {};
  for (const [name, file] of Object.entries(aliases)) alias[name] = join(wasmBuild, `${file}.js`);
  await build({
    entryPoints: [join(root, 'src', entry)], outfile: join(dist, outfile), bundle: true, format, platform, alias,
    target: platform === 'node' ? 'node18' : 'es2022', legalComments: 'none', logLevel: 'warning',
    external: ['./threads/*'],
  });
}

rmSync(dist, { recursive: true, force: true });
mkdirSync(dist);
sameWasm('sdfgen_node', 'sdfgen_web', 'sdfgen.wasm');
await bundle('node.js', 'index.cjs', 'cjs', 'node', { 'sdfgen-core-node': 'sdfgen_node' });
await bundle('browser.js', 'browser.mjs', 'esm', 'browser', { 'sdfgen-core-web': 'sdfgen_web' });
// Node's ES module entry is the CommonJS one's exports, so that one module serves both.
writeFileSync(join(dist, 'index.mjs'),
  "import sdfgen from './index.cjs';\n\nexport const { distanceField, TinySDF, memoryBytes } = sdfgen;\nexport default sdfgen;\n");
copyFileSync(join(root, 'types', 'index.d.ts'), join(dist, 'index.d.ts'));

// The threaded modules: the glue and its worker kept as files, which each worker loads again.
mkdirSync(join(dist, 'threads'));
sameWasm('sdfgen_threads_node', 'sdfgen_threads_web', 'sdfgen-threads.wasm');
for (const name of ['sdfgen_threads_node', 'sdfgen_threads_web']) {
  for (const file of [`${name}.js`, `${name}.worker.js`]) copyFileSync(join(wasmBuild, file), join(dist, 'threads', file));
}
await bundle('threads-node.js', 'threads.cjs', 'cjs', 'node', {});
await bundle('threads-browser.js', 'threads.browser.mjs', 'esm', 'browser', { 'sdfgen-core-threads-web': 'sdfgen_threads_web' });
writeFileSync(join(dist, 'threads.mjs'),
  "import threads from './threads.cjs';\n\nexport const { distanceField, TinySDF, memoryBytes } = await threads.ready;\n");
copyFileSync(join(root, 'types', 'threads.d.ts'), join(dist, 'threads.d.ts'));

// For bench/parts.mjs and the tests, outside the package: the one-thread glue and the field maker,
// over the module of dist/sdfgen.wasm.
const benchBuilt = join(root, 'bench', 'built');
rmSync(benchBuilt, { recursive: true, force: true });
await build({
  entryPoints: [join(root, 'bench', 'core-entry.js')], outfile: join(benchBuilt, 'core.node.cjs'), bundle: true, format: 'cjs',
  platform: 'node', target: 'node18', alias: { 'sdfgen-core': join(wasmBuild, 'sdfgen_node.js') }, logLevel: 'warning',
});
await build({
  entryPoints: [join(root, 'bench', 'core-entry.js')], outfile: join(benchBuilt, 'core.web.mjs'), bundle: true, format: 'esm',
  platform: 'browser', target: 'es2022', alias: { 'sdfgen-core': join(wasmBuild, 'sdfgen_web.js') }, logLevel: 'warning',
});
console.log(`built ${dist}`);
