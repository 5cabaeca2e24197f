add_executable(dense_scan ${CMAKE_CURRENT_LIST_DIR}/dense_scan.cpp)
target_link_libraries(dense_scan PRIVATE recovery_engine)
