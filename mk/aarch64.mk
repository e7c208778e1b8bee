# aarch64, a host without the floating-point unit: the whole suite
# cross-built in Release (the aarch64 preset, build-aarch64) and run under
# qemu-user.

.PHONY: aarch64 test-aarch64 deps-aarch64 clean-aarch64

deps-aarch64:
	tools/install-deps.sh aarch64

# The tools first, then the configure: not side by side under make -j.
aarch64: deps-aarch64 ## the program for aarch64 alone, build-aarch64/tabrix [5 s]
	$(call preset_build,aarch64,tabrix)

test-aarch64: deps-aarch64 ## the whole suite cross-built for aarch64, under qemu-user [50 s]
	$(call workflow,aarch64)

clean: clean-aarch64
clean-aarch64:
	rm -rf build-aarch64
