# Writes a C++ source that holds the bytes of INPUT as ruvo::kSongBytes, followed by their count
# as a 32-bit little-endian word, and the count as ruvo::kSongSize.
#   cmake -DINPUT=song.bin -DOUTPUT=song_bytes.cpp -P embed_bytes.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
if(size EQUAL 0)
  message(FATAL_ERROR "${INPUT} is empty")
endif()
math(EXPR size_word "${size}" OUTPUT_FORMAT HEXADECIMAL)
string(REGEX REPLACE "^0x" "" size_word "${size_word}")
string(LENGTH "${size_word}" width)
while(width LESS 8)
  string(PREPEND size_word "0")
  math(EXPR width "${width} + 1")
endwhile()
# Little-endian: the lowest byte of the count first.
foreach(shift 6 4 2 0)
  string(SUBSTRING "${size_word}" ${shift} 2 byte)
  string(APPEND hex "${byte}")
endforeach()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
string(REGEX REPLACE "((0x..,){20})" "\\1\n" body "${body}")
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.partial"
  "// Generated from ${name} by song/embed_bytes.cmake at build time; do not edit.\n"
  "#include \"song/song_data.h\"\n\n"
  "namespace ruvo {\n\n"
  "alignas(4) const unsigned char kSongBytes[] = {\n${body}\n};\n"
  "const uint32_t kSongSize = ${size};\n\n"
  "}  // namespace ruvo\n")
file(RENAME "${OUTPUT}.partial" "${OUTPUT}")
