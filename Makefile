# The two commands of the README: `make run` and `make test`; and
# `make package`, the .deb.
JOBS ?= $(shell nproc)

.PHONY: run test package fuzz deps deps-game deps-package deps-web build build-game build-debug clean

# The game reads and writes its files in its own directory. A player needs
# no test tools: only the game, its replay player and its files are built.
run: build-game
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

deps-game:
	@scripts/install-deps game

deps-package:
	@scripts/install-deps package

deps-web:
	@scripts/install-deps web

build: deps
	cmake --preset release -DVUSK_REQUIRE_TESTS=ON
	cmake --build --preset release -j $(JOBS)

build-game: deps-game
	cmake --preset release -DVUSK_REQUIRE_TESTS=OFF
	cmake --build --preset release -j $(JOBS) --target vusk vusk-replay game_files

# build/package/vusk_VERSION_ARCH.deb: the game and its replay player.
package: deps-package
	cmake --preset release -DVUSK_REQUIRE_TESTS=OFF
	cmake --build --preset release -j $(JOBS) --target vusk vusk-replay game_files icons install_files
	cd build && cpack -G DEB

build-debug: deps
	cmake --preset debug -DVUSK_REQUIRE_TESTS=ON
	cmake --build --preset debug -j $(JOBS)

clean:
	rm -rf build build-debug build-tsan build-fuzz

.PHONY: bench bench-net
bench: build
	scripts/bench

# A network match's figures on loopback (docs/DEVELOPING.md).
bench-net: build
	scripts/bench-net

# The game as a web page in build-web/, and a server for it on this machine.
.PHONY: web web-serve bench-web
web: deps-web
	cmake --preset web
	cmake --build --preset web -j $(JOBS)

web-serve: web
	scripts/serve-web build-web 8000

bench-web: web build
	scripts/bench-web

# make test loads the page in a real browser too.
test: web
