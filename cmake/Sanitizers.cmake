# SONDRIK_SANITIZE=address (AddressSanitizer with UndefinedBehaviorSanitizer) or
# thread (ThreadSanitizer) instruments every target of the tree: JUCE's library,
# our code, the tests and the fixture plug-ins. The fixtures are loaded into the
# test processes, so they must use the same runtime as the process that loads them.
set(SONDRIK_SANITIZE "" CACHE STRING "Sanitizer build: empty, address or thread")
set_property(CACHE SONDRIK_SANITIZE PROPERTY STRINGS "" address thread)

if(SONDRIK_SANITIZE STREQUAL "address")
    set(_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=address)
    # At -O2 the instrumented unity sources of JUCE's GUI module need gigabytes to compile.
    add_compile_options(-O1)
elseif(SONDRIK_SANITIZE STREQUAL "thread")
    set(_sanitize_flags -fsanitize=thread)
elseif(NOT SONDRIK_SANITIZE STREQUAL "")
    message(FATAL_ERROR "SONDRIK_SANITIZE must be empty, address or thread, not '${SONDRIK_SANITIZE}'")
endif()

if(_sanitize_flags)
    add_compile_options(${_sanitize_flags} -fno-omit-frame-pointer)
    add_link_options(${_sanitize_flags})
endif()
