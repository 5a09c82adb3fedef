// The package in Node on WebAssembly threads: `ready` resolves to the exports once the module's
// workers have started, one fewer than the cores, which the library's pool then runs on.

import { readFileSync } from 'node:fs';
import { cpus } from 'node:os';
import { join } from 'node:path';

import { bindCore } from './api.js';

// The glue stays a file of its own: each worker evaluates it again by its path.
const createCore = require('./threads/sdfgen_threads_node.js');

const cores = cpus().length || 1;
export const ready = createCore({
  wasmBinary: readFileSync(join(__dirname, 'sdfgen-threads.wasm')),
  sdfgenWorkers: Math.max(1, cores - 1),
}).then((core) => {
  // The workers must not keep Node running once its own work is done: each one the pool has
  // started is let go of, at the start and after every field.
  const release = () => {
    for (const worker of [...core.PThread.unusedWorkers, ...core.PThread.runningWorkers]) worker.unref();
  };
  release();
  return bindCore(core, cores, release);
});
