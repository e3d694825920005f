# A portable install: the settings file lives beside the executable, so the program goes into
# a folder its user owns (by default ~/.local/lib/kelvane), with its icons and a desktop entry.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(CMAKE_INSTALL_PREFIX "$ENV{HOME}/.local" CACHE PATH "Install prefix" FORCE)
endif()

set(KELVANE_INSTALL_DIR "lib/kelvane")
set(KELVANE_INSTALL_EXE "${CMAKE_INSTALL_PREFIX}/${KELVANE_INSTALL_DIR}/kelvane")

install(TARGETS kelvane RUNTIME DESTINATION ${KELVANE_INSTALL_DIR})

configure_file(${CMAKE_CURRENT_SOURCE_DIR}/data/kelvane.desktop.in
               ${CMAKE_CURRENT_BINARY_DIR}/kelvane.desktop @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kelvane.desktop DESTINATION share/applications)

foreach(size 16 32 48 64 128 256)
    install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/data/icons/kelvane-${size}.png
            DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME kelvane.png)
endforeach()
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/data/icons/kelvane.svg
        DESTINATION share/icons/hicolor/scalable/apps)
