add_executable(drives_bench ${CMAKE_CURRENT_LIST_DIR}/drives.cpp)
target_link_libraries(drives_bench PRIVATE recovery_engine)
