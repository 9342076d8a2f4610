# The value-text and Base64 units are tested on their own, compiled into the
# message tests (the library keeps them hidden).
target_sources(test_QRLMessage PRIVATE
  ${PROJECT_SOURCE_DIR}/platform/QRLMessage/src/QRLValueText.cpp
  ${PROJECT_SOURCE_DIR}/platform/QRLMessage/src/QRLBase64.cpp)
target_include_directories(test_QRLMessage PRIVATE ${PROJECT_SOURCE_DIR}/platform/QRLMessage/src
  ${PROJECT_SOURCE_DIR}/platform/QRLCommon/internal)
# The container checksum of inputs made by hand past the encoders' limit.
target_link_libraries(test_QRLMessage PRIVATE QRL::libdeflate)
