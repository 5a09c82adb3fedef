# Set-up and everyday commands; the build itself is CMake's.
BUILD ?= build
JOBS ?= $(shell nproc)
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1
FUZZ_FLAGS ?=
CLANG_BUILD ?= build-clang
AARCH64_BUILD ?= build-aarch64
WASM_BUILD ?= build-wasm
# The npm package's emscripten build, dist/ and tarball.
NPM_BUILD ?= build-npm
# The Python module's virtual environment over Debian's python3 and NumPy, and its wheels.
PYTHON ?= /usr/bin/python3
PYTHON_BUILD ?= build-python
PIP_OFFLINE = --no-build-isolation --no-index
# ON makes every compiler warning an error, as CI builds; test-clang always does.
WERROR ?= OFF

.PHONY: all deps build demo test test-sanitize test-clang test-aarch64 wasm-core npm test-js bench-js bench bench-subpixel bench-cells bench-batch accuracy fuzz fuzz-png fuzz-api python python-wheel test-python bench-python docs clean

all: build

deps:
	@bash scripts/install-deps.sh build

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DSDFGEN_WERROR=$(WERROR)
	cmake --build $(BUILD) -j $(JOBS)

# Draws the sample glyph and turns it into a 64 x 64 distance field.
demo: build
	mkdir -p $(BUILD)/demo
	$(BUILD)/make_glyph $(BUILD)/demo/glyph.bmp 256
	$(BUILD)/sdfgen $(BUILD)/demo/glyph.bmp 4 $(BUILD)/demo/glyph_sdf.bmp 64 64 </dev/null
	@echo "Wrote $(BUILD)/demo/glyph_sdf.bmp"

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: deps
	cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=Debug -DSDFGEN_SANITIZE=ON -DSDFGEN_WERROR=$(WERROR)
	cmake --build $(BUILD)-sanitize -j $(JOBS)
	cd $(BUILD)-sanitize && ctest --output-on-failure -j $(JOBS)

