# Output settings and the recode job runner (library kiv_recode): window-free
# logic, QtCore only. The window side of these (the power-off countdown
# dialog, a message dialog of the skin) is the small kiv_recode_ui library.
add_library(kiv_recode STATIC
  ${CMAKE_CURRENT_LIST_DIR}/recode_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cover_codec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/progress_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/converter_log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/work_file_journal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output_lock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/final_name.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recode_job.cpp
  ${CMAKE_CURRENT_LIST_DIR}/failure_reason.cpp
  ${CMAKE_CURRENT_LIST_DIR}/progress_estimate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/power_off.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recode_request.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recode_controller.cpp
)
target_include_directories(kiv_recode PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(kiv_recode PUBLIC kiv_convert kiv_base Qt6::Core Threads::Threads
                      PRIVATE PkgConfig::FFMPEG)
kiv_warnings(kiv_recode)

# The power-off countdown window, for the main window to show.
add_library(kiv_recode_ui STATIC ${CMAKE_CURRENT_LIST_DIR}/power_off_dlg.cpp)
target_link_libraries(kiv_recode_ui PUBLIC kiv_recode kiv_ui Qt6::Widgets)
kiv_warnings(kiv_recode_ui)
