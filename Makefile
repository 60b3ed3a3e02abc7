# Thin wrapper over CMake: `make run` starts the demo, `make test` builds and runs every test.
BUILD ?= build
BUILD_SAN ?= build-sanitize
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
WERROR ?= OFF

.PHONY: all run test test-sanitize bench dependances clean

all:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBOUTIQUE_WERROR=$(WERROR)
	cmake --build $(BUILD) -j $(JOBS)

# The demo: a scratch copy of exemple/donnee in essai/, never the shipped copy.
run: dependances all
	scripts/demo.sh $(BUILD)

# The whole-program benchmark (not a test): time, system calls and memory, against the floor.
bench: dependances all
	$(BUILD)/bench/boutique-banc

dependances:
	scripts/dependances.sh

test: dependances all
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: dependances
	cmake -S . -B $(BUILD_SAN) -DCMAKE_BUILD_TYPE=Debug -DBOUTIQUE_SANITIZE=ON -DBOUTIQUE_WERROR=$(WERROR)
	cmake --build $(BUILD_SAN) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --test-dir $(BUILD_SAN) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(BUILD_SAN)
