# The cross-module registry test: libQRLTestShapes owns the registry of a
# test base (as the library owns those of its bases), the test program links
# it and registers a type of its own, and a plug-in loaded at run time
# registers another; each reads the others' records through the one registry.
set(QRL_SHAPES_DIR ${CMAKE_CURRENT_LIST_DIR}/plugin)

add_library(QRLTestShapes SHARED ${QRL_SHAPES_DIR}/QRLTestShapes.cpp)
target_link_libraries(QRLTestShapes PUBLIC QRL::FunctionalityCore)
target_include_directories(QRLTestShapes PUBLIC ${QRL_SHAPES_DIR})

add_library(QRLTestShapePlugin MODULE ${QRL_SHAPES_DIR}/QRLTestShapePlugin.cpp)
target_link_libraries(QRLTestShapePlugin PRIVATE QRLTestShapes)

if(TARGET test_QRLFunctionalityCore)
  target_link_libraries(test_QRLFunctionalityCore PRIVATE QRLTestShapes ${CMAKE_DL_LIBS})
  add_dependencies(test_QRLFunctionalityCore QRLTestShapePlugin)
  target_compile_definitions(test_QRLFunctionalityCore PRIVATE
    QRL_TEST_SHAPE_PLUGIN="$<TARGET_FILE:QRLTestShapePlugin>")
endif()
