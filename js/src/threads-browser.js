// The package on WebAssembly threads in a cross-origin isolated page or worker: the module and its
// workers (one fewer than navigator.hardwareConcurrency) started before the module's importers run.

import createCore from 'sdfgen-core-threads-web';
import { bindCore } from './api.js';

if (typeof SharedArrayBuffer === 'undefined' || (typeof crossOriginIsolated !== 'undefined' && !crossOriginIsolated)) {
  throw new Error("sdfgen/threads: this page is not cross-origin isolated (it needs the headers Cross-Origin-Opener-Policy: same-origin and Cross-Origin-Embedder-Policy: require-corp); import 'sdfgen' for one thread");
}
const here = (file) => new URL(`./threads/${file}`, import.meta.url).href;
const response = await fetch(new URL('./sdfgen-threads.wasm', import.meta.url));
if (!response.ok) throw new Error(`sdfgen: cannot load sdfgen-threads.wasm: ${response.status} ${response.statusText}`);
const cores = Math.max(1, navigator.hardwareConcurrency || 1);
const core = await createCore({
  wasmBinary: new Uint8Array(await response.arrayBuffer()),
  sdfgenWorkers: Math.max(1, cores - 1),
  // The workers evaluate the glue again from its own file, and load theirs beside it.
  mainScriptUrlOrBlob: here('sdfgen_threads_web.js'),
  locateFile: (file) => here(file),
});

export const { distanceField, TinySDF, memoryBytes } = bindCore(core, cores);
