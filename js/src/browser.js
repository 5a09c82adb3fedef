// The package in browsers and workers, one thread: the .wasm beside this module fetched and
// instantiated before the module's importers run.

import createCore from 'sdfgen-core-web';
import { bindCore } from './api.js';

const response = await fetch(new URL('./sdfgen.wasm', import.meta.url));
if (!response.ok) throw new Error(`sdfgen: cannot load sdfgen.wasm: ${response.status} ${response.statusText}`);
const core = await createCore({ wasmBinary: new Uint8Array(await response.arrayBuffer()) });

export const { distanceField, TinySDF, memoryBytes } = bindCore(core, 1);
