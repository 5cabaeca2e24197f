add_executable(quickscan_bench ${CMAKE_CURRENT_LIST_DIR}/quickscan.cpp)
target_link_libraries(quickscan_bench PRIVATE recovery_engine)
target_compile_definitions(quickscan_bench PRIVATE DR_SOURCE_DIR="${PROJECT_SOURCE_DIR}" DR_CLI="$<TARGET_FILE:dataRecovery-cli>")
add_dependencies(quickscan_bench dataRecovery-cli)
