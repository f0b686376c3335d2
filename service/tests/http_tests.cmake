# The HTTP side's tests: the API over real HTTP and the page in headless
# Chromium, each against a service on ports the system has free. They run
# on Debian's Python, which has Selenium.
find_program(TARVIKD_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

add_executable(tarvikd-http-host ${CMAKE_CURRENT_LIST_DIR}/http_host.cpp)
target_link_libraries(tarvikd-http-host PRIVATE tarvikd_http)
target_compile_options(tarvikd-http-host PRIVATE ${TARVIK_WARNINGS})

add_executable(tarvikd_http_unit_tests ${CMAKE_CURRENT_LIST_DIR}/http_unit_test.cpp)
target_link_libraries(tarvikd_http_unit_tests PRIVATE tarvikd_http GTest::gtest_main)
target_include_directories(tarvikd_http_unit_tests PRIVATE ${PROJECT_SOURCE_DIR}/service/src)
target_compile_options(tarvikd_http_unit_tests PRIVATE ${TARVIK_WARNINGS})
add_test(NAME tarvikd_http_unit COMMAND tarvikd_http_unit_tests --gtest_brief=1)

add_test(NAME tarvikd_http_api
  COMMAND ${TARVIKD_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/http_api_test.py $<TARGET_FILE:tarvikd-http-host>)
add_test(NAME tarvikd_page_in_chromium
  COMMAND ${TARVIKD_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/browser_page_test.py $<TARGET_FILE:tarvikd-http-host>)
set_tests_properties(tarvikd_http_unit tarvikd_http_api tarvikd_page_in_chromium PROPERTIES LABELS service TIMEOUT 300)

# The same API test over PostgreSQL, in a throw-away cluster of its own.
find_program(TARVIKD_PG_VIRTUALENV pg_virtualenv)
if(TARVIKD_PG_VIRTUALENV)
  add_test(NAME tarvikd_http_api_postgresql
    COMMAND ${TARVIKD_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/http_api_test.py $<TARGET_FILE:tarvikd-http-host>
            --postgresql)
  set_tests_properties(tarvikd_http_api_postgresql PROPERTIES LABELS service TIMEOUT 300)
endif()

# The whole service with emulated readers: its API, and its page in Chromium.
if(TARGET tarvikd AND TARGET tarvik-cli AND TARGET tarvik-reader-emulator)
  foreach(_test http_service browser_service)
    add_test(NAME tarvikd_${_test}
      COMMAND ${TARVIKD_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/${_test}_test.py $<TARGET_FILE_DIR:tarvikd>
              ${TARVIK_SUBSTITUTE_SDK_DIR})
    set_tests_properties(tarvikd_${_test} PROPERTIES LABELS service TIMEOUT 300)
  endforeach()
endif()
