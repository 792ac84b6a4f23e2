# Writes a C++ source holding each HLSL file as a raw string literal with its byte count:
#   ruvo::kShader<Name>Text (char array) and ruvo::kShader<Name>Length (int32_t).
# The length is counted here and checked again by the compiler, so the text is passed to the
# shader compiler with its explicit length and never relies on a terminating zero.
# A line `#include "NAME.hlsli"` is replaced here by that file of the same folder (one level:
# an included file includes nothing), so the compilers of both platforms get one whole text.
#   cmake "-DINPUTS=a.hlsl;b.hlsl" -DOUTPUT=show_shader_texts.cpp -P embed_shaders.cmake
function(read_with_includes input out)
  get_filename_component(folder "${input}" DIRECTORY)
  file(READ "${input}" text)
  string(REGEX MATCHALL "#include \"[A-Za-z0-9_]+\\.hlsli\"" includes "${text}")
  foreach(line ${includes})
    string(REGEX REPLACE "#include \"([A-Za-z0-9_]+\\.hlsli)\"" "\\1" included "${line}")
    if(NOT EXISTS "${folder}/${included}")
      message(FATAL_ERROR "${input} includes ${included}, which is not in ${folder}")
    endif()
    file(READ "${folder}/${included}" part)
    string(FIND "${part}" "#include" nested)
    if(NOT nested EQUAL -1)
      message(FATAL_ERROR "${included} includes another file; only one level is supported")
    endif()
    string(REPLACE "${line}" "${part}" text "${text}")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(body "")
foreach(input ${INPUTS})
  get_filename_component(name "${input}" NAME_WE)
  read_with_includes("${input}" text)
  string(LENGTH "${text}" length)
  if(length EQUAL 0)
    message(FATAL_ERROR "${input} is empty")
  endif()
  string(FIND "${text}" ")hlsl\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${input} contains the raw-string delimiter )hlsl\"")
  endif()
  string(APPEND body
    "extern const char kShader${name}Text[];\n"
    "extern const int32_t kShader${name}Length;\n"
    "const char kShader${name}Text[] = R\"hlsl(${text})hlsl\";\n"
    "const int32_t kShader${name}Length = ${length};\n"
    "static_assert(sizeof(kShader${name}Text) == ${length} + 1, \"${name}: byte count\");\n\n")
endforeach()
file(WRITE "${OUTPUT}.partial"
  "// Generated from show/shaders/*.hlsl by show/shaders/embed_shaders.cmake; do not edit.\n"
  "#include <cstdint>\n\n"
  "namespace ruvo {\n\n"
  "${body}"
  "}  // namespace ruvo\n")
file(RENAME "${OUTPUT}.partial" "${OUTPUT}")
