# make demo   install what is missing, build, run the main job on rigs/demo.json
# make test   install, build with AddressSanitizer and UBSan, run every test
JOBS ?= $(shell nproc)
BUILD_DIR ?= build
TEST_BUILD_DIR ?= build-asan
DEMO_RIG ?= rigs/demo.json

# The demo runs on the rig DEMO_RIG names (empty: on the host's own devices);
# one that does not exist stops make before anything is built.
ifneq ($(filter demo,$(MAKECMDGOALS)),)
ifneq ($(DEMO_RIG),)
ifeq ($(wildcard $(DEMO_RIG)),)
$(error DEMO_RIG=$(DEMO_RIG): no such rig file (DEMO_RIG= runs the demo on the host's own devices))
endif
endif
endif

.PHONY: all deps build demo test bench clean

all: build

deps:
	@scripts/install-deps

# The programs and what they load; the test suite is built by `make test`.
PROGRAMS = kiv_cli kivemu KIV kiv kiv_storelib
BENCHES = discovery_bench syslog_bench firmware_bench sg_bench rig_bench

build: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD_DIR) -j $(JOBS) --target $(PROGRAMS)

demo: build
	@scripts/demo $(BUILD_DIR) $(DEMO_RIG)

test: deps
	cmake -S . -B $(TEST_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIV_SANITIZE=ON
	cmake --build $(TEST_BUILD_DIR) -j $(JOBS)
	cd $(TEST_BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 300

bench: build
	cmake --build $(BUILD_DIR) -j $(JOBS) --target $(BENCHES)
	@for b in $(BUILD_DIR)/bench/*_bench; do [ -x "$$b" ] && "$$b"; done

clean:
	rm -rf $(BUILD_DIR) $(TEST_BUILD_DIR)
