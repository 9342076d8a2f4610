# Installs the libraries into a scratch prefix and builds a small consumer
# against them, once through find_package and once through pkg-config.
set(QRL_CONSUMER_FLAGS "")
if(QRL_SANITIZE)
  set(QRL_CONSUMER_FLAGS "-fsanitize=address,undefined")
endif()
add_test(NAME packaging.install_and_consume
  COMMAND ${CMAKE_COMMAND} -E env bash ${CMAKE_CURRENT_LIST_DIR}/install_and_consume.sh
          ${PROJECT_BINARY_DIR} ${CMAKE_CURRENT_LIST_DIR}/consumer "${QRL_CONSUMER_FLAGS}")
set_tests_properties(packaging.install_and_consume PROPERTIES TIMEOUT 600 RUN_SERIAL TRUE)

add_test(NAME packaging.exported_symbols
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_exports.sh
          $<TARGET_FILE:QRLFunctionalityCore> $<TARGET_FILE:QRLMessage>
          $<TARGET_FILE:QRLCommon> $<TARGET_FILE:QRLCore> $<TARGET_FILE:QRLWin32>)
