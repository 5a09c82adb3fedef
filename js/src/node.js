// The package in Node, one thread: the module compiled and instantiated synchronously from the
// .wasm beside this file when the package is first required or imported.

import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import createCore from 'sdfgen-core-node';
import { bindCore } from './api.js';

// Debian's emscripten 3.1.6 fetches a file path by URL, which Node 18 and newer refuse: the bytes are given.
const core = {};
createCore(Object.assign(core, { wasmBinary: readFileSync(join(__dirname, 'sdfgen.wasm')) }));

export const { distanceField, TinySDF, memoryBytes } = bindCore(core, 1);
