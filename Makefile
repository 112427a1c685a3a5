# The two commands of the README: `make run` and `make test`.
JOBS ?= $(shell nproc)

.PHONY: run test fuzz deps build build-debug clean

# The game reads and writes its files in its own directory.
run: build
	cd build/game && ./vusk

test: build
	ctest --preset release -j $(JOBS)
	JOBS=$(JOBS) scripts/check-sanitizers
	JOBS=$(JOBS) scripts/fuzz 5
	scripts/check-signals

# Each fuzz target for five minutes.
fuzz: deps
	JOBS=$(JOBS) scripts/fuzz 300

deps:
	@scripts/install-deps

build: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

build-debug: deps
	cmake --preset debug
	cmake --build --preset debug -j $(JOBS)

clean:
	rm -rf build build-debug build-tsan build-fuzz

.PHONY: bench
bench: build
	scripts/bench
