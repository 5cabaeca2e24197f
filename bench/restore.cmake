add_executable(restore_bench ${CMAKE_CURRENT_LIST_DIR}/restore.cpp)
target_link_libraries(restore_bench PRIVATE recovery_engine)
