# Gathers skin/ (without the build files) and skin_generated/ into one tree
# and zips it; the zip is replaced only when its contents changed, so the
# program is relinked only then.
file(REMOVE_RECURSE ${STAGING})
file(MAKE_DIRECTORY ${STAGING})
file(GLOB_RECURSE _files RELATIVE ${SKIN_SOURCE} ${SKIN_SOURCE}/*)
foreach(_f IN LISTS _files)
  if(_f MATCHES "^(CMakeLists\\.txt|pack_skin\\.cmake|skin_archive\\.(h|cpp|S\\.in))$")
    continue()
  endif()
  get_filename_component(_dir ${STAGING}/${_f} DIRECTORY)
  file(COPY ${SKIN_SOURCE}/${_f} DESTINATION ${_dir})
endforeach()
if(EXISTS ${SKIN_GENERATED})
  file(GLOB_RECURSE _generated RELATIVE ${SKIN_GENERATED} ${SKIN_GENERATED}/*)
  foreach(_f IN LISTS _generated)
    get_filename_component(_dir ${STAGING}/${_f} DIRECTORY)
    file(COPY ${SKIN_GENERATED}/${_f} DESTINATION ${_dir})
  endforeach()
endif()

file(GLOB_RECURSE _entries RELATIVE ${STAGING} ${STAGING}/*)
list(SORT _entries)
if(NOT _entries)
  message(FATAL_ERROR "The skin has no files to pack")
endif()
# A fixed time stamp keeps the zip the same for the same files.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E tar cf ${OUTPUT}.new --format=zip "--mtime=2000-01-01 00:00:00 UTC" -- ${_entries}
  WORKING_DIRECTORY ${STAGING}
  RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "Packing the skin archive failed: ${_rc}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUTPUT}.new ${OUTPUT})
file(REMOVE ${OUTPUT}.new)
