# Set-up and everyday commands; the build itself is CMake's.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps build demo test test-sanitize bench clean

all: build

deps:
	@bash scripts/install-deps.sh build

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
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
	cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=Debug -DSDFGEN_SANITIZE=ON
	cmake --build $(BUILD)-sanitize -j $(JOBS)
	cd $(BUILD)-sanitize && ctest --output-on-failure -j $(JOBS)

# Times the transform against the per-pixel reference and OpenCV, and prints one table.
bench:
	@bash scripts/install-deps.sh build bench
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DSDFGEN_BENCH=ON -DSDFGEN_TESTS=OFF
	cmake --build $(BUILD)-bench -j $(JOBS) --target sdfgen_bench
	$(BUILD)-bench/bench/sdfgen_bench

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize $(BUILD)-bench
