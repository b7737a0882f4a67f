# Debian's interpreter, since it sees Debian's pytest. The modules load in any CPython 3.11.
PYTHON ?= /usr/bin/python3
FUZZ_SECONDS ?= 60

BUILD_PACKAGES := g++ meson ninja-build pkg-config python3-dev nettle-dev
FUZZ_PACKAGES := clang libclang-rt-14-dev python3-pytest
TEST_PACKAGES := python3-pytest python3-hypothesis python3-mesonpy python3-venv patchelf tshark \
                 clang-format
SOURCES := $(shell find runtime librpc tests fuzz -name '*.h' -o -name '*.cpp')

RUN := PYTHONPATH=$(CURDIR)/build/python $(PYTHON)
SANITIZE := -Db_sanitize=address,undefined -Doptimization=1 -Ddebug=true -Db_lto=false
CHECKS := -fno-sanitize-recover=all -D_GLIBCXX_ASSERTIONS

# $(call setup,folder,command): sets a folder up with a command of `meson setup`, and again from
# scratch when the command changes, since Meson never looks at it again. The folder keeps it.
define setup
	@mkdir -p $(1) && printf '%s\n' $(2) | cmp -s - $(1)/setup || { \
	  $(2) $(if $(wildcard $(1)/meson-private),--wipe) && printf '%s\n' $(2) > $(1)/setup; }
endef

# $(call build,folder,where to put the modules,options,further targets)
define build
	$(call setup,$(1),meson setup $(1) --prefix=$(CURDIR) -Dwerror=true \
	  -Dpython.platlibdir=$(CURDIR)/$(2) -Dpython.purelibdir=$(CURDIR)/$(2) $(3))
	ninja -C $(1) all $(4)
	@meson install -C $(1) --no-rebuild --quiet
endef

.PHONY: all sanitized fuzzer demo test bench fuzz format clean
.NOTPARALLEL:

all:
	@tools/need $(BUILD_PACKAGES)
	$(call build,build/release,build/python,,ntlm_values unknown_exceptions extra_types)

sanitized: all
	$(call build,build/sanitized,build/sanitized/python,$(SANITIZE) -Dcpp_args='$(CHECKS)')

fuzzer: all
	@tools/need $(FUZZ_PACKAGES)
	$(call setup,build/fuzzer,CXX=clang++ meson setup build/fuzzer -Dwerror=true -Dfuzzer=true \
	  $(SANITIZE) -Dcpp_args='$(CHECKS) -fsanitize=fuzzer-no-link')
	ninja -C build/fuzzer
	$(RUN) fuzz/seeds.py build/fuzzer/seeds

demo: all
	$(RUN) examples/print_document.py

# The interpreter is not built with the sanitizers, so their runtime is loaded first. It also never
# frees all of its own memory; the tests count the allocator's blocks instead.
test: sanitized fuzzer
	@tools/need $(TEST_PACKAGES)
	@clang-format --dry-run --Werror $(SOURCES)
	build/fuzzer/fuzz_decoders -seed=1 -runs=0 -verbosity=0 build/fuzzer/seeds
	LD_PRELOAD="$$(g++ -print-file-name=libasan.so) $$(g++ -print-file-name=libstdc++.so)" \
	  ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 PYTHONMALLOC=malloc \
	  PYTHONPATH=$(CURDIR)/build/sanitized/python $(PYTHON) -m pytest -q --capture=sys -m 'not release_only'
	$(RUN) -m pytest -q

bench: all
	$(RUN) bench/bench.py

fuzz: fuzzer
	@mkdir -p build/fuzzer/corpus
	cd build/fuzzer && ./fuzz_decoders -fork=$$(nproc) -ignore_timeouts=0 -ignore_ooms=0 -timeout=10 \
	  -malloc_limit_mb=256 -max_len=8192 -max_total_time=$(FUZZ_SECONDS) corpus seeds

format:
	@clang-format -i $(SOURCES)

clean:
	rm -rf build
