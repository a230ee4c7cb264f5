// The console of the calibration's arithmetic tests, with the test output
// on: what a step writes lands in the notebook, and Text() gives it back.
#pragma once

#include <string>

#include "acquisition/ADMeasure.h"
#include "foundation/tests/Console_fixture.h"

class TestOutputTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    ADMeasure::TestWriteMode = 1;
  }
  void TearDown() override {
    ADMeasure::TestWriteMode = 0;
    ConsoleTest::TearDown();
  }
  // The notebook's records, each with its line end.
  std::string Text() const {
    std::string text;
    for (const std::string& record : Records()) text += record + "\n";
    return text;
  }
};
