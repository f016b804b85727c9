# Writes a text file for the Windows zip as Notepad and the other Windows
# tools read text: UTF-8 marked by its byte-order mark, lines ending in CRLF.
#   cmake -DWHAT=manual -DSOURCE=doc/cc300to850.1 -DOUTPUT=FILE -P WindowsText.cmake
#     the manual page, rendered by groff as `man` shows it, 78 columns wide,
#     without bold, underlining or hyphenation;
#   cmake -DWHAT=readme -DSOURCE=README.md -DOUTPUT=FILE -P WindowsText.cmake
#     the README's part for Windows: its "## On Windows" section, as it is.
if(WHAT STREQUAL "manual")
  find_program(GROFF groff)
  if(NOT GROFF)
    message(FATAL_ERROR "the manual as text needs groff (Debian: apt-get install groff-base)")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env GROFF_NO_SGR=1
                          ${GROFF} -k -t -man -Tutf8 -P-cbou -rLL=78n -rHY=0 ${SOURCE}
                  OUTPUT_VARIABLE text ERROR_VARIABLE problems RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT problems STREQUAL "")
    message(FATAL_ERROR "groff could not render ${SOURCE}: ${problems}")
  endif()
elseif(WHAT STREQUAL "readme")
  file(READ ${SOURCE} readme)
  string(FIND "${readme}" "\n## On Windows\n" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "${SOURCE} has no section \"## On Windows\"")
  endif()
  math(EXPR start "${start} + 1")
  string(SUBSTRING "${readme}" ${start} -1 text)
  string(FIND "${text}" "\n## " end)
  string(SUBSTRING "${text}" 0 ${end} text)
  string(APPEND text "\n")
else()
  message(FATAL_ERROR "WindowsText.cmake: WHAT is 'manual' or 'readme', not '${WHAT}'")
endif()

string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
string(ASCII 239 187 191 byteOrderMark)
file(WRITE ${OUTPUT} "${byteOrderMark}${text}")
