# The shared feed corpus that the robustness tests read. By default the folder beside the
# checkout; when it is not there, those tests are reported as skipped, naming where they looked.
# A folder given on purpose must exist.
get_filename_component(tarnel_default_corpus "${PROJECT_SOURCE_DIR}/../shared/corpus" ABSOLUTE)
set(TARNEL_CORPUS_DIR "${tarnel_default_corpus}" CACHE PATH
    "Folder of the shared feed corpus (its manifest.tsv and feeds/)")
if(NOT EXISTS "${TARNEL_CORPUS_DIR}/manifest.tsv"
   AND NOT TARNEL_CORPUS_DIR STREQUAL tarnel_default_corpus)
  message(FATAL_ERROR "TARNEL_CORPUS_DIR is ${TARNEL_CORPUS_DIR}, which holds no manifest.tsv")
endif()

find_program(TARNEL_DBUS_RUN_SESSION dbus-run-session)

# tarnel_add_test(<name> SOURCES <files...> LIBS <targets...> [WEBENGINE] [SESSION_BUS])
# One Qt Test program per unit. Widget tests run on the offscreen platform; nothing a test
# does reaches the user's own data root, the user's session bus or anything beyond 127.0.0.1.
# A SESSION_BUS test runs on a private bus of its own under dbus-run-session, with
# TARNEL_PRIVATE_BUS=1 set; where dbus-run-session is missing it runs without, and skips.
function(tarnel_add_test name)
  cmake_parse_arguments(T "WEBENGINE;SESSION_BUS" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test tarnel_testsupport ${T_LIBS})
  if(T_SESSION_BUS AND TARNEL_DBUS_RUN_SESSION)
    add_test(NAME ${name} COMMAND ${TARNEL_DBUS_RUN_SESSION} -- $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set(env
    QT_QPA_PLATFORM=offscreen
    TARNEL_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data
    TARNEL_CORPUS=${TARNEL_CORPUS_DIR}
    no_proxy=127.0.0.1,localhost
    NO_PROXY=127.0.0.1,localhost
    http_proxy=
    https_proxy=
    HTTPS_PROXY=
    all_proxy=
    ALL_PROXY=
    QT_LOGGING_RULES=qt.webenginecontext.debug=false)
  if(T_SESSION_BUS AND TARNEL_DBUS_RUN_SESSION)
    list(APPEND env TARNEL_PRIVATE_BUS=1)
  else()
    # No notice of a test ever reaches the desktop of whoever runs the tests.
    list(APPEND env DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/tarnel-test-bus)
  endif()
  if(T_WEBENGINE)
    list(APPEND env QTWEBENGINE_DISABLE_SANDBOX=1 "QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu --no-sandbox")
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
endfunction()
