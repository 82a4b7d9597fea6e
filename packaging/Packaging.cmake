# The program installed like any desktop program: the executables in bin/, the delivered files
# in share/pzarc/ (the program looks for them there, beside its bin/ folder), a menu entry and
# the icon in every size the desktop asks for. `cpack -G DEB` in the build folder makes the
# Debian package from the same rules.

# The program finds share/pzarc as ../share/pzarc from its own folder, so these two stay fixed.
set(PZARC_BINDIR bin)
set(PZARC_DATADIR share)

# pzarc-xls-reader is the .xls reader that pzarc and pzarc-tool start from their own folder;
# pzarc-doc-reader reads the documents' text for their indexer.
install(TARGETS pzarc pzarc-tool pzarc-xls-reader pzarc-doc-reader RUNTIME DESTINATION ${PZARC_BINDIR})
# The schema scripts are compiled into the program; everything else is read at run time.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/share/ DESTINATION ${PZARC_DATADIR}/pzarc PATTERN schema EXCLUDE)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/pzarc.desktop DESTINATION ${PZARC_DATADIR}/applications)

# The manual pages, the package's change log (compressed, as Debian keeps them), the
# description for software centres and the shell completion of pzarc-tool. The version in
# them is project()'s.
set(pzarc_packaging ${CMAKE_BINARY_DIR}/packaging)
configure_file(${CMAKE_CURRENT_LIST_DIR}/com.example.pzarc.metainfo.xml.in
               ${pzarc_packaging}/com.example.pzarc.metainfo.xml @ONLY)
set(pzarc_compressed)
foreach(page pzarc pzarc-tool pzarc-xls-reader pzarc-doc-reader)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/man/${page}.1.in ${pzarc_packaging}/${page}.1 @ONLY)
  list(APPEND pzarc_compressed ${page}.1)
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${pzarc_packaging}/changelog @ONLY)
list(APPEND pzarc_compressed changelog)
set(pzarc_gz)
foreach(file ${pzarc_compressed})
  # -n leaves out the name and the time, so the same text always gives the same bytes.
  add_custom_command(OUTPUT ${pzarc_packaging}/${file}.gz
                     COMMAND gzip -9nc ${pzarc_packaging}/${file} > ${pzarc_packaging}/${file}.gz
                     DEPENDS ${pzarc_packaging}/${file}
                     VERBATIM)
  list(APPEND pzarc_gz ${pzarc_packaging}/${file}.gz)
endforeach()
add_custom_target(pzarc_docs ALL DEPENDS ${pzarc_gz})
install(FILES ${pzarc_packaging}/pzarc.1.gz ${pzarc_packaging}/pzarc-tool.1.gz ${pzarc_packaging}/pzarc-xls-reader.1.gz
              ${pzarc_packaging}/pzarc-doc-reader.1.gz
        DESTINATION ${PZARC_DATADIR}/man/man1)
install(FILES ${pzarc_packaging}/changelog.gz ${CMAKE_CURRENT_LIST_DIR}/copyright
        DESTINATION ${PZARC_DATADIR}/doc/pzarc)
install(FILES ${pzarc_packaging}/com.example.pzarc.metainfo.xml DESTINATION ${PZARC_DATADIR}/metainfo)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/bash-completion/pzarc-tool
        DESTINATION ${PZARC_DATADIR}/bash-completion/completions)
install(FILES ${PROJECT_SOURCE_DIR}/share/icons/pzarc.svg DESTINATION ${PZARC_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/share/icons/pzarc-${size}.png
          DESTINATION ${PZARC_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME pzarc.png)
endforeach()

set(CPACK_PACKAGE_NAME pzarc)
set(CPACK_PACKAGE_VENDOR "青岫软件")
set(CPACK_PACKAGE_CONTACT "青岫软件 <support@example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "archive register for offices (青岫档案管理系统)")
# The extended description below the synopsis (which CPack puts first), in lines short
# enough for the package tools.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A desktop register of an office's archives: a tree of categories, archives
with their storage place and electronic document, lendings, searches,
printed lists, spreadsheet export and import, operators with rights,
backup and restore, and the command-line companion pzarc-tool.
The user interface is Chinese.")
# Installed executables carry no symbols; the control files get the usual permissions.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.example.com/pzarc/")
# The libraries the executables link come from dpkg-shlibdeps; what they load at run time
# (database drivers, the X11 platform plugin), the Chinese texts of Qt's dialogs, a font
# with Chinese characters, the desktop's opener and the OCR languages of the document reader
# are named here.
find_program(PZARC_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(PZARC_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(pzarc_linked "")
else()
  set(pzarc_linked "libqt6core6, libqt6gui6, libqt6widgets6, libqt6network6, libqt6sql6, libqt6printsupport6, libqt6charts6, "
                   "libqt6qml6, libxlsxwriter4, libfreexl1, libseccomp2, libminizip1, libzint2.11, libsqlite3-0, zlib1g, "
                   "libpoppler-qt6-3, libtesseract5, ")
endif()
string(CONCAT CPACK_DEBIAN_PACKAGE_DEPENDS ${pzarc_linked}
       "libqt6sql6-sqlite, libqt6sql6-psql, libqt6sql6-odbc, qt6-qpa-plugins, qt6-translations-l10n, "
       "fonts-wqy-zenhei | fonts-noto-cjk, xdg-utils, tesseract-ocr-chi-sim, tesseract-ocr-eng")
# SQL Server through FreeTDS, and the PostgreSQL tools the backup of a server database uses.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "tdsodbc, postgresql-client")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gnome-calculator | kcalc | galculator | mate-calc | qalculate-gtk")
include(CPack)
