add_executable(db_scale ${CMAKE_CURRENT_LIST_DIR}/db_scale.cpp)
target_link_libraries(db_scale PRIVATE recovery_engine)
