# The page in real browsers: Debian's Chromium and Firefox ESR, headless,
# driven by puppeteer-core (run.js), against the page that `make web` built. Each case
# skips (exit code 77) where there is no page or no browser.
# Included at the end of the top-level file, where the game's targets are.
if(NOT BUILD_TESTING OR NOT TARGET game_core)
  return()
endif()
set(WEB_TEST_DIR ${CMAKE_BINARY_DIR}/web-test)
add_executable(settings_frame ${CMAKE_CURRENT_LIST_DIR}/settings_frame.cpp $<TARGET_OBJECTS:game_core>)
target_link_libraries(settings_frame PRIVATE pc_headless)
add_dependencies(settings_frame game_files)
set_target_properties(settings_frame PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${WEB_TEST_DIR})

set(VUSK_WEB_DIR ${CMAKE_SOURCE_DIR}/build-web CACHE PATH "The built page that the browser tests load")
find_program(VUSK_NODE node)
if(NOT VUSK_NODE)
  message(STATUS "web: no node, so no browser tests")
  return()
endif()
execute_process(COMMAND ${VUSK_NODE} ${CMAKE_CURRENT_LIST_DIR}/run.js --list
                OUTPUT_VARIABLE WEB_CASES RESULT_VARIABLE listed OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT listed EQUAL 0)
  message(FATAL_ERROR "web: run.js --list failed")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/run.js
             ${CMAKE_CURRENT_LIST_DIR}/gamepad_cases.js)
string(REPLACE "\n" ";" WEB_CASES "${WEB_CASES}")
set(NPM_DIR ${WEB_TEST_DIR}/npm)
add_test(NAME web.puppeteer_from_the_lock_file COMMAND ${VUSK_NODE} ${CMAKE_CURRENT_LIST_DIR}/run.js --npm ${NPM_DIR} --install)
set_tests_properties(web.puppeteer_from_the_lock_file PROPERTIES LABELS web TIMEOUT 300 FIXTURES_SETUP web_npm)
# Every case in each browser a Linux player has: web.NAME in Chromium,
# web.firefox.NAME in Firefox ESR.
foreach(browser IN ITEMS chromium firefox)
  foreach(name IN LISTS WEB_CASES)
    set(test web.${name})
    if(NOT browser STREQUAL "chromium")
      set(test web.${browser}.${name})
    endif()
    add_test(NAME ${test}
             COMMAND ${VUSK_NODE} ${CMAKE_CURRENT_LIST_DIR}/run.js --npm ${NPM_DIR} --page ${VUSK_WEB_DIR}
                     --frame-tool $<TARGET_FILE:settings_frame> --game-dir ${GAME_DIR} --browser ${browser}
                     --work ${WEB_TEST_DIR}/${browser}/${name} ${name})
    set_tests_properties(${test} PROPERTIES LABELS web TIMEOUT 120 SKIP_RETURN_CODE 77 FIXTURES_REQUIRED web_npm)
    # It reads the tune's ticks off the played samples: a machine busy with
    # the other browsers and windows can starve the page's audio for a
    # quantum, which moves every tick after it, so it runs alone (as the
    # window's sample-grid tests do).
    if(name STREQUAL "tune_ticks_in_the_samples")
      set_tests_properties(${test} PROPERTIES RUN_SERIAL TRUE)
    endif()
  endforeach()
endforeach()
