# What `cmake --install` and the package of `make package` hold: the game
# and its replay player (component game), laid out as a Linux game. The installed vusk plays
# in the player's own directory, seeded from share/vusk (program/play_directory).
if(NOT TARGET vusk)
  return()
endif()
find_program(GZIP gzip REQUIRED)

set(PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
set(DEFAULT_KEYS ${PACKAGING_OUT}/vusk.cfg)
set(MAN_PAGES ${PACKAGING_OUT}/vusk.6.gz ${PACKAGING_OUT}/vusk-replay.6.gz)
set(CHANGELOG ${PACKAGING_OUT}/changelog.gz)
# The installed keys are always the defaults, whatever build/game/vusk.cfg holds.
add_custom_command(
  OUTPUT ${DEFAULT_KEYS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PACKAGING_OUT}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${DEFAULT_KEYS}
  COMMAND make_keys ${DEFAULT_KEYS}
  DEPENDS make_keys
  COMMENT "Writing the default keys to install")
# Compressed the Debian way: the most, and no name or time in the header.
foreach(page vusk.6 vusk-replay.6 changelog)
  add_custom_command(
    OUTPUT ${PACKAGING_OUT}/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PACKAGING_OUT}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/packaging/${page} ${PACKAGING_OUT}/${page}
    COMMAND ${GZIP} -9nf ${PACKAGING_OUT}/${page}
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/${page}
    COMMENT "Compressing ${page}")
endforeach()
add_custom_target(install_files ALL DEPENDS ${DEFAULT_KEYS} ${MAN_PAGES} ${CHANGELOG})

set(APP_ID org.vusk.vusk)
install(TARGETS vusk vusk-replay RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT game)
# The player's headless half (--fast, --video) is no command of its own.
install(TARGETS vusk-replay-headless RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/vusk COMPONENT game)
install(FILES ${GAME_DIR}/EGAVGA.BGI ${GAME_DIR}/vusk.zsn ${DEFAULT_KEYS}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/vusk COMPONENT game)
install(FILES packaging/${APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
install(FILES packaging/${APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT game)
foreach(size 16 32 48 64 128 256)
  install(FILES ${CMAKE_BINARY_DIR}/icons/hicolor/${size}x${size}/apps/vusk.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT game)
endforeach()
install(FILES ${MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT game)
install(FILES packaging/copyright ${CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT game)

# The Debian package: `make package`.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vusk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The VUSK developers")
set(CPACK_PACKAGE_CONTACT "The VUSK developers <vusk@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "light-cycle game for two to four players on one keyboard")
set(CPACK_PACKAGE_DESCRIPTION [[
Two to four players share one keyboard and one screen. Each steers a snake
that leaves a solid trail; a head that reaches anything lit is out, the last
one left wins the round, and a match runs to a chosen number of wins.
Players are human or computer; the settings screen chooses the players, the
wins, the speed, one of four arenas and everyone's keys. A match can be
recorded and played again with vusk-replay.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};vusk;game;/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/debian-layout.cmake)
# `make package` builds what the package holds and no more: packing never
# waits for the tests to be built.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(CPack)
