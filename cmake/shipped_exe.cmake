# Builds qvnSetup.exe in a nested build of the same sources whose compilers
# use the thread model the exe ships with (QVN_SHIPPED_THREADS, see
# cmake/mingw-i686.cmake), when this build's compiler uses another one for
# the sake of the tests; sets QVN_EXE_NESTED then.
#
# The target qvnSetup then builds the nested exe and copies it to bin/ of
# this build, where the tests, the demo and scripts/package find it. Since
# it is no executable target of this build, the path to use is
# QVN_SETUP_EXE, not $<TARGET_FILE:qvnSetup>.

# The model is asked of the compiler itself: a build folder keeps the
# compiler it was first configured with, whatever the toolchain says now.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -v ERROR_VARIABLE qvn_compiler_about
                OUTPUT_QUIET RESULT_VARIABLE qvn_compiler_result)
string(REGEX MATCH "Thread model: ([a-z0-9]+)" qvn_thread_model "${qvn_compiler_about}")
if(NOT qvn_compiler_result EQUAL 0 OR NOT qvn_thread_model)
  message(FATAL_ERROR "cannot tell the thread model of ${CMAKE_CXX_COMPILER}")
endif()
if(CMAKE_MATCH_1 STREQUAL QVN_SHIPPED_THREADS)
  set(QVN_EXE_NESTED FALSE)
  return()
endif()
set(QVN_EXE_NESTED TRUE)

include(ExternalProject)
set(qvn_nested_args
    -DCMAKE_TOOLCHAIN_FILE:FILEPATH=${CMAKE_TOOLCHAIN_FILE}
    -DQVN_MINGW_THREADS:STRING=${QVN_SHIPPED_THREADS}
    -DQVN_BUILD_TESTS:BOOL=OFF
    -DCMAKE_BUILD_TYPE:STRING=${CMAKE_BUILD_TYPE})
# The flags this build was configured with apply to the shipped exe too.
foreach(var CMAKE_C_FLAGS CMAKE_CXX_FLAGS CMAKE_EXE_LINKER_FLAGS CMAKE_RC_FLAGS
            CMAKE_COMPILE_WARNING_AS_ERROR)
  if(DEFINED ${var})
    list(APPEND qvn_nested_args "-D${var}:STRING=${${var}}")
  endif()
endforeach()
ExternalProject_Add(qvnSetup
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  PREFIX ${CMAKE_BINARY_DIR}/shipped
  BINARY_DIR ${CMAKE_BINARY_DIR}/shipped/build
  CMAKE_GENERATOR ${CMAKE_GENERATOR}
  CMAKE_CACHE_ARGS ${qvn_nested_args}
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target qvnSetup
  INSTALL_COMMAND ${CMAKE_COMMAND} -E copy_if_different <BINARY_DIR>/bin/qvnSetup.exe
                  ${QVN_SETUP_EXE}
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${QVN_SETUP_EXE})
