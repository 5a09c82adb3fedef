// The module factory and the package's field maker, bundled by scripts/build.mjs for the parts
// timing of bench/parts.mjs, which calls the module's entry points one at a time, and for the
// tests that reach the module's memory.

export { default as createCore } from 'sdfgen-core';
export { fieldMaker } from '../src/field.js';
