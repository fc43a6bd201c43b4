# Where an installation puts things, relative to the root of the target
# system (the packages install to "/"). The program keeps its build-tree
# layout, oem.ini and language/ beside the executable; its services.ini is
# configuration in /etc.
set(KIV_INSTALL_APP_DIR usr/lib/kiv-video-converter)
set(KIV_INSTALL_SERVICES_DIR usr/lib/kiv-services)
# The machine-wide value store and services.ini layers the program reads
# (base/value_store.cpp, base/service_settings.cpp).
set(KIV_MACHINE_CONFIG_DIR /etc/kiv_video_converter)
set(KIV_INSTALL_CONFIG_DIR etc/kiv_video_converter)

set(KIV_PACKAGE_RELEASE 1)
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE KIV_PACKAGE_ARCH
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT KIV_PACKAGE_ARCH)
  set(KIV_PACKAGE_ARCH amd64)
endif()
