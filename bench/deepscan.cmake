add_executable(deepscan_bench ${CMAKE_CURRENT_LIST_DIR}/deepscan.cpp)
target_link_libraries(deepscan_bench PRIVATE recovery_engine)
target_compile_definitions(deepscan_bench PRIVATE DR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
