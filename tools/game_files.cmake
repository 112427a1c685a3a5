# The game's own files beside the program: the tune and the key file.
add_executable(make_tune make_tune.cpp)
add_executable(make_keys make_keys.cpp)

set(TUNE_FILE ${GAME_DIR}/vusk.zsn)
add_custom_command(
  OUTPUT ${TUNE_FILE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${GAME_DIR}
  COMMAND make_tune ${CMAKE_SOURCE_DIR}/data/tune.txt ${TUNE_FILE}
  DEPENDS make_tune ${CMAKE_SOURCE_DIR}/data/tune.txt
  COMMENT "Writing vusk.zsn")

# Made only when missing (no file dependencies), so the players' keys stay.
set(KEY_FILE ${GAME_DIR}/vusk.cfg)
add_custom_command(
  OUTPUT ${KEY_FILE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${GAME_DIR}
  COMMAND make_keys ${KEY_FILE}
  COMMENT "Writing vusk.cfg with the default keys")

list(APPEND GAME_FILES ${TUNE_FILE} ${KEY_FILE})
