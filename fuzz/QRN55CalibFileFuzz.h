// Fuzz entry point of the QRN 5+5 calibration text file: any bytes as the
// file QRN55Tools::LoadCalibInfoAsASCII reads into the working copy of the
// unit's device information record, with and without the identification.
// The libFuzzer target (fuzz/QRN55CalibFile_fuzz.cpp) and the test that
// replays its corpus call the same function.
//
// What must hold for every input: a refused file leaves the working copy
// exactly as it was and says why; a file taken leaves a working copy that
// validates, holds finite calibration values only and found every key, and
// that the program can write as a file and read back. Anything else aborts;
// memory errors are the sanitizers' to find.
//
// Environment: the buffer heap and the console started; the files are
// written in the folder given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>
#include <string>

#include "acquisition/QRN55Tools.h"
#include "foundation/Strings.h"
#include "sim/QRN55SimDeviceRecord.h"

namespace QRN55CalibFileFuzz {

inline void Require(bool condition) {
  if (!condition) std::abort();
}

// The record a unit keeps when it leaves the factory.
inline QRN55Tools::QRN55DeviceInfo FactoryRecord() {
  QRN55SimDeviceRecord unit;
  unit.unit_serial = "314159020300422";
  unit.device_serial = "314159020300421";
  const auto image = unit.Encode();
  QRN55Tools::QRN55DeviceInfo record;
  QRN55Tools::ImageToRecord(image, record);
  return record;
}

inline bool Same(const QRN55Tools::QRN55DeviceInfo& a, const QRN55Tools::QRN55DeviceInfo& b) {
  std::uint8_t imageA[QRN55Tools::DeviceInfoSize];
  std::uint8_t imageB[QRN55Tools::DeviceInfoSize];
  QRN55Tools::RecordToImage(a, imageA);
  QRN55Tools::RecordToImage(b, imageB);
  return std::memcmp(imageA, imageB, sizeof imageA) == 0;
}

// folder: a scratch folder of the target's, with its separator. TRUE when
// the file was taken read without its identification (its calibration
// alone).
inline bool CalibFile(std::span<const std::uint8_t> data, const std::string& folder) {
  const std::string path = folder + "QRN55Calib_314159.txt";
  const std::string again = folder + "again.txt";
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  const std::span<const char> name(path.c_str(), path.size() + 1);
  const std::span<const char> againName(again.c_str(), again.size() + 1);
  bool taken = false;
  for (const bool withIdentification : {false, true}) {
    QRN55Tools::DeviceInformation = FactoryRecord();
    const QRN55Tools::QRN55DeviceInfo before = QRN55Tools::DeviceInformation;
    std::int32_t notFound = -1;
    if (!QRN55Tools::LoadCalibInfoAsASCII(name, withIdentification, notFound)) {
      Require(Same(QRN55Tools::DeviceInformation, before));
      Require(notFound > 0 || Strings::Length(QRN55Tools::ErrorMessage) > 0);
      continue;
    }
    Require(notFound == 0);
    taken = taken || !withIdentification;
    char key[40] = "";
    Require(!QRN55Tools::FindNonFiniteCalibration(QRN55Tools::DeviceInformation, key));
    Require(QRN55Tools::ValidateDeviceInformation(QRN55Tools::DeviceInformation));
    // What the program takes it must be able to keep.
    Require(QRN55Tools::SaveCalibInfoAsASCII(againName, true));
    const QRN55Tools::QRN55DeviceInfo written = QRN55Tools::DeviceInformation;
    Require(QRN55Tools::LoadCalibInfoAsASCII(againName, true, notFound));
    Require(notFound == 0);
    if (!withIdentification) continue;
    // Read with its identification, a file written by the program gives
    // the texts and numbers it was written from.
    Require(Strings::Equal(QRN55Tools::DeviceInformation.description, written.description));
    Require(QRN55Tools::DeviceInformation.unitCount == written.unitCount);
  }
  return taken;
}

}  // namespace QRN55CalibFileFuzz
