# The two commands a fresh machine needs: `make demo` and `make test`.
PRESET ?= default
BUILD := build/$(PRESET)

.PHONY: deps configure build test demo asan tsan fuzz follow-bench clean

deps:
	@./scripts/install-deps.sh

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET)

test: build
	@ctest --preset $(PRESET)

demo: build
	@./examples/demo.sh $(BUILD)

asan:
	@$(MAKE) --no-print-directory test PRESET=asan

tsan:
	@$(MAKE) --no-print-directory test PRESET=tsan

# Both score followers on the same generated performances, side by side (bench/follow_bench.cpp).
follow-bench: build
	@$(BUILD)/bench/follow_bench

# Each fuzz target for FUZZ_SECONDS (make fuzz FUZZ_SECONDS=300).
FUZZ_SECONDS ?= 60
fuzz: deps
	@./fuzz/run.sh $(FUZZ_SECONDS)

clean:
	rm -rf build
