# The two commands: `make play` and `make check`. Everything else is a step of one of them.
.PHONY: play check setup-build setup-check lint native test-native sanitize test-sanitize fuzz \
        windows test-windows bench clean web test-web

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60

# Run as root in someone else's tree (`sudo make play`), what root made or rewrote in build/ is
# given back to the tree's owner before the game starts, built or not, as `make install` does.
play: setup-build
	cmake --preset native -DBUILD_TESTING=OFF >/dev/null && \
	  cmake --build --preset native --target recall; \
	  status=$$?; ./scripts/give-back.sh build; exit $$status
	./build/native/recall

check: setup-check lint test-native test-sanitize fuzz test-windows
check: test-libcxx test-install test-dist test-reproducible test-web

setup-build:
	@./scripts/setup.sh build

setup-check:
	@./scripts/setup.sh check

# The style of every C++ source and shell script, as the tools have it; first, being quick.
lint: setup-check
	./scripts/lint.sh

native:
	cmake --preset native -DBUILD_TESTING=ON
	cmake --build --preset native -j $(JOBS)

test-native: native
	ctest --preset native -j $(JOBS)

# The Windows build, cross-compiled with MinGW-w64; its tests run under Wine, in one Wine prefix
# made afresh for each run and with its wineserver stopped at the end, pass or fail. The tests in
# a console window of the game's own have a virtual display and a prefix of their own, which the
# tests start and stop themselves; stopped here too, in case the run was cut short.
windows:
	cmake --preset windows -DBUILD_TESTING=ON
	cmake --build --preset windows -j $(JOBS)

test-windows: windows
	./scripts/wine-prefix.sh --fresh
	ctest --preset windows -j $(JOBS); status=$$?; ./scripts/wine-prefix.sh --stop; \
	  ./scripts/wine-display.sh --stop; exit $$status

# The game on a page, built with Emscripten into build/web (open build/web/index.html); its
# tests play it in headless Chromium.
web:
	@./scripts/setup.sh web
	cmake --preset web >/dev/null
	cmake --build --preset web -j $(JOBS)

test-web: setup-check web
	ctest --preset web -j $(JOBS)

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
bench: setup-check web
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS)
	./bench/run.sh build/bench

clean:
	rm -rf build

# ---- The second toolchain, installing and packaging -------------------------------------------
.PHONY: libcxx test-libcxx install test-install dist setup-dist test-dist test-reproducible

# The game and its unit and contract tests built with clang++ and libc++, linked dynamically.
libcxx:
	cmake --preset libcxx
	cmake --build --preset libcxx -j $(JOBS)

test-libcxx: libcxx
	ctest --preset libcxx -j $(JOBS)
	readelf -d build/libcxx/recall | grep -q 'NEEDED.*\[libc++\.so\.1\]'
	! readelf -d build/libcxx/recall | grep -q 'NEEDED.*\[libstdc++'
	tests/release/play_round.sh build/libcxx/recall

# The native game, stripped, with its manual page and documents, under $(DESTDIR)$(PREFIX). A
# build tree already configured is used as it is, tests or none. Run as root in a tree that is
# someone else's (`sudo make install`), what root made or rewrote in the build tree (the game
# built there, ninja's logs, the manifest) is given back to the tree's owner, so that the
# owner's next build or install can write them again.
PREFIX ?= /usr/local
install: setup-build
	test -f build/native/CMakeCache.txt || cmake --preset native -DBUILD_TESTING=OFF >/dev/null
	cmake --build --preset native --target recall
	DESTDIR="$(DESTDIR)" cmake --install build/native --prefix "$(PREFIX)" --strip; \
	  status=$$?; ./scripts/give-back.sh build; exit $$status

test-install: native
	rm -rf build/install-test
	$(MAKE) --no-print-directory install DESTDIR=$(CURDIR)/build/install-test/default
	tests/release/check_install.sh build/install-test/default/usr/local build/native
	$(MAKE) --no-print-directory install DESTDIR=$(CURDIR)/build/install-test/opt PREFIX=/opt/recall
	tests/release/check_install.sh build/install-test/opt/opt/recall build/native

