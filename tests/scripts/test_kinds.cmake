# Prints ("-- " before each) what ctest's JSON listing in TESTS_JSON says of
# each test, in its order: "built NAME" when its command is a program of its
# own name, "unbuilt NAME" when it has no command (its program is not built
# yet); a test run by another program (a script) prints nothing.
file(READ "${TESTS_JSON}" text)
string(JSON count LENGTH "${text}" tests)
if(count GREATER 0)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON name GET "${text}" tests ${i} name)
    string(JSON command ERROR_VARIABLE missing GET "${text}" tests ${i} command 0)
    if(missing)
      message(STATUS "unbuilt ${name}")
    else()
      get_filename_component(program "${command}" NAME)
      if(program STREQUAL name)
        message(STATUS "built ${name}")
      endif()
    endif()
  endforeach()
endif()
