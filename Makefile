# Set-up and everyday commands; the build itself is CMake's.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps build demo test test-sanitize docs clean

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

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize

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
