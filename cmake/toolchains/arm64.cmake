# 64-bit ARM (Raspberry Pi 3, 4, 5, Zero 2 with a 64-bit system): cmake --preset package-arm64.
set(debian_cross_triplet aarch64-linux-gnu)
set(debian_cross_arch arm64)
set(debian_cross_processor aarch64)
set(debian_cross_qemu qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
