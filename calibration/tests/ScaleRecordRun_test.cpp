// The external corrections and the scale and C-fast stores in the running
// program, on the simulated boards' EEPROMs and files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "amplifier/T3Base.h"
#include "amplifier/T3Init.h"
#include "amplifier/T3Scale.h"
#include "calibration/T3CalibMenu.h"
#include "calibration/Tlv3Files.h"
#include "calibration/tests/Mereth_fixture.h"
#include "dialogs/Alert.h"
#include "dialogs/FileSelect.h"
#include "platform/headless/Headless.h"

namespace {

// Choose takes these two to select the amplifier, and only the run on a rack of its own needs
// them.
constexpr int kType = 1;
constexpr int kTlv3 = 0;
// Button numbers for Alert::PushAnswer, which queues the answer to an alert that has yet to come
// up.
constexpr int kCancel = 2;
constexpr int kYes = 1;
constexpr int kMedium = 1;

// Each Run is one start of the program. The simulated EEPROM keeps its contents from one Run to
// the next within a test, so a second Run can check what the first one stored.
class ScaleRun : public MerethTest {
 protected:
  // A new board goes on without records: the defaults, where the medium
  // range's gain trim word is 619.
  static void StartNewBoard() {
    // Queued before Initialize because the alert comes up inside that call. ClearAnswers then
    // drops the answer if a board that already has records did not ask for it, so that it cannot
    // answer a later alert.
    Alert::PushAnswer(kCancel);
    Initialize();
    Alert::ClearAnswers();
  }
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The operator's steps: the three fields of the correction dialog typed
// anew and OK, an alert's default button (Return) or its first (Escape).
void Enter(const std::string& low, const std::string& medium, const std::string& high) {
  // The keys are queued before the dialog opens and are used up by the calibration call that
  // follows. Enter and Press must therefore stand in the order in which the dialogs and alerts
  // will appear.
  ASSERT_TRUE(Headless::RunScript(std::string("type ") + low + "\nkey tab\ntype " + medium + "\nkey tab\ntype " +
                                  high + "\nkey return\n"));
}
void Press(const char* key) { ASSERT_TRUE(Headless::RunScript(std::string("key ") + key + "\n")); }

// Counts the backup files in the current folder. The tests compare it with a count taken earlier,
// since the start itself may have left some.
int BackupFiles() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    // Searching backwards from position 0 can match only at the start of the name, so this is a
    // prefix test; the bool adds 0 or 1.
    count += entry.path().filename().string().rfind("EEPROM_", 0) == 0;
  }
  return count;
}

TEST_F(ScaleRun, TheCorrectionsAreStoredInTheEEPROMAndReadBack) {
  Run([] {
    StartNewBoard();
    ASSERT_EQ(T3Scale::Scale.Range[kMedium].GainTrimDac, 619);
    Enter("1", "1.1", "1");
    // Return here accepts the question whether to save the record, which follows the dialog.
    Press("return");
    T3CalibMenu::ExternalGainCalibration();
    // The trim word is divided by the factor: 619 / 1.1 = 562.7, rounded to 563.
    EXPECT_EQ(T3Scale::Scale.Range[kMedium].GainTrimDac, 563);
    EXPECT_EQ(T3Scale::Scale.ExtGain[kMedium], 1.1);
    EXPECT_NE(LineWith(Notebook(), "Scale record saved."), "");
    Enter("-0.2", "0.05", "0.2");
    Press("return");
    T3CalibMenu::ExternalZeroCalibration();
    // Both ends of the offset span, -0.2 and 0.2, are themselves accepted.
    EXPECT_EQ(T3Scale::Scale.VpOffsetCorr[0], -0.2);
    EXPECT_EQ(T3Scale::Scale.VpOffsetCorr[2], 0.2);
  });
  EXPECT_TRUE(Has(Alerts(), "Save the modified SCALE record?")) << Alerts();
  EXPECT_TRUE(Has(Alerts(), "SCALE record saved.")) << Alerts();
  Run([] {
    StartNewBoard();
    EXPECT_EQ(T3Scale::Scale.Range[kMedium].GainTrimDac, 563);
    // The record keeps its reals as singles.
    EXPECT_FLOAT_EQ(static_cast<float>(T3Scale::Scale.ExtGain[kMedium]), 1.1f);
    EXPECT_FLOAT_EQ(static_cast<float>(T3Scale::Scale.VpOffsetCorr[1]), 0.05f);
  });
}

