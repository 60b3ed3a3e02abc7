# Thin wrapper over the CMake presets of CMakePresets.json: `make run` starts the demo, `make test`
# builds and runs every test. Each target first asks scripts/dependances.sh for what it needs.
#   make test PRESET=ci            the same suite, warnings as errors
#   make test PRESET=ci-sanitize   under the sanitizers, warnings as errors
# Each preset builds in the directory CMakePresets.json gives it.
PRESET ?= defaut
# The makes that CMake's builds run beneath this one do not say each directory they enter and
# leave (GNU make passes this on to them through the environment).
MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# The build directory of a preset, as CMakePresets.json names it (run once CMake is there).
DOSSIER = cmake -P cmake/dossier_preset.cmake

.PHONY: all run test test-sanitize bench clean

# Everything the preset builds: the programs, the tests, the benchmark.
all:
	scripts/dependances.sh construction tests
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET) -j $(JOBS)

# The demo: a scratch copy of exemple/donnee in essai/, never the shipped copy. Builds only the
# two programs it runs, so a C++ compiler and CMake are enough. Quietly: before the first prompt
# only the build's progress shows (CMake's errors and warnings still do), without the commands,
# the configuration's report or the directories of the nested makes. The answers may come from a
# pipe or a file: nothing before the demo reads standard input.
run:
	@scripts/dependances.sh construction
	@cmake --preset defaut >/dev/null
	@MAKEFLAGS=--no-print-directory cmake --build --preset programmes -j $(JOBS)
	@scripts/demo.sh "$$($(DOSSIER) defaut)"

# Every test, then the skipped ones with the reason each gave (ctest names them without it),
# read from the run's JUnit report in the build directory; the status is ctest's.
RAPPORT_TESTS = Testing/rapport-junit.xml
test: all
	ctest --preset $(PRESET) -j $(JOBS) --output-junit $(RAPPORT_TESTS); \
	statut=$$?; \
	scripts/tests-sautes.sh "$$($(DOSSIER) $(PRESET))/$(RAPPORT_TESTS)" || [ $$statut -ne 0 ] || statut=1; \
	exit $$statut

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize:
	$(MAKE) test PRESET=sanitize

# The whole-program benchmark (not a test): time, system calls and memory, against the floor.
bench:
	scripts/dependances.sh construction banc
	cmake --preset defaut
	cmake --build --preset banc -j $(JOBS)
	"$$($(DOSSIER) defaut)/bench/boutique-banc"

# Every preset's build directory but the fuzz preset's, which holds the fuzzer's corpus and
# findings.
clean:
	garde=$$($(DOSSIER) fuzz) && $(DOSSIER) | grep -vxF "$$garde" | xargs -r -d '\n' rm -rf
