# velno_embed_file(<target> <symbol> <file>)
# Links the bytes of <file> into <target>. C++ code reaches them through
#   extern "C" const unsigned char <symbol>[]; extern "C" const unsigned char <symbol>_end[];
# declared by base/embedded.hpp's VELNO_EMBEDDED(<symbol>) (an std::span of the bytes).
function(velno_embed_file target symbol file)
  get_filename_component(abs "${file}" ABSOLUTE)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.S")
  file(WRITE "${out}.in"
"    .section .rodata.${symbol},\"a\",@progbits
    .global ${symbol}
    .global ${symbol}_end
    .balign 64
${symbol}:
    .incbin \"${abs}\"
${symbol}_end:
    .byte 0
    .section .note.GNU-stack,\"\",@progbits
")
  configure_file("${out}.in" "${out}" COPYONLY)
  set_source_files_properties("${out}" TARGET_DIRECTORY ${target}
                              PROPERTIES LANGUAGE ASM OBJECT_DEPENDS "${abs}")
  target_sources(${target} PRIVATE "${out}")
endfunction()