TEST_F(ScaleRun, RefusedValuesAreAskedAgainOrCancelAndAFactorOutOfSpanIsReported) {
  Run([] {
    StartNewBoard();
    // "New Value": the dialog again with the entries, then corrected.
    Enter("0.79", "1.1", "1");
    // Answers the alert that refuses 0.79; the Return after the second set of entries answers the
    // save question.
    Press("return");
    Enter("1", "1.1", "1");
    Press("return");
    T3CalibMenu::ExternalGainCalibration();
    EXPECT_EQ(T3Scale::Scale.ExtGain[kMedium], 1.1);
    // "Cancel": nothing changes, nothing is saved.
    const T3Scale::ScaleRecord before = T3Scale::Scale;
    // One value beyond the limit is enough to refuse all three, here 1.21 and below it the offset
    // 0.21.
    Enter("1", "1.21", "1");
    Press("escape");
    T3CalibMenu::ExternalGainCalibration();
    Enter("0.1", "0.21", "0");
    Press("escape");
    T3CalibMenu::ExternalZeroCalibration();
    EXPECT_TRUE(T3Scale::Scale == before);
    // A word out of its span: that range stays, the others are applied.
    T3Scale::Scale.Range[0].GainTrimDac = 3300;
    // 3300 / 0.8 = 4125 lies above 4093, the highest trim word allowed, so the low range keeps
    // both its word and its factor.
    Enter("0.8", "1", "1");
    Press("return");
    T3CalibMenu::ExternalGainCalibration();
    EXPECT_EQ(T3Scale::Scale.Range[0].GainTrimDac, 3300);
    EXPECT_EQ(T3Scale::Scale.ExtGain[0], 1.0);
    EXPECT_EQ(T3Scale::Scale.ExtGain[kMedium], 1.0);
    // The medium range's factor goes from 1.1 back to 1 and its word from 563 back to 619: a new
    // factor replaces the old one and does not multiply onto it.
    EXPECT_EQ(T3Scale::Scale.Range[kMedium].GainTrimDac, 619);
    EXPECT_NE(LineWith(Notebook(), "low range was not applied"), "");
  });
  EXPECT_TRUE(Has(Alerts(), "Correction factors must be > 0.8 and < 1.2 !")) << Alerts();
  EXPECT_TRUE(Has(Alerts(), "Offsets must be <= 0.2V and >= -0.2V !")) << Alerts();
  EXPECT_TRUE(Has(Alerts(), "The gain factor of the low range was not applied")) << Alerts();
}

// A correction that is no number: the alert says which and why, and the
// dialog asks again under its own title; Cancel then stores nothing.
TEST_F(ScaleRun, ANonNumberIsRefusedSayingWhyAndAskedAgain) {
  Run([] {
    StartNewBoard();
    const T3Scale::ScaleRecord before = T3Scale::Scale;
    Enter("1", "1.1x", "1");
    // Return closes the alert, which has a single button; the Escape after it goes to the reopened
    // dialog.
    Press("return");
    Press("escape");
    T3CalibMenu::ExternalGainCalibration();
    EXPECT_TRUE(T3Scale::Scale == before);
  });
  // The title directly after the alert's answer shows that the dialog came up again.
  EXPECT_TRUE(Has(Alerts(), "Gain [0.5..20mV/pA]: \"1.1x\" is no number.\n  [[1 OK]] -> OK\n"
                            "External Gain Correction Factors:\n")) << Alerts();
  EXPECT_FALSE(Has(Alerts(), "SCALE record saved.")) << Alerts();
}

