#pragma once

// The volumes the tests of sets of files run on: a local folder as it is,
// one that makes no unnamed files, one without a rename that replaces no
// file (journals named by a link), and a FUSE volume (bindfs), where a
// hard link is a node of its own and locks apart.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "BindfsMount_fixture.h"
#include "foundation/FileReplace.h"

struct SetVolume {
  const char* name;
  bool fuse;
  // Unless the volume itself lacks them: it makes unnamed files, it
  // renames without replacing a file.
  bool unnamed;
  bool renamesAlone;
};

void PrintTo(const SetVolume& shown, std::ostream* out);

// Every volume, for INSTANTIATE_TEST_SUITE_P, each test named by its volume.
::testing::internal::ParamGenerator<SetVolume> SetVolumes();
std::string SetVolumeName(const ::testing::TestParamInfo<SetVolume>& info);

// The disk as the volume of the last OnSetVolume has it: a disk proc
// that stands in for more passes each step on to it.
int AsTheSetVolume(const char* path, FileReplace::DiskStep step);

// A test's folder on the volume: the disk stood in as the volume has it,
// for this process and the children it forks (FileReplace::SetDiskProc),
// and on a FUSE volume a bindfs mount of a scratch folder below `root`.
// It goes with the object: the disk stood in no more, the mount gone
// (the process's current folder moved to `root` first).
class OnSetVolume {
 public:
  OnSetVolume(const SetVolume& volume, const std::string& root);
  ~OnSetVolume();
  OnSetVolume(const OnSetVolume&) = delete;
  OnSetVolume& operator=(const OnSetVolume&) = delete;

  // The folder to work in, with its '/': empty where it is the test's own
  // (not FUSE), or where the mount failed, which Why() then says.
  const std::string& Folder() const { return folder_; }
  bool Failed() const { return mount_ != nullptr && !mount_->Mounted(); }
  std::string Why() const { return mount_ != nullptr ? mount_->Why() : std::string(); }

 private:
  std::string root_;
  std::string folder_;
  std::unique_ptr<BindfsMount> mount_;
};

// The test fixture Base (a TempDirectoryTest) on each volume: its folder
// on the volume from SetUp on, with what Base laid there laid again
// (SetUpOnTheVolume) where that is another folder than Base's.
template <class Base>
class OnEachSetVolume : public Base, public ::testing::WithParamInterface<SetVolume> {
 protected:
  void SetUp() override {
    Base::SetUp();
    on_ = std::make_unique<OnSetVolume>(this->GetParam(), this->Root());
    if (on_->Failed()) GTEST_SKIP() << on_->Why();
    if (on_->Folder().empty()) return;
    this->WorkIn(on_->Folder());
    SetUpOnTheVolume();
  }
  void TearDown() override {
    on_.reset();
    Base::TearDown();
  }
  virtual void SetUpOnTheVolume() {}

 private:
  std::unique_ptr<OnSetVolume> on_;
};
