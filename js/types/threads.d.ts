// The package on WebAssembly threads: the same exports, the library's work shared by the module's
// workers. In Node and in cross-origin isolated pages; the ES module is ready once imported.

export * from './index';
