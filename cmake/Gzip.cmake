# hl_gzip(<source> <output>): <output> is <source> compressed as Debian ships documentation
# (gzip -9n: best compression, no name or time stamp inside, so the bytes do not change from
# one build to the next). The caller lists <output> in a target's sources or DEPENDS.
find_program(HL_GZIP gzip REQUIRED)
function(hl_gzip source output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND sh -c "\"$0\" -9nc \"$1\" > \"$2\"" ${HL_GZIP} ${source} ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${source}"
    VERBATIM)
endfunction()
