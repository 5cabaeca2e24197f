add_executable(restore_stall ${CMAKE_CURRENT_LIST_DIR}/restore_stall.cpp)
target_link_libraries(restore_stall PRIVATE recovery_engine)
