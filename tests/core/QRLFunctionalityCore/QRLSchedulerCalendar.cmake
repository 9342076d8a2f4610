# The calendar of the scheduler triggers is internal to the library (hidden,
# not installed): its tests build the unit into the test program as well.
if(TARGET test_QRLFunctionalityCore)
  target_sources(test_QRLFunctionalityCore PRIVATE
    ${PROJECT_SOURCE_DIR}/core/src/QRLFunctionalityCore/QRLSchedulerCalendar.cpp)
endif()
