# Warnings on for our own targets; call kiv_warnings(target).
# KIV_WERROR (CI turns it on) makes any warning fail the build.
function(kiv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(KIV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
