# tarnel_programinfo: an interface target whose one header, ProgramInfo.h, carries the version
# from project() and the desktop id into the programs' sources.
configure_file(${CMAKE_CURRENT_LIST_DIR}/ProgramInfo.h.in
               ${PROJECT_BINARY_DIR}/generated/ProgramInfo.h @ONLY)
add_library(tarnel_programinfo INTERFACE)
target_include_directories(tarnel_programinfo INTERFACE ${PROJECT_BINARY_DIR}/generated)
