# KIV_SANITIZE=address,undefined (or thread) instruments every target.
if(KIV_SANITIZE)
  set(_san "-fsanitize=${KIV_SANITIZE}")
  add_compile_options(${_san} -fno-omit-frame-pointer)
  add_link_options(${_san})
endif()
