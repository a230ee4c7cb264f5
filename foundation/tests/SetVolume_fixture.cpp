/*
 * Makes disk steps of FileReplace fail as a chosen volume would, and mounts bindfs for a FUSE
 * volume. The constructor installs the disk proc, which answers from the shared volume pointer,
 * and the destructor takes it out again.
 */
#include "SetVolume_fixture.h"

#include <unistd.h>

#include <cerrno>

namespace {

const SetVolume* volume = nullptr;

}  // namespace

int AsTheSetVolume(const char*, FileReplace::DiskStep step) {
  if (step == FileReplace::DiskStep::kMakeUnnamed && !volume->unnamed) return EOPNOTSUPP;
  if (step == FileReplace::DiskStep::kName && !volume->renamesAlone) return EINVAL;
  return 0;
}

void PrintTo(const SetVolume& shown, std::ostream* out) { *out << shown.name; }

::testing::internal::ParamGenerator<SetVolume> SetVolumes() {
  return ::testing::Values(SetVolume{"Local", false, true, true}, SetVolume{"LocalNoUnnamedFiles", false, false, true},
                           SetVolume{"LocalJournalsLinked", false, true, false}, SetVolume{"Bindfs", true, true, true});
}

std::string SetVolumeName(const ::testing::TestParamInfo<SetVolume>& info) { return info.param.name; }

OnSetVolume::OnSetVolume(const SetVolume& onVolume, const std::string& root) : root_(root) {
  // Only the address is kept, so the caller's SetVolume must outlive this object. It is set before
  // the proc, which reads it without a null check.
  volume = &onVolume;
  FileReplace::SetDiskProc(AsTheSetVolume);
  if (!onVolume.fuse) return;
  mount_ = std::make_unique<BindfsMount>(root + "disk", root + "bindfs");
  if (mount_->Mounted()) folder_ = root + "bindfs/";
}

OnSetVolume::~OnSetVolume() {
  FileReplace::SetDiskProc(nullptr);
  // Out of the mount before it goes.
  EXPECT_EQ(chdir(root_.c_str()), 0);
  mount_.reset();
}