# The whole project and suite built with clang++, warnings as errors.
test-clang:
	@bash scripts/install-deps.sh build clang
	cmake -S . -B $(CLANG_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ -DSDFGEN_WERROR=ON
	cmake --build $(CLANG_BUILD) -j $(JOBS)
	cd $(CLANG_BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole project and suite cross-compiled for aarch64 with Debian's cross compiler, the suite
# run under qemu-user; its fixed fields must hash as the x86-64 build's do.
test-aarch64:
	@bash scripts/install-deps.sh build aarch64
	cmake -S . -B $(AARCH64_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/aarch64-linux-gnu.cmake \
		-DSDFGEN_WERROR=$(WERROR)
	cmake --build $(AARCH64_BUILD) -j $(JOBS)
	cd $(AARCH64_BUILD) && ctest --output-on-failure -j $(JOBS)

# The library core for WebAssembly with Debian's emscripten, one thread, and its smoke test in
# Node against the native build's fields. Debian's emcc finds its acorn only through NODE_PATH.
wasm-core: export NODE_PATH := /usr/share/nodejs$(if $(NODE_PATH),:$(NODE_PATH))
wasm-core:
	@bash scripts/install-deps.sh wasm
	emcmake cmake -S wasm -B $(WASM_BUILD) -DCMAKE_BUILD_TYPE=Release -DSDFGEN_WERROR=$(WERROR)
	cmake --build $(WASM_BUILD) -j $(JOBS) --target sdfgen_core sdfgen_sse2_test
	cd $(WASM_BUILD) && ctest --output-on-failure

# The npm package: the core built for Node and browsers, one thread and threaded, by Debian's
# emscripten, bundled into js/dist/ with the package's code and packed by npm into
# $(NPM_BUILD)/sdfgen-VERSION.tgz, the .wasm inside.
npm: export NODE_PATH := /usr/share/nodejs$(if $(NODE_PATH),:$(NODE_PATH))
npm:
	@bash scripts/install-deps.sh wasm js
	emcmake cmake -S wasm -B $(NPM_BUILD) -DCMAKE_BUILD_TYPE=Release -DSDFGEN_WERROR=$(WERROR)
	cmake --build $(NPM_BUILD) -j $(JOBS) --target sdfgen_node sdfgen_web sdfgen_threads_node sdfgen_threads_web
	cd js && npm ci --no-audit --no-fund
	cd js && node scripts/build.mjs $(abspath $(NPM_BUILD))
	cd js && npm pack --pack-destination $(abspath $(NPM_BUILD))

# The package's tests in Node against the native tool's bytes, then in headless Chromium.
test-js: build npm
	@bash scripts/install-deps.sh chromium
	cd js && SDFGEN_TOOL=$(abspath $(BUILD))/sdfgen SDFGEN_TARBALL=$(abspath $(NPM_BUILD))/sdfgen-1.0.0.tgz node --test test/*.test.mjs

# Times the package against Mapbox's TinySDF on the same alpha at 256² and 1024² and per glyph at
# 24 and 48 px, in Node and then in headless Chromium; prints the ratios and the outline errors.
bench-js: npm
	@bash scripts/install-deps.sh chromium
	cd js && node bench/node.mjs
	cd js && node bench/chromium.mjs

# Times the transform against the per-pixel reference and OpenCV, then whole runs and the file
# formats against OpenCV's imread and imwrite, then the PNG encoder's settings against OpenCV's
# imencode, then the sub-pixel mode; prints the tables.
bench:
	@bash scripts/install-deps.sh build bench
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DSDFGEN_BENCH=ON -DSDFGEN_TESTS=OFF
	cmake --build $(BUILD)-bench -j $(JOBS) --target sdfgen_bench sdfgen_io_bench sdfgen_png_bench subpixel_bench
	$(BUILD)-bench/bench/sdfgen_bench
	$(BUILD)-bench/bench/sdfgen_io_bench
	$(BUILD)-bench/bench/sdfgen_png_bench
	$(BUILD)-bench/subpixel_bench

# Times glyphs of 16 to 1024 px and the sub-pixel mode on a 4096 x 4096 anti-aliased glyph against
# the default transform, then whole runs with their peak memory on reduced destinations of it and
# on noise.
bench-subpixel: build
	$(BUILD)/subpixel_bench

# Atlas cells shared among threads against one thread and against a call a cell.
bench-cells: build
	$(BUILD)/cells_bench

# Times 500 small PNG glyphs as single runs and as one --batch run, in both modes, on every core
# and on one (taskset); prints the ratios.
bench-batch: build
	bash bench/batch_bench.sh $(BUILD) 3

# Renders shapes of known distances, converts them with the tool in both modes and prints the
# error per shape class beside its limits, then the classes on ACCURACY_SEEDS more seeds, then
# FreeType's and Cairo's renders of glyphs and paths with the sub-pixel mode beside edtaa3 and
# FreeType's bitmap SDF.
ACCURACY_SEEDS ?= 8
accuracy:
	@bash scripts/install-deps.sh build accuracy
	$(MAKE) --no-print-directory build
	$(BUILD)/accuracy --tool $(BUILD)/sdfgen --seeds $(ACCURACY_SEEDS)

# Fuzzes the BMP reader for FUZZ_SECONDS with FUZZ_JOBS processes and any further libFuzzer
# FUZZ_FLAGS, keeping what it learns in $(FUZZ_BUILD)/corpus; inputs that fail are written to
# $(FUZZ_BUILD)/artifacts.
fuzz:
	@bash scripts/install-deps.sh build fuzz
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DSDFGEN_FUZZ=ON -DSDFGEN_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target bmp_fuzzer make_seeds
	rm -rf $(FUZZ_BUILD)/seeds
	$(FUZZ_BUILD)/fuzz/make_seeds $(FUZZ_BUILD)/seeds
	mkdir -p $(FUZZ_BUILD)/corpus $(FUZZ_BUILD)/artifacts
	cd $(FUZZ_BUILD) && ./fuzz/bmp_fuzzer -max_total_time=$(FUZZ_SECONDS) -max_len=65536 -rss_limit_mb=2048 \
		-timeout=10 -dict=$(CURDIR)/fuzz/bmp.dict -artifact_prefix=artifacts/ -print_final_stats=1 \
		$(if $(filter-out 1,$(FUZZ_JOBS)),-jobs=$(FUZZ_JOBS) -workers=$(FUZZ_JOBS)) $(FUZZ_FLAGS) corpus seeds

# The same for the PNG reader, with its corpus in $(FUZZ_BUILD)/png-corpus and its logs in
# $(FUZZ_BUILD)/png-run.
fuzz-png:
	@bash scripts/install-deps.sh build fuzz
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DSDFGEN_FUZZ=ON -DSDFGEN_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target png_fuzzer make_png_seeds
	rm -rf $(FUZZ_BUILD)/png-seeds
	$(FUZZ_BUILD)/fuzz/make_png_seeds $(FUZZ_BUILD)/png-seeds
	mkdir -p $(FUZZ_BUILD)/png-corpus $(FUZZ_BUILD)/png-run $(FUZZ_BUILD)/artifacts
	cd $(FUZZ_BUILD)/png-run && ../fuzz/png_fuzzer -max_total_time=$(FUZZ_SECONDS) -max_len=65536 -rss_limit_mb=2048 \
		-timeout=10 -artifact_prefix=../artifacts/png- -print_final_stats=1 \
		$(if $(filter-out 1,$(FUZZ_JOBS)),-jobs=$(FUZZ_JOBS) -workers=$(FUZZ_JOBS)) $(FUZZ_FLAGS) ../png-corpus ../png-seeds

# The same for the library's public functions, driven with random views and parameters, with its
# corpus in $(FUZZ_BUILD)/api-corpus.
fuzz-api:
	@bash scripts/install-deps.sh build fuzz
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DSDFGEN_FUZZ=ON -DSDFGEN_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target api_fuzzer make_api_seeds
	rm -rf $(FUZZ_BUILD)/api-seeds
	$(FUZZ_BUILD)/fuzz/make_api_seeds $(FUZZ_BUILD)/api-seeds
	mkdir -p $(FUZZ_BUILD)/api-corpus $(FUZZ_BUILD)/api-run $(FUZZ_BUILD)/artifacts
	cd $(FUZZ_BUILD)/api-run && ../fuzz/api_fuzzer -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -rss_limit_mb=2048 \
		-timeout=10 -artifact_prefix=../artifacts/api- -print_final_stats=1 \
		$(if $(filter-out 1,$(FUZZ_JOBS)),-jobs=$(FUZZ_JOBS) -workers=$(FUZZ_JOBS)) $(FUZZ_FLAGS) ../api-corpus ../api-seeds

# The Python module, built by meson-python with the library as a CMake subproject, installed by
# pip into a virtual environment that sees Debian's NumPy; no package index is used.
python:
	@bash scripts/install-deps.sh build python
	$(PYTHON) -m venv --system-site-packages $(PYTHON_BUILD)/venv
	$(PYTHON_BUILD)/venv/bin/pip install $(PIP_OFFLINE) ./python

# The module's wheel in $(PYTHON_BUILD)/wheels.
python-wheel:
	@bash scripts/install-deps.sh build python
	$(PYTHON) -m pip wheel $(PIP_OFFLINE) --no-deps -w $(PYTHON_BUILD)/wheels ./python

# The module's tests, run outside python/ so that the installed package is the one imported.
test-python: python
	$(PYTHON_BUILD)/venv/bin/python -m pytest -q -p no:cacheprovider python/tests

# The module on a 4096 x 4096 binary picture against SciPy's and OpenCV's distance transforms.
bench-python: python
	@bash scripts/install-deps.sh python-bench
	$(PYTHON_BUILD)/venv/bin/python python/bench/bench.py

# Redraws the README's pictures in docs/ with the tool and the example programs.
docs: build
	$(BUILD)/make_glyph docs/glyph.png 256
	$(BUILD)/sdfgen --no-pause docs/glyph.png 4 docs/glyph_sdf.png 32 32
	$(BUILD)/render_sdf docs/glyph_sdf.png docs/glyph_sdf_blocks.png 8 nearest
	$(BUILD)/render_sdf docs/glyph_sdf.png docs/glyph_sdf_cut.png 8
	$(BUILD)/sdfgen --no-pause docs/glyph.png 0.1 docs/glyph_small.png 32 32
	$(BUILD)/render_sdf docs/glyph_small.png docs/glyph_small_blocks.png 8 nearest
	for c in 1 4 12; do $(BUILD)/sdfgen --no-pause docs/glyph.png $$c docs/coefficient_$$c.png 64 64; done
	rm -f docs/glyph_small.png
	$(BUILD)/make_glyph --antialiased $(BUILD)/glyph_aa.png 32
	$(BUILD)/render_sdf $(BUILD)/glyph_aa.png docs/glyph_aa_blocks.png 8 nearest
	$(BUILD)/sdfgen --no-pause --threshold 128 $(BUILD)/glyph_aa.png 4 $(BUILD)/glyph_aa_threshold.png 32 32
	$(BUILD)/render_sdf $(BUILD)/glyph_aa_threshold.png docs/glyph_aa_threshold_cut.png 8
	$(BUILD)/sdfgen --no-pause --subpixel luma $(BUILD)/glyph_aa.png 4 $(BUILD)/glyph_aa_subpixel.png 32 32
	$(BUILD)/render_sdf $(BUILD)/glyph_aa_subpixel.png docs/glyph_aa_subpixel_cut.png 8

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize $(BUILD)-bench $(FUZZ_BUILD) $(CLANG_BUILD) $(AARCH64_BUILD) $(WASM_BUILD) \
		$(PYTHON_BUILD) python/.mesonpy-native-file.ini
