# Debian packages: `pagora` (the workstation, pagora-batch, data, desktop entry, manuals) and
# `pagora-relay` (the server and its system service). scripts/package runs it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pagora)
set(CPACK_PACKAGE_VENDOR "The Pagora developers")
set(CPACK_PACKAGE_CONTACT "Pagora developers <pagora@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_SOURCE_DIR}/dist)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL workstation relay)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://pagora.example.org/)

set(CPACK_DEBIAN_WORKSTATION_PACKAGE_NAME pagora)
set(CPACK_DEBIAN_WORKSTATION_PACKAGE_SECTION graphics)
# Plugins and drivers Qt loads at run time, which no shared-library scan finds.
set(CPACK_DEBIAN_WORKSTATION_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6sql6-sqlite")
set(CPACK_DEBIAN_WORKSTATION_PACKAGE_RECOMMENDS "libqt6sql6-psql, sane-utils, tesseract-ocr-eng")
# Each description's first line is its package's synopsis.
set(CPACK_DEBIAN_WORKSTATION_DESCRIPTION
    "document-capture workstation\nScan paper into batches of pages, clean and check them, split each batch into\ndocuments at separator pages, barcodes or fixed page counts, index them and\nstore each document as a multi-page TIFF or PDF file. Includes pagora-batch,\nthe headless commands for scripts.")

set(CPACK_DEBIAN_RELAY_PACKAGE_NAME pagora-relay)
set(CPACK_DEBIAN_RELAY_PACKAGE_SECTION net)
set(CPACK_DEBIAN_RELAY_PACKAGE_DEPENDS "adduser, libqt6sql6-sqlite")
set(CPACK_DEBIAN_RELAY_PACKAGE_RECOMMENDS "libqt6sql6-psql")
set(CPACK_DEBIAN_RELAY_PACKAGE_CONTROL_EXTRA
    "${PROJECT_SOURCE_DIR}/data/relay/conffiles;${PROJECT_SOURCE_DIR}/data/relay/postinst;${PROJECT_SOURCE_DIR}/data/relay/prerm;${PROJECT_SOURCE_DIR}/data/relay/postrm")
set(CPACK_DEBIAN_RELAY_DESCRIPTION
    "SQL relay server of the Pagora workstations\nThe workstations of a site send their statements to the relay, which runs them\non the site's database (SQLite or PostgreSQL) and keeps the site's people,\nworkstations and documents. Runs as the system service pagora-relay.")

include(CPack)
