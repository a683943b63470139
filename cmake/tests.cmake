# Test registration. Natively every GoogleTest case is its own CTest test;
# for Windows the test programs run under Wine in one throwaway prefix that
# a fixture boots once per run and stops at its end.
if(NOT WIN32)
  gtest_discover_tests(qvn_unit_tests DISCOVERY_TIMEOUT 30 NO_PRETTY_VALUES)
  # The README's version and installer snippets are those of the sources.
  add_test(NAME readme_check COMMAND ${CMAKE_SOURCE_DIR}/tests/check-readme.sh)
  return()
endif()

set(QVN_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(QVN_WINE_ENV "WINEPREFIX=${QVN_WINEPREFIX}")

add_test(NAME wine_prefix_boot COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-prefix boot ${QVN_WINEPREFIX})
set_tests_properties(wine_prefix_boot PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
add_test(NAME wine_prefix_stop COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-prefix stop ${QVN_WINEPREFIX})
set_tests_properties(wine_prefix_stop PROPERTIES FIXTURES_CLEANUP wine)

# qvn_wine_test(NAME TARGET [LOCK]): runs a GoogleTest program under Wine.
# LOCK serialises the tests that share the prefix's registry and files.
function(qvn_wine_test name target)
  add_test(NAME ${name} COMMAND ${target} --gtest_color=no)
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${QVN_WINE_ENV}"
                                          TIMEOUT 600)
  if(ARGN)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK wine_state)
  endif()
endfunction()

qvn_wine_test(unit_tests_wine qvn_unit_tests)
qvn_wine_test(win32_tests_wine qvn_win32_tests LOCK)
# The registry layer, with the journal in front of it (and the conversion of
# ANSI text to UTF-8) once more on a double-byte ANSI code page (932): Wine
# takes it from the Unix locale named, installed or not.
add_test(NAME win32_registry_wine_cp932
         COMMAND qvn_win32_tests --gtest_color=no --gtest_filter=Win32RegistryTest.*:*Win32Registry/RegistryContractTest.*:Win32LocaleTest.AnsiToUtf8*)
set_tests_properties(win32_registry_wine_cp932 PROPERTIES FIXTURES_REQUIRED wine
                     ENVIRONMENT "${QVN_WINE_ENV};LC_ALL=ja_JP.UTF-8" TIMEOUT 600
                     RESOURCE_LOCK wine_state)

# The locale layer on code page 932, against the double's model of it.
add_test(NAME win32_locale_wine_cp932
         COMMAND qvn_win32_tests --gtest_color=no --gtest_filter=Win32LocaleTest.*)
set_tests_properties(win32_locale_wine_cp932 PROPERTIES FIXTURES_REQUIRED wine
                     ENVIRONMENT "${QVN_WINE_ENV};LC_ALL=ja_JP.UTF-8" TIMEOUT 600)

# The locale rules the tool's shortcuts rest on, in three code pages.
add_subdirectory(${CMAKE_SOURCE_DIR}/tests/locale ${CMAKE_BINARY_DIR}/tests/locale)

# The exe that ships, made by scripts/package (scripts/test names
# dist/qvnSetup.exe): the end-to-end suites start it, and the example
# installers ship it, in place of this build's. The tests in the process
# (the Win32 layer, the doubles) keep this build's code.
set(QVN_SHIPPED_EXE "" CACHE FILEPATH "The released qvnSetup.exe that the Wine suites run")
if(QVN_SHIPPED_EXE)
  # As Wine's drive Z: (the Unix root) names it.
  string(REPLACE "/" "\\" qvn_tool_windows_path "Z:${QVN_SHIPPED_EXE}")
  set(QVN_E2E_ENV "${QVN_WINE_ENV};QVN_TOOL_EXE=${qvn_tool_windows_path}")
else()
  set(QVN_E2E_ENV "${QVN_WINE_ENV}")
endif()

# End-to-end tests of the real qvnSetup.exe under Wine.
add_subdirectory(${CMAKE_SOURCE_DIR}/tests/wine ${CMAKE_BINARY_DIR}/tests/wine)

# The built exe is what an installer may ship: PE32 i386, GUI subsystem,
# system DLLs only and only functions that Windows 2000 exports, the
# manifest and the version resource.
add_test(NAME exe_check COMMAND ${CMAKE_SOURCE_DIR}/tests/check-exe.sh ${CMAKE_OBJDUMP}
                                ${QVN_SETUP_EXE} ${CMAKE_C_COMPILER})
# The import check itself, on programs made to pass and to fail it.
add_subdirectory(${CMAKE_SOURCE_DIR}/tests/win2000 ${CMAKE_BINARY_DIR}/tests/win2000)

# The release signed with a throwaway key (scripts/package, built afresh in
# a folder of its own), verified, stripped back to the unsigned bytes, and
# its exe run under Wine in a prefix of its own.
add_test(NAME release_signing
         COMMAND ${CMAKE_SOURCE_DIR}/tests/check-signing.sh $<TARGET_FILE:qvn_installer_check>
                 $<TARGET_FILE:qvn_demo_package> ${CMAKE_BINARY_DIR}/signing)
set_tests_properties(release_signing PROPERTIES TIMEOUT 600)

# The example installers, built and run under Wine in prefixes of their own.
add_subdirectory(${CMAKE_SOURCE_DIR}/examples ${CMAKE_BINARY_DIR}/examples)
