# Installation of the programs, their manual pages and the demo data; the Debian package. (The
# check of the manual pages is a test: tests/man.)
include(GNUInstallDirs)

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

# Manual pages, compressed as Debian wants them. The French page goes under man/fr/man1, and the
# same page under man/man1 so that `man boutique` finds it in the C locale too.
set(pages_manuel boutique.1 boutique-init.1)
find_program(GZIP_EXECUTABLE gzip)
set(pages_installees)
foreach(page ${pages_manuel})
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/man/${page})
  if(GZIP_EXECUTABLE)
    set(cible ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz)
    add_custom_command(
      OUTPUT ${cible}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
      COMMAND ${GZIP_EXECUTABLE} -9 -n -c ${source} > ${cible}
      DEPENDS ${source}
      VERBATIM)
    list(APPEND pages_installees ${cible})
  else()
    list(APPEND pages_installees ${source})
  endif()
endforeach()
add_custom_target(pages_manuel ALL DEPENDS ${pages_installees})
install(FILES ${pages_installees} DESTINATION ${CMAKE_INSTALL_MANDIR}/fr/man1)
install(FILES ${pages_installees} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The demo data, to copy into a working directory; never a password file.
install(FILES exemple/donnee/articles.txt exemple/donnee/client.txt
        DESTINATION ${CMAKE_INSTALL_DATADIR}/boutique/exemple/donnee)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: `cpack -G DEB` in the build directory.
set(CPACK_PACKAGE_NAME boutique)
set(CPACK_PACKAGE_VENDOR "boutique")
set(CPACK_PACKAGE_CONTACT "Responsable de la boutique <boutique@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Panier des clients et gestion de la boutique, en mode console")
set(CPACK_PACKAGE_DESCRIPTION
    "Programme en français pour une boutique dont les clients emportent leurs achats en\n\
véhicule : panier, limites de volume, de charge et de budget, cagnotte ; et, pour le\n\
responsable, catalogue, clients et mot de passe. Les données sont trois fichiers\n\
texte dans donnee/ sous le répertoire courant.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
