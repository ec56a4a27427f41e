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
# fst.h leaves most host opcodes unknown (numbers of its own, above 100000), so a
# host built on it never matches what plug-ins send (13, "IO changed", is how a
# plug-in tells its new latency) and a plug-in built on it sends numbers no host
# knows. They get the values hosts and plug-ins really exchange.
set(_host_opcodes
    Idle 3 PinConnected 4 SetTime 9 GetNumAutomatableParameters 11 GetParameterQuantization 12
    IOChanged 13 NeedIdle 14 GetInputLatency 18 GetOutputLatency 19 GetPreviousPlug 20
    GetNextPlug 21 WillReplaceOrAccumulate 22 GetAutomationState 24 OfflineStart 25
    OfflineRead 26 OfflineWrite 27 OfflineGetCurrentPass 28 OfflineGetCurrentMetaPass 29
    SetOutputSampleRate 30 GetOutputSpeakerArrangement 31 VendorSpecific 35 SetIcon 36
    GetLanguage 38 OpenWindow 39 CloseWindow 40 GetDirectory 41 UpdateDisplay 42
    OpenFileSelector 45 CloseFileSelector 46 EditFile 47 GetChunkFile 48
    GetInputSpeakerArrangement 49)
while(_host_opcodes)
    list(POP_FRONT _host_opcodes _opcode _value)
    set(_unknown "FST_HOST_OPCODE_UNKNOWN(${_opcode})")
    string(FIND "${_fst_text}" "${_unknown}" _pos)
    if(NOT _pos EQUAL -1)
        string(REPLACE "${_unknown}" "FST_HOST_OPCODE(${_opcode}, ${_value})" _fst_text "${_fst_text}")
    else()
        string(REGEX MATCH "FST_HOST_OPCODE[A-Z_]*\\(${_opcode}, *${_value}\\)" _known "${_fst_text}")
        if(NOT _known)
            message(FATAL_ERROR
                "The VST2 shim cannot be generated: host opcode ${_opcode} is neither unknown nor "
                "${_value} in ${SONDRIK_FST_HEADER}. Check its host opcodes and update cmake/Vst2Shim.cmake.")
        endif()
    endif()
endwhile()
file(WRITE "${SONDRIK_VST2_SHIM_DIR}/pluginterfaces/vst2.x/fst.h" "${_fst_text}")
foreach(_hdr aeffect.h aeffectx.h)
    file(WRITE "${SONDRIK_VST2_SHIM_DIR}/pluginterfaces/vst2.x/${_hdr}"
        "#pragma once\n#define FST2VST 1\n#include \"fst.h\"\n")
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${SONDRIK_FST_HEADER}")

juce_set_vst2_sdk_path("${SONDRIK_VST2_SHIM_DIR}")
