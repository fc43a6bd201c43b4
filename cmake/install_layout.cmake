# Where an installation puts things, relative to the root of the target
# system (the packages install to "/"). The program keeps its build-tree
# layout: oem.ini, services.ini and language/ beside the executable.
set(KIV_INSTALL_APP_DIR usr/lib/kiv-video-converter)
set(KIV_INSTALL_SERVICES_DIR usr/lib/kiv-services)
# The machine-wide value store the program reads (base/value_store.cpp).
set(KIV_MACHINE_CONFIG_DIR /etc/kiv_video_converter)

set(KIV_PACKAGE_RELEASE 1)
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE KIV_PACKAGE_ARCH
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT KIV_PACKAGE_ARCH)
  set(KIV_PACKAGE_ARCH amd64)
endif()
