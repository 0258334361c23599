# Desktop integration (menu entry, icons, AppStream data, manual pages) and the Debian packages.
#
#   quillmere          both programs, the program folder (artwork, samples), the desktop files
#   quillmere-legacy   the office module for legacy binary decks, with LibreOffice Impress
#
# cpack -G DEB in the build folder makes both; tests/packaging checks them.

set(QUILLMERE_APP_ID example.quillmere.Quillmere)
set(QUILLMERE_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)

# The menu entry, and the "Open With" entry for presentations (see the file: why it is a second one).
install(FILES ${QUILLMERE_PACKAGING_DIR}/${QUILLMERE_APP_ID}.desktop ${QUILLMERE_PACKAGING_DIR}/zz-quillmere-open-with.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT quillmere)
install(FILES ${QUILLMERE_PACKAGING_DIR}/${QUILLMERE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT quillmere)
install(DIRECTORY ${QUILLMERE_PACKAGING_DIR}/icons/hicolor
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons COMPONENT quillmere)

# Manual pages and the Debian changelog are installed compressed, as Debian has them.
find_program(QUILLMERE_GZIP gzip REQUIRED)
set(QUILLMERE_MAN_PAGES ${CMAKE_SOURCE_DIR}/man/quillmere.1 ${CMAKE_SOURCE_DIR}/man/quillmere-batch.1)
set(compressed)
foreach(source ${QUILLMERE_MAN_PAGES} ${QUILLMERE_PACKAGING_DIR}/changelog)
    get_filename_component(name ${source} NAME)
    set(copy ${CMAKE_BINARY_DIR}/packaging/${name})
    add_custom_command(OUTPUT ${copy}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
        COMMAND ${QUILLMERE_GZIP} -9nf ${copy}
        DEPENDS ${source}
        COMMENT "Compressing ${name}"
        VERBATIM)
    list(APPEND compressed ${copy}.gz)
endforeach()
add_custom_target(quillmere_compressed_docs ALL DEPENDS ${compressed})

# Everything the install rules take from the build tree, so everything `cpack` packs: scripts/run
# builds it, and `cpack -G DEB` in the build folder works after it.
add_custom_target(quillmere_installed_parts)
add_dependencies(quillmere_installed_parts quillmere quillmere-batch quillmere_compressed_docs)
if(TARGET quillmere-office)
    add_dependencies(quillmere_installed_parts quillmere-office)
endif()
install(FILES ${CMAKE_BINARY_DIR}/packaging/quillmere.1.gz ${CMAKE_BINARY_DIR}/packaging/quillmere-batch.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT quillmere)
install(FILES ${QUILLMERE_PACKAGING_DIR}/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/quillmere COMPONENT quillmere)
if(TARGET quillmere-office)
    install(FILES ${QUILLMERE_PACKAGING_DIR}/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/quillmere-legacy COMPONENT legacy)
    # Why lintian's remark about the office module's search path does not apply (see the file).
    install(FILES ${QUILLMERE_PACKAGING_DIR}/quillmere-legacy.lintian-overrides
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME quillmere-legacy COMPONENT legacy)
endif()

# The Debian packages.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmere)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quillmere developers")
set(CPACK_PACKAGE_CONTACT "Quillmere support <support@quillmere.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL quillmere)
if(TARGET quillmere-office)
    list(APPEND CPACK_COMPONENTS_ALL legacy)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://quillmere.example/)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Depends: the shared libraries the binaries link, as dpkg-shlibdeps finds them, plus what is
# loaded by name: the window's fonts, libgsf, the office.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_QUILLMERE_PACKAGE_NAME quillmere)
# libgsf is loaded by name when the first 97-2003 deck is opened: its package, found from the library.
get_filename_component(gsfRuntime "${QM_GSF_LINK_LIBRARY}" REALPATH)
execute_process(COMMAND dpkg-query -S "${gsfRuntime}" OUTPUT_VARIABLE gsfOwner ERROR_QUIET)
string(REGEX MATCH "^[^:]+" gsfPackage "${gsfOwner}")
if(NOT gsfPackage)
    set(gsfPackage libgsf-1-114)
endif()
set(CPACK_DEBIAN_QUILLMERE_PACKAGE_DEPENDS "fonts-liberation, ${gsfPackage}")
set(CPACK_DEBIAN_QUILLMERE_PACKAGE_RECOMMENDS "quillmere-legacy")
set(CPACK_COMPONENT_QUILLMERE_DESCRIPTION
    "replace text in many presentation files in one run
Quillmere lists presentation files (PowerPoint presentations, templates and
shows) and replaces a text, or each pair of a set of find and replace texts,
in all of them in one run, saving every deck as a new file. It comes as a
window (quillmere), with a menu entry and an Open With entry for presentations,
and as a command (quillmere-batch) for scripts.
.
Legacy binary decks (.ppt, .pot, .pps) of PowerPoint 97 and later are edited
natively; older and damaged ones need the package quillmere-legacy.")

set(CPACK_DEBIAN_LEGACY_PACKAGE_NAME quillmere-legacy)
set(CPACK_DEBIAN_LEGACY_PACKAGE_DEPENDS "quillmere (= ${PROJECT_VERSION}), libreoffice-impress")
set(CPACK_DEBIAN_LEGACY_PACKAGE_ENHANCES "quillmere")
set(CPACK_COMPONENT_LEGACY_DESCRIPTION
    "legacy binary presentations for Quillmere
The office module of Quillmere: with it, both the window and quillmere-batch
replace text through LibreOffice Impress, which runs unseen while they work,
in the legacy binary decks (.ppt, .pot, .pps) that the native editor leaves
to it: PowerPoint 95 and older decks and damaged ones.")

include(CPack)
