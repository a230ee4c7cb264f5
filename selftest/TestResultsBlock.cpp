/*
 * Defines the one shared nominal-noise record, which starts out as not measured.
 */
#include "selftest/TestResultsBlock.h"

namespace T3MakeAuto {

NominalNoise Nominal;

}  // namespace T3MakeAuto
