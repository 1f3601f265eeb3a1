# scripts/run in a checkout that has never run: starting in run/ with the
# library ws/ beside it, a first )SAVE and )LIB work.
add_test(NAME first_start
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/first_start.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
set_tests_properties(first_start PROPERTIES PASS_REGULAR_EXPRESSION "first start: saved in ws/")
# scripts/run skips the set-up when nothing changed since the last one.
add_test(NAME run_quick_start
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/run_quick_start.sh ${CMAKE_SOURCE_DIR})
set_tests_properties(run_quick_start PROPERTIES PASS_REGULAR_EXPRESSION "quick start: set-up only when something changed")
