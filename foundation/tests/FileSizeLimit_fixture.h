#pragma once

// Writes cut short where a file would grow past a size, the way a full disk
// or a power cut stops them.
//
// FileSizeLimit: while an object lives, writes that would make a file
// larger than `bytes` fail with EFBIG (the signal ignored), as a full disk
// would; the limit holds for root too. The previous limit and signal
// handling come back afterwards.
//
// CutAtFileSize: `work` runs in a child process that dies at its first
// write that would make a file larger than `bytes`, as at a power cut:
// neither the work's own clean-up nor anything after it runs. TRUE when
// the work died so (FALSE when it ended without such a write).

#include <signal.h>
#include <sys/resource.h>

#include <functional>

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t oldHandler_;
};

bool CutAtFileSize(rlim_t bytes, const std::function<void()>& work);
