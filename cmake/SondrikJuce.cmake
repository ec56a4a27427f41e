# Every JUCE setting of the project sits here. JUCE's modules are compiled once
# into the static library sondrik_juce, which all of our targets link.

# Shared by the JUCE library and the targets made by juce_add_plugin.
set(SONDRIK_JUCE_COMMON_DEFINITIONS
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    DONT_SET_USING_JUCE_NAMESPACE=1)

set(_app_name Sondrik64)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(_app_name Sondrik32)
endif()

add_library(sondrik_juce_options INTERFACE)
target_compile_definitions(sondrik_juce_options INTERFACE
    ${SONDRIK_JUCE_COMMON_DEFINITIONS}
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_VST=1
    JUCE_USE_CURL=1
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_ALSA=1
    JUCE_JACK=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
    JUCE_APPLICATION_NAME_STRING="${_app_name}"
    JUCE_APPLICATION_VERSION_STRING="${PROJECT_VERSION}")

set(SONDRIK_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics
    juce_gui_extra juce_audio_basics juce_audio_devices juce_audio_formats
    juce_audio_processors juce_audio_utils juce_dsp juce_opengl)

pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)

add_library(sondrik_juce STATIC)
foreach(_m IN LISTS SONDRIK_JUCE_MODULES)
    target_link_libraries(sondrik_juce PRIVATE juce::${_m})
endforeach()
target_link_libraries(sondrik_juce
    PUBLIC sondrik_juce_options juce_vst2_sdk PkgConfig::CURL juce::pkgconfig_JUCE_IMG_LINUX_DEPS
    PRIVATE juce::juce_recommended_config_flags juce::juce_recommended_lto_flags)
# Consumers see the modules' headers and defines, not their sources.
target_include_directories(sondrik_juce SYSTEM INTERFACE
    $<TARGET_PROPERTY:sondrik_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(sondrik_juce INTERFACE
    $<TARGET_PROPERTY:sondrik_juce,COMPILE_DEFINITIONS>)
set_target_properties(sondrik_juce PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    VISIBILITY_INLINES_HIDDEN ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)

# Warnings for the project's own code: JUCE's recommended set, as errors when
# SONDRIK_WERROR is on (CI turns it on). JUCE's headers come in as system
# headers, and the fixture plug-ins, which compile JUCE's sources, do not link this.
option(SONDRIK_WERROR "Treat warnings in the project's own code as errors" OFF)
add_library(sondrik_warnings INTERFACE)
target_link_libraries(sondrik_warnings INTERFACE juce::juce_recommended_warning_flags)
if(SONDRIK_WERROR)
    target_compile_options(sondrik_warnings INTERFACE -Werror)
endif()

# Adds a static library of the project's own code from every .cpp in the folders
# DIRS (a list), except a program's Main.cpp.
function(sondrik_add_library name dirs)
    set(_src)
    foreach(_dir IN LISTS dirs)
        file(GLOB _dir_src CONFIGURE_DEPENDS "${_dir}/*.cpp")
        list(APPEND _src ${_dir_src})
    endforeach()
    list(FILTER _src EXCLUDE REGEX "/Main\\.cpp$")
    if(_src)
        add_library(${name} STATIC ${_src})
    else()
        add_library(${name} INTERFACE)
    endif()
    get_target_property(_type ${name} TYPE)
    if(_type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${ARGN})
    else()
        target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} PUBLIC ${ARGN} PRIVATE sondrik_warnings)
    endif()
endfunction()

# Settings for targets made by juce_add_plugin, which compile JUCE themselves.
function(sondrik_configure_juce_plugin target)
    target_compile_definitions(${target} PUBLIC ${SONDRIK_JUCE_COMMON_DEFINITIONS} JUCE_USE_CURL=0)
    target_link_libraries(${target} PRIVATE
        juce::juce_recommended_config_flags juce::juce_recommended_lto_flags)
endfunction()
