# One place for the compiler flags every target of ours gets.
option(VELMORA_WERROR "Treat compiler warnings as errors" OFF)

add_library(velmora_warnings INTERFACE)
target_compile_options(velmora_warnings INTERFACE -Wall -Wextra -Wpedantic
                       $<$<BOOL:${VELMORA_WERROR}>:-Werror>)

# Sanitizers are attached to our own targets only, never globally.
set(VELMORA_SANITIZE "" CACHE STRING "Sanitizers to build with, e.g. address,undefined")
if(VELMORA_SANITIZE)
  target_compile_options(velmora_warnings INTERFACE -fsanitize=${VELMORA_SANITIZE}
                         -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(velmora_warnings INTERFACE -fsanitize=${VELMORA_SANITIZE})
endif()
