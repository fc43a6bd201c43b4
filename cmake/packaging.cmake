# The Debian packages, made by CPack from the install rules:
#   kiv-video-converter          the program, its files, menu entry and icons
#   kiv-video-converter-webview  the web view plug-in (when it is built)
#   kiv-services                 the reference web services with a systemd unit
# tools/package.sh runs it; docs/packaging.md says what each package holds.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kiv-video-converter)
set(CPACK_PACKAGE_VENDOR Kivex)
set(CPACK_PACKAGE_CONTACT "Kivex <support@kivexsoft.com>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KIV_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${KIV_PACKAGE_ARCH})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.kivexsoft.com/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(_scripts ${KIV_PACKAGE_SCRIPT_DIR})
set(_webview_built FALSE)
if(TARGET kiv_webview)
  set(_webview_built TRUE)
endif()

# The program. ffmpeg does the converting and the skin's Chinese text needs
# the font; the rest comes from the binaries.
set(CPACK_DEBIAN_KIV-VIDEO-CONVERTER_PACKAGE_NAME kiv-video-converter)
set(CPACK_DEBIAN_KIV-VIDEO-CONVERTER_PACKAGE_SECTION video)
set(CPACK_DEBIAN_KIV-VIDEO-CONVERTER_PACKAGE_DEPENDS "ffmpeg, fonts-wqy-microhei")
set(CPACK_DEBIAN_KIV-VIDEO-CONVERTER_DESCRIPTION
    "video converter for the desktop
Adds videos to a list, shows their covers, lengths and sizes, and converts
them to the chosen format or device with ffmpeg.")
set(CPACK_DEBIAN_KIV-VIDEO-CONVERTER_PACKAGE_CONTROL_EXTRA
    "${_scripts}/kiv-video-converter/postinst;${_scripts}/kiv-video-converter/prerm;${_scripts}/kiv-video-converter/postrm;${_scripts}/kiv-video-converter/conffiles")

# The web view plug-in: only recommended, so a machine without Qt WebEngine
# still installs the program and converts.
set(CPACK_DEBIAN_KIV-VIDEO-CONVERTER-WEBVIEW_PACKAGE_NAME kiv-video-converter-webview)
set(CPACK_DEBIAN_KIV-VIDEO-CONVERTER-WEBVIEW_PACKAGE_SECTION video)
set(CPACK_DEBIAN_KIV-VIDEO-CONVERTER-WEBVIEW_PACKAGE_DEPENDS
    "kiv-video-converter (= ${PROJECT_VERSION}-${KIV_PACKAGE_RELEASE})")
set(CPACK_DEBIAN_KIV-VIDEO-CONVERTER-WEBVIEW_DESCRIPTION
    "web pages inside the video converter
The plug-in that shows the login, help and account pages of
kiv-video-converter in its own windows.")
# Our services: installed along by default, so that logging in (and with it
# converting) works on a machine of its own.
set(CPACK_DEBIAN_KIV-VIDEO-CONVERTER_PACKAGE_RECOMMENDS kiv-services)
if(_webview_built)
  set(CPACK_DEBIAN_KIV-VIDEO-CONVERTER_PACKAGE_RECOMMENDS
      "kiv-services, kiv-video-converter-webview")
endif()

# The services, for a maker who runs them.
set(CPACK_DEBIAN_KIV-SERVICES_PACKAGE_NAME kiv-services)
set(CPACK_DEBIAN_KIV-SERVICES_PACKAGE_SECTION net)
set(CPACK_DEBIAN_KIV-SERVICES_PACKAGE_DEPENDS adduser)
set(CPACK_DEBIAN_KIV-SERVICES_DESCRIPTION
    "account, statistics and update services of kiv-video-converter
One small HTTP server for the web services the converter talks to:
accounts and logins, statistics and crash files, the published update.
It runs as a systemd service on 127.0.0.1:17800 with its data in
/var/lib/kiv-services.")
set(CPACK_DEBIAN_KIV-SERVICES_PACKAGE_CONTROL_EXTRA
    "${_scripts}/kiv-services/postinst;${_scripts}/kiv-services/prerm;${_scripts}/kiv-services/postrm")

set(CPACK_COMPONENTS_ALL kiv-video-converter kiv-services)
if(_webview_built)
  list(APPEND CPACK_COMPONENTS_ALL kiv-video-converter-webview)
endif()

include(CPack)
