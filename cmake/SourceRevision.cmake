# Writes OUTPUT, a header that names the source revision the program is
# built from: what `git describe --always --dirty` says of SOURCE_DIR, or
# "unknown" where SOURCE_DIR is no git checkout of its own (a release
# tarball, even one unpacked inside another checkout). The build runs it
# every time; the header is rewritten only when the revision has changed,
# so that a commit recompiles what names it and nothing else.
#   cmake -DSOURCE_DIR=DIR -DOUTPUT=FILE -P SourceRevision.cmake
set(revision unknown)
find_program(GIT git)
if(GIT)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --show-toplevel
                  OUTPUT_VARIABLE top RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(status EQUAL 0)
    file(REAL_PATH ${top} top)
    file(REAL_PATH ${SOURCE_DIR} source)
  endif()
  if(status EQUAL 0 AND top STREQUAL source)
    execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} describe --always --dirty
                    OUTPUT_VARIABLE described RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(status EQUAL 0 AND described MATCHES "^[0-9A-Za-z._+-]+$")
      set(revision ${described})
    endif()
  endif()
endif()

set(text "// Made by the build (cmake/SourceRevision.cmake), not kept in git.\n")
string(APPEND text "#define CC300_SOURCE_REVISION \"${revision}\"\n")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
