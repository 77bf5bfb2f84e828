# Writes a C++ source that holds the program's icon pictures, so the file-type registration can install the
# icon without looking for data files beside the program.
# Usage: cmake -DICON48=... -DICON256=... -DOUTPUT=... -P EmbedIcons.cmake
function(embed variable file out)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" length)
  math(EXPR size "${length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Sixteen bytes to a line (CMake's regular expressions have no counted repeats).
  string(REPEAT "0x..," 16 line)
  string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
  string(APPEND ${out} "extern const unsigned char ${variable}[];\nconst unsigned char ${variable}[] = {\n    ${bytes}};\n")
  string(APPEND ${out} "extern const unsigned long ${variable}Size;\nconst unsigned long ${variable}Size = ${size};\n")
  set(${out} "${${out}}" PARENT_SCOPE)
endfunction()

set(text "// Generated from data/icons by EmbedIcons.cmake.\nnamespace shell {\n")
embed(kProgramIcon48 "${ICON48}" text)
embed(kProgramIcon256 "${ICON256}" text)
string(APPEND text "}  // namespace shell\n")
file(WRITE "${OUTPUT}" "${text}")
