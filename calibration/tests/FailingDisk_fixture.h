// A disk that fails at a moment of a run's stores, or from it on: the nth
// step of a kind on a path that ends so (a store's journal named or
// removed, a records file renamed in place). That step fails once, with an
// error of its own (a full disk, a removal refused); or after it, the
// first flush of a folder fails (EIO), or every step of the kinds a folder
// that lets nothing go refuses (EPERM: its files are neither made, renamed
// nor removed). Every other step is the disk's own. For the runs of the
// whole program, whose stores see it through FileReplace::SetDiskProc.
#pragma once

#include <atomic>
#include <cerrno>
#include <ostream>
#include <string_view>

#include "foundation/FileReplace.h"

struct DiskMoment {
  const char* name;
  FileReplace::DiskStep step;
  const char* path;  // what the step's path ends with
  int nth;           // from 1
  const char* in = "";  // what else the path holds
};

inline void PrintTo(const DiskMoment& moment, std::ostream* out) { *out << moment.name; }

class FailingDisk {
 public:
  // The first flush after the moment is to fail.
  static void FlushAfter(const DiskMoment& moment) { From(moment, false); }
  // The folder lets nothing go from the moment on.
  static void NothingGoesAfter(const DiskMoment& moment) { From(moment, true); }
  // The moment's own step fails with the error.
  static void FailAt(const DiskMoment& moment, int error) {
    From(moment, false);
    error_ = error;
  }
  // The disk proc.
  static int Disk(const char* path, FileReplace::DiskStep step) {
    if (moment_ == nullptr || (!refusing_ && failed_ > 0)) return 0;
    const std::string_view at(path);
    if (step == moment_->step && at.ends_with(moment_->path) && at.find(moment_->in) != std::string_view::npos &&
        ++seen_ == moment_->nth) {
      if (error_ != 0) {
        ++failed_;
        return error_;
      }
      armed_ = true;
      return 0;
    }
    if (!armed_) return 0;
    if (refusing_ ? Refused(step) : step == FileReplace::DiskStep::kFlushFolder) {
      ++failed_;
      return refusing_ ? EPERM : EIO;
    }
    return 0;
  }
  // How many steps failed since the moment.
  static int Failed() { return failed_; }

 private:
  static void From(const DiskMoment& moment, bool refusing) {
    moment_ = &moment;
    refusing_ = refusing;
    error_ = 0;
    seen_ = 0;
    armed_ = false;
    failed_ = 0;
  }
  // What a folder that lets nothing go refuses: a file made, named or
  // renamed in it, or removed from it.
  static bool Refused(FileReplace::DiskStep step) {
    using enum FileReplace::DiskStep;
    return step == kBegin || step == kPlace || step == kName || step == kRemove;
  }

  static inline const DiskMoment* moment_ = nullptr;
  static inline bool refusing_ = false;
  static inline int error_ = 0;
  static inline std::atomic<int> seen_{0};
  static inline std::atomic<bool> armed_{false};
  static inline std::atomic<int> failed_{0};
};
