# The distribution's hardening flags (dpkg-buildflags, with every hardening feature on: fortified functions,
# stack protector, format checks, read-only relocations bound at start), for the programs the package carries and
# every library they link: the top folder includes this before src/ and calls vorlan_end_distribution_flags()
# after it, so the tests, benchmarks and tools are built as before. The optimisation and debugging flags stay the
# build type's; the sanitizer and fuzzing builds bring their own instrumentation and keep out of this.
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
option(VORLAN_DISTRIBUTION_FLAGS "Build with the distribution's hardening flags (dpkg-buildflags)" ON)
if(VORLAN_DISTRIBUTION_FLAGS AND DPKG_BUILDFLAGS AND NOT VORLAN_SANITIZE AND NOT VORLAN_FUZZ)
  function(vorlan_distribution_flags variable result)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${DPKG_BUILDFLAGS} --get ${variable}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(g|O[0-9s]?|ffile-prefix-map=.*|fdebug-prefix-map=.*)$")
    set(${result} ${flags} PARENT_SCOPE)
  endfunction()
  vorlan_distribution_flags(CPPFLAGS cpp_flags)
  vorlan_distribution_flags(CXXFLAGS cxx_flags)
  vorlan_distribution_flags(CFLAGS c_flags)
  vorlan_distribution_flags(LDFLAGS link_flags)
  get_directory_property(VORLAN_COMPILE_OPTIONS_BEFORE COMPILE_OPTIONS)
  get_directory_property(VORLAN_LINK_OPTIONS_BEFORE LINK_OPTIONS)
  add_compile_options(${cpp_flags} "$<$<COMPILE_LANGUAGE:CXX>:${cxx_flags}>" "$<$<COMPILE_LANGUAGE:C>:${c_flags}>")
  add_link_options(${link_flags})
  message(STATUS "Hardening flags from dpkg-buildflags: ${cpp_flags} ${cxx_flags} ${link_flags}")
endif()

# Targets made after this call get the options they would have had without this file.
macro(vorlan_end_distribution_flags)
  if(DEFINED VORLAN_COMPILE_OPTIONS_BEFORE)
    set_directory_properties(PROPERTIES COMPILE_OPTIONS "${VORLAN_COMPILE_OPTIONS_BEFORE}"
                                        LINK_OPTIONS "${VORLAN_LINK_OPTIONS_BEFORE}")
  endif()
endmacro()
