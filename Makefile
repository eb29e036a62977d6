# The two commands: `make play` and `make check`. Everything else is a step of one of them.
.PHONY: play check setup-build setup-check native test-native clean

JOBS ?= $(shell nproc 2>/dev/null || echo 2)

play: setup-build
	cmake --preset native -DRECALL_TESTS=OFF >/dev/null
	cmake --build --preset native --target recall
	./build/native/recall

check: setup-check test-native

setup-build:
	@./scripts/setup.sh build

setup-check:
	@./scripts/setup.sh check

native:
	cmake --preset native -DRECALL_TESTS=ON
	cmake --build --preset native -j $(JOBS)

test-native: native
	ctest --preset native -j $(JOBS)

clean:
	rm -rf build
