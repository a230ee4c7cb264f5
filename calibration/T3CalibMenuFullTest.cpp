// The Calibrate menu's full test.
#include "calibration/T3CalibMenu.h"

namespace T3CalibMenu {

void TestAll() {}

}  // namespace T3CalibMenu
