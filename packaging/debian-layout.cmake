# Run by CPack on the package's files before they are packed: Debian keeps
# the programs of games in /usr/games. The installed vusk finds its files
# from there as from bin/.
set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
if(NOT EXISTS ${root}/bin/vusk)
  message(FATAL_ERROR "debian-layout: no ${root}/bin/vusk")
endif()
file(MAKE_DIRECTORY ${root}/games)
foreach(program vusk vusk-replay)
  file(RENAME ${root}/bin/${program} ${root}/games/${program})
endforeach()
file(REMOVE_RECURSE ${root}/bin)
