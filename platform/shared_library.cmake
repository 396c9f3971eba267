# The program's own modules: shared libraries that hold one optional feature's
# code and link that feature's libraries, so that the program and the static
# libraries under it do not; the feature loads its module at its first use
# (platform::load_module_table). Included by the top-level CMakeLists.txt before any
# target is made.
#
# Every module of the build is made in one folder, and every program of the build
# carries that folder in its run path, where the loader looks (the run path
# written when linking; an installed program gets its install run path instead).
set(PIVOTTA_MODULE_DIR ${PROJECT_BINARY_DIR}/modules)
list(APPEND CMAKE_BUILD_RPATH ${PIVOTTA_MODULE_DIR})

# pivotta_add_module(<target> <table header> <sources>...): a module made of
# those sources and nothing of the project's static libraries (they are not
# built for a shared object), compiled with the build's flags. Its version,
# PIVOTTA_MODULE_VERSION in its sources (a string), is the project's version and
# a digest of the header of its table, "1.2.0-3f2a9c01d4e5b678": the module
# states it through its function <entry>_version, and the loader refuses a module
# whose version is not the one its user was built with (pivotta_use_module).
# A change of the header configures again and so changes the version.
# In the sanitizer builds it is linked
# without the sanitizer's runtime and uses the program's: a module that named
# the runtime among its own libraries would move the runtime's end after the
# libraries loaded with the module, and the leak check that runs there would
# come after Qt has freed the lists that hold what it keeps to the end.
function(pivotta_add_module target header)
  add_library(${target} MODULE ${ARGN})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PIVOTTA_MODULE_DIR})
  target_link_options(${target} PRIVATE $<$<CONFIG:Sanitize,Tsan>:-fno-sanitize=all>)
  get_filename_component(header ${header} ABSOLUTE)
  file(SHA256 ${header} digest)
  string(SUBSTRING ${digest} 0 16 digest)
  set(version "${PROJECT_VERSION}-${digest}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
  set_target_properties(${target} PROPERTIES PIVOTTA_MODULE_VERSION ${version})
  target_compile_definitions(${target} PRIVATE "PIVOTTA_MODULE_VERSION=\"${version}\"")
endfunction()

# pivotta_use_module(<target> <source> <module> <define>): <source> of <target>
# names <module>'s file in the preprocessor definition <define> and its version
# in <define>_VERSION (strings), and building <target> builds <module>.
function(pivotta_use_module target source module define)
  get_target_property(version ${module} PIVOTTA_MODULE_VERSION)
  set_property(SOURCE ${source} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_DEFINITIONS
    "${define}=\"$<TARGET_FILE_NAME:${module}>\"" "${define}_VERSION=\"${version}\"")
  add_dependencies(${target} ${module})
endfunction()
