# 32-bit ARM with hardware floating point, ARMv7 and later (Raspberry Pi 2, and 3, 4,
# Zero 2 with a 32-bit system): cmake --preset package-armhf.
set(debian_cross_triplet arm-linux-gnueabihf)
set(debian_cross_arch armhf)
set(debian_cross_processor arm)
set(debian_cross_qemu qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