# The packages, in build/dist: the install tree of the native game as a tarball, the Debian
# package (built as Debian builds its own: its compiler flags, a dynamic link) and the zip for
# Windows, with their checksums in SHA256SUMS. Each from a build tree of its own without tests,
# so that making them takes only the compilers and Debian's packaging tools. The same sources
# give the same bytes, wherever, whenever and by whomever they are built: the time and zone in
# cmake/cpack-settings.cmake, the modes of what CPack writes itself from the umask here, and
# the owner of every member root, under fakeroot for anyone else (the archives record the
# packer's own user and group). The same bytes, that is, from the same toolchain: another
# Debian release's compilers give other bytes, and its Debian packages ask for its own C++
# library, newer than the oldest supported release has (oldest-release.sh says so at the end).
# Packages for every supported release are made on the oldest, Debian 12.
as_root = $(if $(filter 0,$(shell id -u)),,fakeroot)
debian_flags = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
dist: setup-dist
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target recall
	cmake --preset windows-release
	cmake --build --preset windows-release -j $(JOBS) --target recall
	cmake --preset debian \
	  -DCMAKE_CXX_FLAGS="$$($(debian_flags) CPPFLAGS) $$($(debian_flags) CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$($(debian_flags) LDFLAGS)"
	cmake --build --preset debian -j $(JOBS)
	rm -rf build/dist
	umask 022 && $(as_root) cpack --preset tgz
	umask 022 && $(as_root) cpack --preset deb
	umask 022 && $(as_root) cpack --preset zip
	rm -rf build/dist/_CPack_Packages
	cd build/dist && sha256sum recall* >SHA256SUMS
	$(MAKE) --no-print-directory dist-arm64
	ls -l build/dist
	./scripts/oldest-release.sh build/dist

setup-dist:
	@./scripts/setup.sh dist

test-dist: dist
	tests/release/check_packages.sh build/dist build/release build/windows-release

# `make dist` again in a copy of the sources at another path, later, under another time zone
# and umask (and, run as root, as another user), every file of its build/dist compared with
# this tree's, byte for byte; then, as root, `make install` there as root and again as the
# tree's owner.
test-reproducible: test-dist
	tests/release/check_second_clone.sh build/dist

# ---- The second architecture: arm64 ---------------------------------------------------------
.PHONY: arm64 test-arm64 dist-arm64 test-dist-arm64
check: test-arm64 test-dist-arm64

# Cross-built with Debian's aarch64 toolchain (cmake/aarch64-linux-gnu.cmake). Its tests run
# under qemu-user, each program started through the emulator: the unit and contract tests, the
# literal reader's exactness tables among them, and every terminal scenario in tmux. The other
# end-to-end tests start the game by itself and are not run here (see the arm64 test preset).
arm64:
	cmake --preset arm64 -DBUILD_TESTING=ON
	cmake --build --preset arm64 -j $(JOBS)

test-arm64: arm64
	ctest --preset arm64 -j $(JOBS)

# The arm64 packages beside the others in build/dist: the tarball of the arm64 game, built
# without its tests, and the Debian package, built as the amd64 one is with arm64's flags.
arm64_debian_flags = DEB_HOST_ARCH=arm64 $(debian_flags)
dist-arm64:
	cmake --preset arm64-release
	cmake --build --preset arm64-release -j $(JOBS) --target recall
	cmake --preset arm64-debian \
	  -DCMAKE_CXX_FLAGS="$$($(arm64_debian_flags) CPPFLAGS) $$($(arm64_debian_flags) CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$($(arm64_debian_flags) LDFLAGS)"
	cmake --build --preset arm64-debian -j $(JOBS)
	umask 022 && $(as_root) cpack --preset arm64-tgz
	umask 022 && $(as_root) cpack --preset arm64-deb
	rm -rf build/dist/_CPack_Packages
	cd build/dist && sha256sum recall* >SHA256SUMS

# The arm64 packages checked against the amd64 ones, which is why the whole of dist comes first.
test-dist-arm64: dist
	tests/release/check_arm64_packages.sh build/dist build/arm64-release

# ---- Every call failed in turn ----------------------------------------------------------------
.PHONY: fault-sweep-long

# The fault sweep's long form: every error of every kind of call, a fault signal and an ending
# signal, at every call the game reaches, in every way of playing. make check runs the first
# two errors of each kind and the fault signal (the faults_sweep_* tests).
fault-sweep-long: native
	python3 tests/e2e/faults/sweep.py build/native/tests/unit/posix/recall_dynamic_game \
	  build/native/tests/e2e/faults/librecall_fault_shim.so --long \
	  --modes pty no-ctty redirected --jobs $(JOBS)
