# Warnings on for our own targets; call kiv_warnings(target).
function(kiv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()
