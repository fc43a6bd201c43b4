# Items, media probe and cover thumbnails (library kiv_convert): QtCore and
# the FFmpeg libraries, no widgets, so the tests run the rules without a window.
add_library(kiv_convert STATIC
  ${CMAKE_CURRENT_LIST_DIR}/video_item.cpp
  ${CMAKE_CURRENT_LIST_DIR}/media_probe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/source_refusal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_name_bytes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run_program.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cover_worker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/converter_process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cover_defaults.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ffmpeg_program.cpp
  ${CMAKE_CURRENT_LIST_DIR}/item_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture_fit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stream_copy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/media_extensions.cpp
)
target_include_directories(kiv_convert PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(kiv_convert PUBLIC kiv_base Qt6::Core PkgConfig::FFMPEG Threads::Threads)
kiv_warnings(kiv_convert)
