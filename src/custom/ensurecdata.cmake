# Puts the custom-chord file with its separator line into the program folder when it has none.
# An existing file holds the user's saved chords and is never touched.
# Usage: cmake -DCDATA_FILE=<program folder>/Cdata.dat -P ensurecdata.cmake
if(NOT CDATA_FILE)
  message(FATAL_ERROR "CDATA_FILE is not set")
endif()
if(NOT EXISTS "${CDATA_FILE}" AND NOT IS_SYMLINK "${CDATA_FILE}")
  string(REPEAT " " 88 padding)
  file(WRITE "${CDATA_FILE}" "-(custom)-${padding}\r\n")
endif()
