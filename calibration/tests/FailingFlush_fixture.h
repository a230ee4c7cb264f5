// A disk on which one flush of a folder fails (EIO), the first after a
// moment of a run's stores: the nth step of a kind on a path that ends so
// (a store's journal named or removed, a records file renamed in place).
// Every step before and after it is the disk's own. For the runs of the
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
};

inline void PrintTo(const DiskMoment& moment, std::ostream* out) { *out << moment.name; }

class FailingFlush {
 public:
  // The flush after the moment is to fail; none has yet.
  static void After(const DiskMoment& moment) {
    moment_ = &moment;
    seen_ = 0;
    armed_ = false;
    failed_ = 0;
  }
  // The disk proc.
  static int Disk(const char* path, FileReplace::DiskStep step) {
    if (failed_ > 0 || moment_ == nullptr) return 0;
    if (step == moment_->step && std::string_view(path).ends_with(moment_->path) && ++seen_ == moment_->nth) {
      armed_ = true;
    }
    if (step != FileReplace::DiskStep::kFlushFolder || !armed_) return 0;
    ++failed_;
    return EIO;
  }
  // How many flushes failed: 1 once the moment came and a flush after it.
  static int Failed() { return failed_; }

 private:
  static inline const DiskMoment* moment_ = nullptr;
  static inline std::atomic<int> seen_{0};
  static inline std::atomic<bool> armed_{false};
  static inline std::atomic<int> failed_{0};
};
