# The page's program: Emscripten's own toolchain file, found from the
# compiler on the PATH, so that a configure preset can name this file
# wherever Emscripten is installed (Debian's package under
# /usr/share/emscripten, or an emsdk). `em-config EMSCRIPTEN_ROOT` says
# where its tree is.
#
#   cmake --preset web      (make web)

if(NOT TABRIX_EMSCRIPTEN_ROOT)
  find_program(TABRIX_EM_CONFIG em-config REQUIRED)
  execute_process(COMMAND ${TABRIX_EM_CONFIG} EMSCRIPTEN_ROOT
                  OUTPUT_VARIABLE TABRIX_EMSCRIPTEN_ROOT OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT EXISTS "${TABRIX_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake")
    message(FATAL_ERROR "em-config gave no Emscripten tree (${TABRIX_EMSCRIPTEN_ROOT}); "
                        "run tools/install-deps.sh web")
  endif()
  set(TABRIX_EMSCRIPTEN_ROOT ${TABRIX_EMSCRIPTEN_ROOT} CACHE PATH "Emscripten's tree")
endif()
include(${TABRIX_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)
