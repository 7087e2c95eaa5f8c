# Regenerates the Unicode tables from /usr/share/unicode and compares them
# with the committed ones; skipped (77) where the UCD is not installed.
if(NOT EXISTS /usr/share/unicode/UnicodeData.txt)
  message("UCD not installed; skipping")
  cmake_language(EXIT 77)
endif()
execute_process(COMMAND ${PYTHON} ${SOURCE}/tools/gen_unicode_tables.py --ucd /usr/share/unicode --out ${OUT}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "generator failed: ${rc}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${SOURCE}/src/core/unicode_tables.inc RESULT_VARIABLE diff)
if(NOT diff EQUAL 0)
  message(FATAL_ERROR "src/core/unicode_tables.inc differs from the tables generated from the UCD")
endif()
