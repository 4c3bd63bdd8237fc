# The two commands a fresh machine needs: `make demo` and `make test`.
PRESET ?= default
BUILD := build/$(PRESET)

.PHONY: deps configure build test demo asan fuzz clean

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

# Each fuzz target for FUZZ_SECONDS (make fuzz FUZZ_SECONDS=300).
FUZZ_SECONDS ?= 60
fuzz: deps
	@./fuzz/run.sh $(FUZZ_SECONDS)

clean:
	rm -rf build
