# The installed layout, for `cmake --install` under any prefix and for the Debian package
# (prefix /usr). Every folder is relative to the prefix, so an install with another
# --prefix keeps the same shape under it:
#   lib/glowgrid/       the programs, the board module and a link to the show library (the
#                       programs load both from beside themselves); bin/ links to the programs
#   share/glowgrid/     data/images.pak and flare2.jpg (glowgrid's working directory), the
#                       fonts' text art and the example show
#   share/doc/glowgrid/ README.md, hosting.md, the example config in examples/
# The config file and the systemd unit are placed at install time (packaging/).
# GNUInstallDirs gives a Debian build under /usr the multiarch library folder
# (lib/x86_64-linux-gnu) but not a cross build; a Debian cross build (cmake/toolchains/)
# gets its target's folder (lib/aarch64-linux-gnu) the same way.
if(GLOWGRID_DEBIAN_ARCH AND CMAKE_INSTALL_PREFIX MATCHES "^/usr/?$" AND NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR})
    set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries")
endif()
include(GNUInstallDirs)
set(GLOWGRID_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/glowgrid)
set(GLOWGRID_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/glowgrid)
set(GLOWGRID_INSTALL_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/glowgrid)
# How a program in the private folder finds the others, whatever the prefix.
file(RELATIVE_PATH GLOWGRID_DATA_FROM_PROGRAM /${GLOWGRID_INSTALL_LIBDIR} /${GLOWGRID_INSTALL_DATADIR})
file(RELATIVE_PATH GLOWGRID_DOCS_FROM_PROGRAM /${GLOWGRID_INSTALL_LIBDIR} /${GLOWGRID_INSTALL_DOCDIR})

# glowgrid_install_program(<target>): installs the program into the private folder and a
# relative link to it as bin/<target>.
function(glowgrid_install_program target)
    install(TARGETS ${target} RUNTIME DESTINATION ${GLOWGRID_INSTALL_LIBDIR})
    set(links ${PROJECT_BINARY_DIR}/install_links/bin)
    file(MAKE_DIRECTORY ${links})
    file(RELATIVE_PATH program_from_bin /${CMAKE_INSTALL_BINDIR} /${GLOWGRID_INSTALL_LIBDIR}/${target})
    file(CREATE_LINK ${program_from_bin} ${links}/${target} SYMBOLIC)
    install(FILES ${links}/${target} DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
