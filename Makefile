# The two commands of the README: `make run` and `make test`.
JOBS ?= $(shell nproc)

.PHONY: run test deps build build-debug clean

run: build
	@if [ -x build/game/vusk ]; then cd build/game && ./vusk; \
	else echo "Built the platform layer; the game's main procedure does not exist yet."; fi

test: build
	ctest --preset release -j $(JOBS)

deps:
	@scripts/install-deps

build: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

build-debug: deps
	cmake --preset debug
	cmake --build --preset debug -j $(JOBS)

clean:
	rm -rf build build-debug
