# make run   install what is missing, build, start the configurator (with the
#            device simulator when no USB serial adapter is attached)
# make test  install what is missing, build, run every test (GUI tests under Xvfb)
# make package  build, then the Debian package $(BUILD)/vx40-configurator_<version>_<arch>.deb
#               (cpack needs dpkg-shlibdeps: apt-get install dpkg-dev)

BUILD ?= build
JOBS ?= $(shell nproc)
# Tests run side by side: nearly all of them wait on a serial line at 115200
# baud, on device time-outs or on the window's timers (eight at a time kept
# two cores about a tenth busy), so more of them than cores keeps the run short.
TEST_JOBS ?= 8

.PHONY: all deps test-deps build run test package clean

all: build

deps:
	@scripts/install-deps.sh

test-deps:
	@scripts/install-deps.sh --test

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	scripts/run-with-simulator.sh $(BUILD)

test: test-deps build
	xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir $(BUILD) --output-on-failure -j $(TEST_JOBS)

package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
