# ferrant_link_layers(TARGET layer...) links the objects of the layers and of everything they use.
function(ferrant_link_layers target)
  set(all)
  foreach(layer ${ARGN})
    list(APPEND all ${FERRANT_CLOSURE_${layer}})
  endforeach()
  list(REMOVE_DUPLICATES all)
  foreach(layer ${all})
    target_link_libraries(${target} PRIVATE core_${layer})
  endforeach()
endfunction()

# ferrant_core_test(LAYER) builds tests/core/LAYER/*.cpp into test_LAYER, linked with that layer's
# closure and the shared test support, and registers its cases with CTest.
function(ferrant_core_test layer)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/core/${layer}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${layer} ${srcs})
  # The shared test support uses the host layer, so every test links it.
  ferrant_link_layers(test_${layer} ${layer} host)
  target_link_libraries(test_${layer} PRIVATE ferrant_test_support GTest::gtest GTest::gtest_main GTest::gmock)
  # Every value-parameterized suite names its cases; without NO_PRETTY_VALUES CTest would append
  # gtest's print of the parameter, a byte dump for plain structs.
  gtest_discover_tests(test_${layer} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "FERRANT_TEST_BIN=${CMAKE_BINARY_DIR}")
endfunction()
