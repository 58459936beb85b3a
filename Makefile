# KESTRAN: `make run` starts the program on the demo database, `make test`
# runs every test. Both install what a fresh Debian 12 machine lacks.
BUILD      := build
TESTBUILD  := build/test
BENCHBUILD := build/bench
FUZZBUILD  := build/fuzz
CLANGBUILD := build/clang
# postgresql-15 and postgresql-15-postgis-3: the server that the PostGIS tests
# start in a scratch folder of their own (the packages' own cluster is unused).
PACKAGES   := cmake g++ make pkg-config libncurses-dev libcairo2-dev libgtest-dev \
              libbenchmark-dev tmux fonts-dejavu-core clang libclang-rt-14-dev \
              libgdal-dev gdal-bin libgeos-dev libicu-dev libpq-dev clang-tidy-14 clang-format-14 \
              postgresql-15 postgresql-15-postgis-3
WERROR     := $(if $(CI),ON,OFF)
JOBS       := $(shell nproc 2>/dev/null || echo 2)
# make fuzz: seconds each fuzz target runs.
FUZZ_SECONDS := 60
FUZZ_TARGETS := record_sequential record_fixed number_text input_fields key_decoder utf8_input \
                device_list settings_file definition_file polygon_slot crs_file

.PHONY: all deps install run test unit e2e bench fuzz clang lint format clean

all: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRAN_TESTS=OFF -DKESTRAN_WERROR=$(WERROR) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target kestran kestran-gis kestran-draw

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing >/dev/null || exit 1; \
	  else \
	    echo "missing packages; as root run:"; echo "  apt-get update && apt-get install -y$$missing"; exit 1; \
	  fi; \
	fi

# Installs kestran, the GIS commands' program kestran-gis (in libexec/kestran),
# the drawing module kestran-draw.so (in lib/kestran) and the manual page under PREFIX (DESTDIR honoured).
PREFIX     ?= /usr/local
install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

run: all
	@if [ ! -d $(BUILD)/demo ]; then cp -r demo $(BUILD)/demo; fi
	cd $(BUILD)/demo && ../kestran

test: all
	cmake -S . -B $(TESTBUILD) -DCMAKE_BUILD_TYPE=Debug -DKESTRAN_SANITIZE=ON -DKESTRAN_WERROR=ON >/dev/null
	cmake --build $(TESTBUILD) -j $(JOBS)
	cd $(TESTBUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300
	KESTRAN_BIN=$(CURDIR)/$(BUILD)/kestran KESTRAN_TERMINAL_LOOK=$(CURDIR)/$(TESTBUILD)/kestran_terminal_look bash tests/e2e/run_all.sh

bench: deps
	cmake -S . -B $(BENCHBUILD) -DCMAKE_BUILD_TYPE=Release -DKESTRAN_TESTS=OFF -DKESTRAN_BENCH=ON >/dev/null
	cmake --build $(BENCHBUILD) -j $(JOBS) --target kestran_bench kestran kestran-gis kestran-draw kestran_bare_ncurses kestran_bare_gdal_read
	$(BENCHBUILD)/kestran_bench

# Each target fuzzes for FUZZ_SECONDS from its kept corpus (tests/fuzz/corpus)
# plus what earlier runs found (build/fuzz/corpus); a crash, a sanitizer
# report, a broken property or a hang is a finding, kept in build/fuzz/findings.
fuzz: deps
	cmake -S . -B $(FUZZBUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DKESTRAN_TESTS=OFF -DKESTRAN_FUZZ=ON >/dev/null
	cmake --build $(FUZZBUILD) -j $(JOBS) $(addprefix --target fuzz_,$(FUZZ_TARGETS))
	@failed=""; for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZBUILD)/corpus/$$t $(FUZZBUILD)/findings/$$t; \
	  echo "fuzzing $$t for $(FUZZ_SECONDS) s"; \
	  $(FUZZBUILD)/tests/fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 -print_final_stats=1 \
	    -artifact_prefix=$(FUZZBUILD)/findings/$$t/ $(FUZZBUILD)/corpus/$$t tests/fuzz/corpus/$$t \
	    >$(FUZZBUILD)/$$t.log 2>&1 || failed="$$failed $$t"; \
	  grep -E '^stat::number_of_executed_units' $(FUZZBUILD)/$$t.log || true; \
	done; \
	if [ -n "$$failed" ]; then echo "findings in:$$failed (logs in $(FUZZBUILD), inputs in $(FUZZBUILD)/findings)"; exit 1; fi

# Everything built with clang as well, warnings as errors, and its unit tests
# run (CI does this next to the GCC build of make test).
clang: deps
	cmake -S . -B $(CLANGBUILD) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++-14 -DKESTRAN_WERROR=ON >/dev/null
	cmake --build $(CLANGBUILD) -j $(JOBS)
	cd $(CLANGBUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

# clang-tidy over the sources (checks in .clang-tidy); any finding fails.
lint: deps
	cmake -S . -B $(CLANGBUILD) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++-14 -DKESTRAN_WERROR=ON >/dev/null
	tools/lint.sh $(CLANGBUILD) $(JOBS)

# Formats every source in place with .clang-format.
format: deps
	find src tests tools bench \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format-14 -i

clean:
	rm -rf $(BUILD)
