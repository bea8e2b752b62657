# A program's version block: the values the version text routine (package/controls/VerAbout)
# reads back from the resource ":/kvr/version.ini", written once at configure time from the
# project's version and the program's own file version.
#
#   kvr_add_version_block(<target> NAME <program> FILE_VERSION <a.b.c.d> DESCRIPTION <text>)
#
# makes the object library <target>; link it into the program, and into a test that reads the
# program's version.
set(KVR_VERSION_COMPANY "Kelvaris" CACHE STRING "CompanyName of the programs' version blocks")
set(KVR_VERSION_PRODUCT "KELVARIS" CACHE STRING "ProductName of the programs' version blocks")
set(KVR_VERSION_COPYRIGHT "Copyright (C) the Kelvaris developers" CACHE STRING
    "LegalCopyright of the programs' version blocks")

function(kvr_add_version_block target)
    cmake_parse_arguments(V "" "NAME;FILE_VERSION;DESCRIPTION" "" ${ARGN})
    if(NOT V_NAME OR NOT V_FILE_VERSION)
        message(FATAL_ERROR "kvr_add_version_block(${target}): NAME and FILE_VERSION are needed")
    endif()
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target})
    configure_file(${CMAKE_SOURCE_DIR}/cmake/version.ini.in ${dir}/version.ini @ONLY)
    configure_file(${CMAKE_SOURCE_DIR}/cmake/version.qrc.in ${dir}/version.qrc COPYONLY)
    qt_add_resources(sources ${dir}/version.qrc)
    add_library(${target} OBJECT ${sources})
    target_link_libraries(${target} PRIVATE Qt6::Core)
endfunction()
