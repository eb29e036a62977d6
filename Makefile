# The two commands: `make play` and `make check`. Everything else is a step of one of them.
.PHONY: play check setup-build setup-check native test-native sanitize test-sanitize fuzz windows \
        test-windows bench clean

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60

play: setup-build
	cmake --preset native -DRECALL_TESTS=OFF >/dev/null
	cmake --build --preset native --target recall
	./build/native/recall

check: setup-check test-native test-sanitize fuzz test-windows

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
# made afresh for each run and with its wineserver stopped at the end, pass or fail. The tests in
# a console window of the game's own have a virtual display and a prefix of their own, which the
# tests start and stop themselves; stopped here too, in case the run was cut short.
windows:
	cmake --preset windows -DRECALL_TESTS=ON
	cmake --build --preset windows -j $(JOBS)

test-windows: windows
	./scripts/wine-prefix.sh --fresh
	ctest --preset windows -j $(JOBS); status=$$?; ./scripts/wine-prefix.sh --stop; \
	  ./scripts/wine-display.sh --stop; exit $$status

# The unit tests again, under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS)

test-sanitize: sanitize
	ctest --preset sanitize -j $(JOBS)

# Every fuzz target in turn, fed generated input from the seeds kept in the tree, sharing
# FUZZ_SECONDS among them; the corpora grow in build/fuzz/corpus/<name>/.
FUZZ_TARGETS := $(patsubst tests/fuzz/%_fuzz.cpp,fuzz_%,$(wildcard tests/fuzz/*_fuzz.cpp))

fuzz:
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS) --target $(FUZZ_TARGETS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) ./scripts/fuzz.sh build/fuzz

# The benchmarks, each figure beside a baseline measured in the same run; not part of check.
bench: setup-check
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS)
	./bench/run.sh build/bench

clean:
	rm -rf build