TEST_F(ScaleRun, ScaleFromDiskWritesTheFileUnderTheProposedNameAndTheEEPROM) {
  Run([] {
    StartNewBoard();
    T3Base::ScaleFromDisk = true;
    const int backups = BackupFiles();
    // One Return for the save question, one to take the proposed file name.
    Press("return");
    Press("return");
    T3CalibMenu::SaveScaleFile();
    char proposed[T3Init::kNameSize] = {};
    T3Init::DefaultScaleName(proposed, false);
    const std::string line = LineWith(Notebook(), "Scale file '");
    EXPECT_TRUE(Has(line, std::string(proposed) + "' saved.")) << line;
    EXPECT_EQ(std::filesystem::file_size(proposed), 2330u);
    // One more backup file shows that the EEPROM was written as well as the named file.
    EXPECT_EQ(BackupFiles(), backups + 1);
    // The flag is global, so it is put back for the tests that follow.
    T3Base::ScaleFromDisk = false;
  });
  EXPECT_TRUE(Has(Alerts(), "Save the modified SCALE file to disk?")) << Alerts();
  EXPECT_TRUE(Has(Alerts(), "SCALE record saved.")) << Alerts();
}

TEST_F(ScaleRun, ABoardWithoutEEPROMWritesItsFiles) {
  // With this rack both stores go to files although the test leaves ScaleFromDisk alone.
  UseRack("interface = zrv24\nboards.0.letter = D\nboards.0.eeprom = small\nanalog = true\n");
  Run([] {
    Choose(kType, kTlv3);
    Alert::PushAnswer(kCancel);
    // No ClearAnswers follows here: Initialize has to use up the Cancel, or it would be left for
    // the save questions.
    Initialize();
    Alert::PushAnswer(kYes);
    FileSelect::PushChoice(std::filesystem::absolute("SC-board.TLV").string());
    T3CalibMenu::SaveScaleFile();
    EXPECT_TRUE(Has(LineWith(Notebook(), "Scale file '"), "SC-board.TLV' saved."));
    Alert::PushAnswer(kYes);
    FileSelect::PushChoice(std::filesystem::absolute("CF-board.TLV").string());
    EXPECT_TRUE(Tlv3Files::AskAndSaveCFastFile());
    EXPECT_EQ(std::filesystem::file_size("SC-board.TLV"), 2330u);
    EXPECT_EQ(std::filesystem::file_size("CF-board.TLV"), 9510u);
  });
  EXPECT_TRUE(Has(Alerts(), "Save the modified C-FAST table to disk?")) << Alerts();
  EXPECT_TRUE(Has(Alerts(), "Modified C-Fast table saved.")) << Alerts();
}

TEST_F(ScaleRun, TheCFastTableGoesToTheEEPROM) {
  Run([] {
    StartNewBoard();
    Alert::PushAnswer(kYes);
    EXPECT_TRUE(Tlv3Files::AskAndSaveCFastFile());
  });
  EXPECT_TRUE(Has(Alerts(), "Save the modified C-FAST table?")) << Alerts();
  EXPECT_TRUE(Has(Alerts(), "Modified C-Fast table saved.")) << Alerts();
}

TEST_F(ScaleRun, AChipThatDoesNotTakeTheBlockFailsTheStoreAndTheFileIsStillWritten) {
  // The second entry spells out the prefix of its second setting, because UseRack below gets the
  // prefix only once, in front of the whole text.
  for (const char* fault : {"writes_lost = true", "stuck_address = 1024\nboards.0.eeprom_faults.stuck_high = true",
                            "power_lost_mid_program = true"}) {
    SCOPED_TRACE(fault);
    UseRack(std::string("boards.0.eeprom_faults.") + fault + "\n");
    Run([] {
      StartNewBoard();
      const int backups = BackupFiles();
      Alert::PushAnswer(kYes);
      EXPECT_FALSE(Tlv3Files::AskAndSaveScaleFile());
      // The backup file appears even though the chip refused the block.
      EXPECT_EQ(BackupFiles(), backups + 1);
      T3Base::ScaleFromDisk = true;
      Alert::PushAnswer(kYes);
      FileSelect::PushChoice(std::filesystem::absolute("SC-kept.TLV").string());
      // Still false with the file written in full: the result also covers the EEPROM.
      EXPECT_FALSE(Tlv3Files::AskAndSaveScaleFile());
      EXPECT_EQ(std::filesystem::file_size("SC-kept.TLV"), 2330u);
      T3Base::ScaleFromDisk = false;
      // Removed so that the next fault's size check cannot pass on this round's file.
      std::filesystem::remove("SC-kept.TLV");
    });
    EXPECT_TRUE(Has(Alerts(), "Error saving SCALE record!\n")) << Alerts();
    EXPECT_FALSE(Has(Alerts(), "SCALE record saved.")) << Alerts();
  }
}

}  // namespace
