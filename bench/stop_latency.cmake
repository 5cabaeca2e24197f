add_executable(stop_latency_bench ${CMAKE_CURRENT_LIST_DIR}/stop_latency.cpp)
target_link_libraries(stop_latency_bench PRIVATE Qt6::Core)
