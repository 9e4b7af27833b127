# Builds the probe target and passes only when each probe failed for the
# include it was written to test (not for some unrelated error).
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target core_layout_probes -- -k 0
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
set(all "${out}${err}")
if(rc EQUAL 0)
  message(FATAL_ERROR "the core reached a header it must not see:\n${all}")
endif()
foreach(header "frameset/ui/child_window.h" "QWidget" "QImage")
  string(REGEX MATCH "${header}[:']? (No such file|file not found)" hit "${all}")
  if(NOT hit)
    message(FATAL_ERROR "no missing-include error for ${header}:\n${all}")
  endif()
endforeach()
message(STATUS "core is kept from window headers, Qt Widgets and Qt Gui")
