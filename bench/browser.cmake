# The results browser needs the desktop program's widgets.
if(TARGET recovery_ui)
  add_executable(browser_bench ${CMAKE_CURRENT_LIST_DIR}/browser.cpp)
  set_target_properties(browser_bench PROPERTIES OUTPUT_NAME browser)
  target_link_libraries(browser_bench PRIVATE recovery_ui)
endif()
