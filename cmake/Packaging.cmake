# The release packages that `make dist` builds with CPack, the program
# stripped of its debugging information in each:
# - on Linux, cc300to850-VERSION-linux-ARCH.deb: the program, the manual
#   page and the README, under /usr; its dependencies are the shared
#   libraries the program links, as dpkg-shlibdeps finds them;
# - on Windows, cc300to850-VERSION-windows-x64.zip: a folder holding
#   cc300to850.exe, the manual as text beside it (cc300to850.txt) and the
#   README's part for Windows (README.txt), both as Windows tools read text
#   (cmake/WindowsText.cmake). The texts are made by the target
#   cc300_windows_texts, which `make dist` builds before packing.
set(CPACK_PACKAGE_NAME cc300to850)
set(CPACK_PACKAGE_VENDOR cc300to850)
set(CPACK_PACKAGE_CONTACT "cc300to850 <cc300to850@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Converts Bosch CC-300 lathe part programs into Siemens 850 part programs")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME cc300to850-${PROJECT_VERSION}-windows-x64)
  set(texts ${PROJECT_BINARY_DIR}/package/cc300to850.txt ${PROJECT_BINARY_DIR}/package/README.txt)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/package/cc300to850.txt
                     COMMAND ${CMAKE_COMMAND} -DWHAT=manual -DSOURCE=${PROJECT_SOURCE_DIR}/doc/cc300to850.1
                             -DOUTPUT=${PROJECT_BINARY_DIR}/package/cc300to850.txt
                             -P ${PROJECT_SOURCE_DIR}/cmake/WindowsText.cmake
                     DEPENDS ${PROJECT_SOURCE_DIR}/doc/cc300to850.1 ${PROJECT_SOURCE_DIR}/cmake/WindowsText.cmake
                     VERBATIM)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/package/README.txt
                     COMMAND ${CMAKE_COMMAND} -DWHAT=readme -DSOURCE=${PROJECT_SOURCE_DIR}/README.md
                             -DOUTPUT=${PROJECT_BINARY_DIR}/package/README.txt
                             -P ${PROJECT_SOURCE_DIR}/cmake/WindowsText.cmake
                     DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/cmake/WindowsText.cmake
                     VERBATIM)
  add_custom_target(cc300_windows_texts DEPENDS ${texts})
  install(FILES ${texts} DESTINATION .)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_FILE_NAME cc300to850-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

include(CPack)
