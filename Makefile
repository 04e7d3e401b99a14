# make run   install what is missing, build, start the configurator (with the
#            device simulator when no USB serial adapter is attached)
# make test  install what is missing, build, run every test (GUI tests under Xvfb)
# make package  build, then the Debian package $(BUILD)/vx40-configurator_<version>_<arch>.deb
#               (cpack needs dpkg-shlibdeps: apt-get install dpkg-dev)

BUILD ?= build
JOBS ?= $(shell nproc)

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
	xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir $(BUILD) --output-on-failure -j 2

package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
