# KESTRAN: `make run` starts the program on the demo database, `make test`
# runs every test. Both install what a fresh Debian 12 machine lacks.
BUILD      := build
TESTBUILD  := build/test
BENCHBUILD := build/bench
PACKAGES   := cmake g++ make pkg-config libncurses-dev libcairo2-dev libgtest-dev \
              libbenchmark-dev tmux fonts-dejavu-core
WERROR     := $(if $(CI),ON,OFF)
JOBS       := $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps run test unit e2e bench clean

all: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRAN_TESTS=OFF -DKESTRAN_WERROR=$(WERROR) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target kestran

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
	cmake --build $(BENCHBUILD) -j $(JOBS) --target kestran_bench
	$(BENCHBUILD)/kestran_bench

clean:
	rm -rf $(BUILD)
