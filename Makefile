# Front door: `make run` opens the editor, `make test` builds and runs every test.
SHELL := /bin/bash
.PHONY: all setup configure build test run selfcheck guide-pictures bench instrumented sanitize fuzz clean install uninstall

JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-bench
FUZZ_SECONDS ?= 30
# Fuzzers at once: at most four, each may take 2 GB.
FUZZ_JOBS ?= $(shell n=$(JOBS); echo $$(( n < 4 ? n : 4 )))
CMAKE_FLAGS ?=

all: build

setup:
	@scripts/setup-deps.sh

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) > /dev/null

build: configure
	@[ -f $(BUILD)/.ninja_log ] || echo "First build in $(BUILD): it takes about 11 minutes on 2 cores and 4 on 8; later builds only compile what changed."
	@cmake --build $(BUILD) -j $(JOBS)

# Runs the test shards, then counts every test from their reports. Shards wait
# on windows, timers and child programs much of the time, so twice as many run
# as there are processors (on 2 cores the plain tests took 160 s so, 225 s one
# per processor).
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 2 )))
define run_tests
	@rm -rf $(1)/test-results
	@cd $(1) && $(2) ctest --output-on-failure -j $(TEST_JOBS) --timeout $(3); status=$$?; \
		python3 $(CURDIR)/Tests/summary.py test-results $$status
endef

test: build
	$(call run_tests,$(BUILD),,600)

run: build
	@$(BUILD)/Sources/VintorPicture/vintorcraft-picture $(ARGS)

# The editor checks itself (--shot) on Qt's offscreen screen, 1440 x 900 points at
# scale 2, with fresh temporary home and XDG folders so the user's own are left
# alone; then the verdict judges the report against the known failures. The time
# limit only catches a run whose own watchdog failed.
SELFCHECK ?= $(BUILD)/selfcheck
SELFCHECK_LIMIT ?= 1320
# Native pictures made by the program's own saver, handed to the run as its samples.
SELFCHECK_SAMPLES ?= $(BUILD)/selfcheck-samples
# The scratch folders and the environment of a self-check run, shared by the
# full run and the guide's pictures.
SELFCHECK_SCRATCH = scratch=$$(mktemp -d); trap 'rm -rf "$$scratch"' EXIT; \
	mkdir -m 700 "$$scratch"/{home,config,data,cache,state,runtime}
SELFCHECK_ENV = env -u DISPLAY -u WAYLAND_DISPLAY -u LANGUAGE -u QT_STYLE_OVERRIDE -u QT_SCREEN_SCALE_FACTORS \
	-u QT_ENABLE_HIGHDPI_SCALING -u QT_FONT_DPI -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION \
	HOME="$$scratch/home" XDG_CONFIG_HOME="$$scratch/config" XDG_DATA_HOME="$$scratch/data" \
	XDG_CACHE_HOME="$$scratch/cache" XDG_STATE_HOME="$$scratch/state" XDG_RUNTIME_DIR="$$scratch/runtime" \
	LC_ALL=C.UTF-8 TZ=UTC QT_QPA_PLATFORMTHEME= QT_SCALE_FACTOR=2 \
	QT_QPA_PLATFORM="offscreen:configfile=$(CURDIR)/Tests/SelfCheck/offscreen-screen.json"
selfcheck: configure
	@cmake --build $(BUILD) -j $(JOBS) --target VintorPicture VintorSelfCheckSamples
	@rm -rf $(SELFCHECK) $(SELFCHECK_SAMPLES); mkdir -p $(SELFCHECK); \
	$(BUILD)/Tests/VintorSelfCheckSamples $(SELFCHECK_SAMPLES) || exit 1; \
	$(SELFCHECK_SCRATCH); \
	since=$$(date +%s); \
	$(SELFCHECK_ENV) \
		timeout --kill-after=30 $(SELFCHECK_LIMIT) $(BUILD)/Sources/VintorPicture/vintorcraft-picture --shot $(SELFCHECK) \
		$(SELFCHECK_SAMPLES)/layered-sample.vcpic $(SELFCHECK_SAMPLES)/styled-sample.vcpic; \
	status=$$?; \
	scripts/selfcheck-verdict $(SELFCHECK) $$status --since $$since

# The user guide's pictures of the real windows, made as the self-check runs,
# into GUIDE_PICTURES at VC_SHOT_SCALE pixels a point (3 unless set).
GUIDE_PICTURES ?= $(BUILD)/guide-pictures
guide-pictures: configure
	@cmake --build $(BUILD) -j $(JOBS) --target VintorPicture
	@rm -rf $(GUIDE_PICTURES); mkdir -p $(GUIDE_PICTURES); \
	$(SELFCHECK_SCRATCH); \
	$(SELFCHECK_ENV) PICTURE_SELFTEST_ONLY=guide \
		timeout --kill-after=30 $(SELFCHECK_LIMIT) $(BUILD)/Sources/VintorPicture/vintorcraft-picture --shot $(GUIDE_PICTURES); \
	status=$$?; \
	grep -E '^(ok|FAIL|      shot) ' $(GUIDE_PICTURES)/report.txt; \
	exit $$status

# The program, its desktop entry, icon and document types under PREFIX
# (DESTDIR stages them for a package).
PREFIX ?= /usr/local
install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

# Removes every file the last install wrote (under DESTDIR when it is set),
# then refreshes the desktop's caches.
uninstall:
	@set -u; manifest=$(BUILD)/install_manifest.txt; stage=$${DESTDIR:-}; \
	if [ ! -f "$$manifest" ]; then echo "Nothing to uninstall: $$manifest is missing."; exit 0; fi; \
	while IFS= read -r file <&3 || [ -n "$$file" ]; do \
		[ -n "$$file" ] || continue; \
		rm -fv -- "$$stage$$file"; \
		[ -z "$$stage" ] || continue; \
		case "$$file" in \
		*/mime/packages/*) command -v update-mime-database > /dev/null && update-mime-database "$${file%/packages/*}" || true ;; \
		*/applications/*.desktop) command -v update-desktop-database > /dev/null && update-desktop-database -q "$${file%/*}" || true ;; \
		*/icons/hicolor/*) command -v gtk-update-icon-cache > /dev/null && gtk-update-icon-cache -q -t -f "$${file%%/icons/hicolor/*}/icons/hicolor" || true ;; \
		esac; \
	done 3< "$$manifest"

# One instrumented build (clang, AddressSanitizer, UndefinedBehaviorSanitizer and
# fuzzing coverage) serves both the sanitized tests and the fuzz targets.
instrumented: setup
	@CC=clang CXX=clang++ cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
		-DVINTOR_SANITIZE=ON -DVINTOR_FUZZ=ON $(CMAKE_FLAGS) > /dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)

# The same tests with AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: instrumented
	$(call run_tests,$(ASAN_BUILD),ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1,900)

# Every fuzz target for a bounded time each, a few at once (each fuzzer is one process).
fuzz: instrumented
	@scripts/fuzz $(ASAN_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS)

bench: setup
	@scripts/setup-deps.sh libvips-dev libopencv-dev libopencv-contrib-dev libmagick++-dev libgmic-dev libmypaint-dev libpango1.0-dev libpotrace-dev python3-skimage zip unzip imagemagick gimp python3-psd-tools libraw-bin rawtherapee libvips-tools
	@cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVINTOR_BENCH=ON -DVINTOR_TESTS=OFF > /dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS)
	@python3 Bench/psd_fixtures.py $(BENCH_BUILD)/psd-fixtures
	@python3 Bench/run.py $(BENCH_BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD)
