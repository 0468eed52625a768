# Building for another Debian architecture on this one, with Debian's own cross
# compilers (crossbuild-essential-<arch>) and that architecture's -dev packages installed
# beside this machine's through multiarch (dpkg --add-architecture). The including file
# sets debian_cross_triplet (aarch64-linux-gnu), debian_cross_arch (arm64),
# debian_cross_processor and debian_cross_qemu (the qemu-user-static program).
#
# Libraries, headers and CMake packages are found in the multiarch folders of the target
# (/usr/lib/<triplet>, /usr/include/<triplet>), never this machine's. The programs the
# build runs of its own (the font, content and glow texture steps) are target programs
# too: they run through qemu-user-static, so a cross build needs no native build beside
# it and each step runs exactly the code that the package ships.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${debian_cross_processor})
set(CMAKE_LIBRARY_ARCHITECTURE ${debian_cross_triplet})
set(CMAKE_C_COMPILER ${debian_cross_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${debian_cross_triplet}-g++)

set(debian_cross_sysroot /usr/${debian_cross_triplet})
find_program(debian_cross_qemu_path ${debian_cross_qemu})
if(NOT debian_cross_qemu_path)
    message(FATAL_ERROR "${debian_cross_qemu} not found: the ${debian_cross_arch} build runs its own build "
        "steps through it; scripts/install-deps ${debian_cross_arch} installs it (qemu-user-static)")
endif()
# qemu runs a target program with this machine's root as the target's: the dynamic
# loader and the C library both come from libc6:<arch> (multiarch), which every -dev
# package above depends on. Not the cross sysroot's loader (qemu -L /usr/<triplet>): it
# comes from libc6-<arch>-cross, which may be another revision than the multiarch C
# library, and the two share private structures; mixed, the first thread a program
# starts loops for ever.
set(CMAKE_CROSSCOMPILING_EMULATOR ${debian_cross_qemu_path})

# pkg-config reads only the target's .pc files (and the architecture-independent ones).
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${debian_cross_triplet}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# The cross compiler's own sysroot and the shared root (where multiarch puts the -dev
# packages under /usr/lib/<triplet>); programs such as the compilers come from this machine.
set(CMAKE_FIND_ROOT_PATH ${debian_cross_sysroot} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The Debian architecture the package is built for: its Architecture field
# (packaging/), and its multiarch library folder under /usr (install_layout.cmake).
set(GLOWGRID_DEBIAN_ARCH ${debian_cross_arch})
