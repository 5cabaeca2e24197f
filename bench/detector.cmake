# Start tests of the carver: cost per sector on random data against a plain
# copy of the same sector.
add_executable(detector_bench ${CMAKE_CURRENT_LIST_DIR}/detector_bench.cpp)
target_link_libraries(detector_bench PRIVATE recovery_engine)
