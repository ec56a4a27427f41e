# VST2 headers for hosting: a shim over fst-dev, generated in the build tree.
# fst.h declares VstSpeakerArrangement::speakers[] as a flexible array, while
# JUCE's VST2 host code sizes its speaker arrangements for 8 entries. Giving
# the array its fixed size of 8 keeps JUCE's allocations large enough.

find_file(SONDRIK_FST_HEADER fst.h PATHS /usr/include/pluginterfaces/fst NO_DEFAULT_PATH)
if(NOT SONDRIK_FST_HEADER)
    message(FATAL_ERROR "fst.h not found: install fst-dev (./setup.sh does)")
endif()

set(SONDRIK_VST2_SHIM_DIR "${CMAKE_BINARY_DIR}/vst2-shim")
file(READ "${SONDRIK_FST_HEADER}" _fst_text)
set(_fst_flexible "t_fstSpeakerProperties speakers[];")
string(FIND "${_fst_text}" "${_fst_flexible}" _fst_pos)
if(_fst_pos EQUAL -1)
    message(FATAL_ERROR
        "The VST2 shim cannot be generated: '${_fst_flexible}' is no longer in "
        "${SONDRIK_FST_HEADER}. Check how this fst.h declares VstSpeakerArrangement "
        "and update cmake/Vst2Shim.cmake; hosting VST2 without the fix corrupts the heap.")
endif()
string(REPLACE "${_fst_flexible}" "t_fstSpeakerProperties speakers[8];" _fst_text "${_fst_text}")

# fst.h's pin properties end at shortLabel[8], but a plug-in made with JUCE writes
# the short label with its terminating zero (9 bytes) into what the host hands over:
# a host with the struct on its stack is overrun by one byte. The struct gets the
# 48 reserved bytes after shortLabel that the format's struct has.
string(REGEX MATCH "char shortLabel\\[8\\];[ \t]*\n\\} FST_UNKNOWN\\(t_fstPinProperties\\);" _fst_pin "${_fst_text}")
if(NOT _fst_pin)
    message(FATAL_ERROR
        "The VST2 shim cannot be generated: the end of t_fstPinProperties is no longer "
        "'char shortLabel[8]; }' in ${SONDRIK_FST_HEADER}. Check its pin properties and "
        "update cmake/Vst2Shim.cmake.")
endif()
string(REPLACE "${_fst_pin}" "char shortLabel[8];\n  char future[48];\n} FST_UNKNOWN(t_fstPinProperties);"
       _fst_text "${_fst_text}")
file(WRITE "${SONDRIK_VST2_SHIM_DIR}/pluginterfaces/vst2.x/fst.h" "${_fst_text}")
foreach(_hdr aeffect.h aeffectx.h)
    file(WRITE "${SONDRIK_VST2_SHIM_DIR}/pluginterfaces/vst2.x/${_hdr}"
        "#pragma once\n#define FST2VST 1\n#include \"fst.h\"\n")
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${SONDRIK_FST_HEADER}")

juce_set_vst2_sdk_path("${SONDRIK_VST2_SHIM_DIR}")
