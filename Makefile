# The two commands: `make play` and `make check`. Everything else is a step of one of them.
.PHONY: play check setup-build setup-check native test-native windows test-windows clean

JOBS ?= $(shell nproc 2>/dev/null || echo 2)

play: setup-build
	cmake --preset native -DRECALL_TESTS=OFF >/dev/null
	cmake --build --preset native --target recall
	./build/native/recall

check: setup-check test-native test-windows

setup-build:
	@./scripts/setup.sh build

setup-check:
	@./scripts/setup.sh check

native:
	cmake --preset native -DRECALL_TESTS=ON
	cmake --build --preset native -j $(JOBS)

test-native: native
	ctest --preset native -j $(JOBS)

# The Windows build, cross-compiled with MinGW-w64; its tests run under Wine, in one Wine prefix
# made afresh for each run and with its wineserver stopped at the end, pass or fail.
windows:
	cmake --preset windows -DRECALL_TESTS=ON
	cmake --build --preset windows -j $(JOBS)

test-windows: windows
	./scripts/wine-prefix.sh --fresh
	ctest --preset windows -j $(JOBS); status=$$?; ./scripts/wine-prefix.sh --stop; exit $$status

clean:
	rm -rf build
