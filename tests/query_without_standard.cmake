# The query layer run by a console that was copied without the library
# script "standard" (tests/query_without_standard.sh).
add_test(NAME query_without_standard
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/query_without_standard.sh $<TARGET_FILE:vek-console>
                 ${CMAKE_SOURCE_DIR}/library/standard.vkp)
set_tests_properties(query_without_standard PROPERTIES PASS_REGULAR_EXPRESSION "^passed\n$")
