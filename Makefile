# Short commands for people; CMake does the building.
BUILD ?= build
JOBS ?= 2

.PHONY: all deps build test lint run bench fuzz deb screenshots clean

all: build

# The Debian packages that building and unit-testing need, where missing
# (scripts/deps.sh). `make test`, `make run`, `make bench` and `make deb`
# run it first; `make build` does not, so a rebuild never waits for apt.
deps:
	./scripts/deps.sh

# The program as shipped: a statically linked release build without the
# tests, the one `make run`, `cmake --install build` and `make bench` use.
# The tests build their own (scripts/test.sh, in build-test/).
# With Debian's hardening flags where dpkg-buildflags is there, as the
# package (packaging/buildflags.sh).
build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DHULLMON_TESTS=OFF -DHULLMON_STATIC=ON \
	    -DCMAKE_CXX_FLAGS="$$(packaging/buildflags.sh CXXFLAGS)" \
	    -DCMAKE_EXE_LINKER_FLAGS="$$(packaging/buildflags.sh LDFLAGS)"
	cmake --build $(BUILD) -j$(JOBS)

# scripts/test.sh installs what the tests need, then builds and runs them.
test:
	./scripts/test.sh

# scripts/lint.sh installs what its checks need, then runs them all: the
# C and C++ layout, a build with warnings as errors and clang-tidy,
# shellcheck, and Prettier, ESLint and tsc over the page's script. A
# finding fails.
lint:
	./scripts/lint.sh

# deps before build, also under make -j.
run: deps
	@$(MAKE) --no-print-directory build
	./scripts/run.sh $(BUILD)/hullmon

bench: deps
	@$(MAKE) --no-print-directory build
	BENCH_PROGRAM=$(abspath $(BUILD))/hullmon ./bench/run.sh

fuzz:
	./fuzz/run.sh

# The README's pictures of the page (docs/img/), made from the sandbox's
# sample containers in headless Chromium (scripts/screenshots.sh).
screenshots: deps
	@$(MAKE) --no-print-directory build
	./scripts/screenshots.sh $(BUILD)/hullmon

# The Debian package build-deb/hullmon_<version>_<arch>.deb: the same
# statically linked program, hardened with dpkg-buildflags' flags (from
# dpkg-dev), the servers' configurations and the guides (packaging/).
deb: deps
	./scripts/deps.sh dpkg-dev binutils gzip
	./packaging/deb.sh build-deb

clean:
	rm -rf $(BUILD)
