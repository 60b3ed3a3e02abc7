# Installation of the programs and the demo data; the Debian package. (The manual pages are made
# and installed by man/CMakeLists.txt, and checked by a test: tests/man.)

# Peak memory: linking the C++ runtime in keeps only the parts the program uses, instead of
# mapping the whole shared libstdc++ into every run. Not with the sanitizers, whose runtime
# expects the shared one.
if(NOT BOUTIQUE_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  foreach(programme boutique boutique-init)
    target_link_options(${programme} PRIVATE -static-libstdc++ -static-libgcc)
  endforeach()
endif()

# Every symbol bound at start: the loader's lazy binding saves the CPU registers on the stack at
# a library call's first use, and those may still hold bytes of a typed password.
foreach(programme boutique boutique-init)
  target_link_options(${programme} PRIVATE -Wl,-z,now)
endforeach()

install(TARGETS boutique boutique-init RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped installation (`cmake --install --strip`, and so the package) also drops the
# compilers' notes that Debian's own stripping drops: nothing runs them.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(programme boutique boutique-init)
      execute_process(
        COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${programme}\"
        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()")

# The demo data, to copy into a working directory; never a password file.
install(FILES exemple/donnee/articles.txt exemple/donnee/client.txt
        DESTINATION ${CMAKE_INSTALL_DATADIR}/boutique/exemple/donnee)
# The README and the pages of doc/ beside it, where its links lead.
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY doc/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/doc FILES_MATCHING PATTERN "*.md")

# What Debian wants beside any package's documentation: the licence, in its machine-readable
# form, and the changelog of a native package, compressed. The changelog's latest entry must be
# the version that project() gives; its entries are signed by the maintainer.
set(BOUTIQUE_MAINTENEUR "Responsable de la boutique <boutique@example.org>"
    CACHE STRING "Le responsable du paquet Debian : « Nom <adresse> »")
set(modele_changelog ${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian/changelog.in)
file(STRINGS ${modele_changelog} premiere_entree LIMIT_COUNT 1)
if(NOT premiere_entree MATCHES "^boutique \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR
    "cmake/debian/changelog.in : la dernière entrée doit être la version ${PROJECT_VERSION}")
endif()
configure_file(${modele_changelog} ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog @ONLY)
find_program(GZIP_EXECUTABLE gzip)
set(changelog ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz)
add_custom_command(
  OUTPUT ${changelog}
  COMMAND ${GZIP_EXECUTABLE} -9 -n -c ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog > ${changelog}
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog
  VERBATIM)
add_custom_target(changelog ALL DEPENDS ${changelog})
install(FILES cmake/debian/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: `cpack -G DEB` in the build directory.
set(CPACK_PACKAGE_NAME boutique)
set(CPACK_PACKAGE_VENDOR "boutique")
set(CPACK_PACKAGE_CONTACT "${BOUTIQUE_MAINTENEUR}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Panier des clients et gestion de la boutique, en mode console")
# Debian shows each line of the description within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "Programme en français pour une boutique dont les clients emportent leurs\n\
achats en véhicule : panier, limites de volume, de charge et de budget,\n\
cagnotte ; et, pour le responsable, catalogue, clients et mot de passe. Les\n\
données sont trois fichiers texte dans donnee/ sous le répertoire courant.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The package's dependencies as dpkg-shlibdeps finds them in the programs, and libpq5, which the
# programs load only when a shop is on a server (so dpkg-shlibdeps cannot see it), from its
# version 14 on: its pipeline mode (VERSION_LIBPQ_MIN).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libpq5 (>= 14)")
include(CPack)
