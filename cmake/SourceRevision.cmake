# Writes the header that names the commit this build's sources were checked out at:
#   cmake -DSOURCE_DIR=<source tree> -DOUTPUT=<header> -P SourceRevision.cmake
# The first 12 hex digits of HEAD when SOURCE_DIR is itself the top of a git checkout; "unknown"
# otherwise (a source tarball, no git program, or a tree that only lies inside another checkout).
# The header is rewritten only when its text changes, so an unchanged commit rebuilds nothing.
set(revision "unknown")
find_program(SOURCE_REVISION_GIT git)
if(SOURCE_REVISION_GIT AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND "${SOURCE_REVISION_GIT}" -C "${SOURCE_DIR}" rev-parse --show-toplevel HEAD
                  RESULT_VARIABLE status OUTPUT_VARIABLE answer ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(status EQUAL 0)
    string(REPLACE "\n" ";" lines "${answer}")
    list(LENGTH lines count)
    if(count EQUAL 2)
      list(GET lines 0 top)
      list(GET lines 1 head)
      get_filename_component(top "${top}" REALPATH)
      get_filename_component(source "${SOURCE_DIR}" REALPATH)
      if(top STREQUAL source AND head MATCHES "^[0-9a-f]+$")
        string(SUBSTRING "${head}" 0 12 revision)
      endif()
    endif()
  endif()
endif()
set(text "// Written by cmake/SourceRevision.cmake at every build; not kept in the source tree.\n#define VELMORA_SOURCE_REVISION \"${revision}\"\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
else()
  set(previous "")
endif()
if(NOT previous STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
